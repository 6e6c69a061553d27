// Little-endian packing of the LAS records into byte buffers and back (internal to platform/las).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/las/LasFormat.h"

namespace lasbytes {

// Stores value at bytes + offset in little-endian order.
template <class T>
void Put(unsigned char* bytes, int offset, T value) {
  static_assert(std::is_arithmetic_v<T>);
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[offset + i] = raw[__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? i : sizeof(T) - 1 - i];
  }
}

template <class T>
T Get(const unsigned char* bytes, int offset) {
  static_assert(std::is_arithmetic_v<T>);
  unsigned char raw[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    raw[__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? i : sizeof(T) - 1 - i] = bytes[offset + i];
  }
  T value;
  std::memcpy(&value, raw, sizeof(T));
  return value;
}

// The public header block (kLasPublicHeaderSize bytes) with the given offset to point data.
void PackHeader(const LasHeader& header, unsigned char* bytes);
// Reads the fields of a public header block; the variable records are not touched.
void UnpackHeader(const unsigned char* bytes, LasHeader& header, std::uint32_t& offsetToPointData,
                  std::uint32_t& variableRecordCount, std::uint16_t& headerSize);

}  // namespace lasbytes
