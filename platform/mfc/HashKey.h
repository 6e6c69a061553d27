// The hash functions of MFC's CMap, which fix the order in which a map's entries are visited
// (and therefore written to files).
//
//   strings:   h = 0; for each byte c: h = h * 33 + c, with c taken as a signed char (bytes of
//              128 and above count as negative) and h an unsigned 32-bit number.
//   integers:  the "minimal standard" generator step on the value as a 32-bit signed number:
//              q = k / 127773, r = k % 127773 (both truncated), h = 16807 r - 2836 q,
//              plus 2147483647 when negative.
//   64-bit integers: the integer hash of the low half XOR that of the high half.
//   pointers:  the integer hash of the address's low 32 bits (an order that changes from run to
//              run: never store a pointer-keyed map).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/mfc/MfcTypes.h"

class CString;

UINT HashKey(const char* key);
UINT HashKey(char* key);
UINT HashKey(const CString& key);
UINT HashKey(const std::string& key);

// The integer hash of a 32-bit value.
UINT HashKeyInteger32(std::int32_t key);

template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
UINT HashKey(T key) {
  if constexpr (std::is_enum_v<T>) {
    return HashKey(static_cast<std::underlying_type_t<T>>(key));
  } else if constexpr (sizeof(T) > 4) {
    const std::uint64_t value = static_cast<std::uint64_t>(key);
    return HashKeyInteger32(static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFFu))) ^
           HashKeyInteger32(static_cast<std::int32_t>(static_cast<std::uint32_t>(value >> 32)));
  } else {
    return HashKeyInteger32(static_cast<std::int32_t>(key));
  }
}

template <class T>
UINT HashKey(T* key) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(key);
  return HashKeyInteger32(static_cast<std::int32_t>(static_cast<std::uint32_t>(address)));
}
