/*
 * Computes the map hashes for strings and 32-bit integers. The string overloads share HashBytes,
 * so equal text hashes alike whichever type holds it, as long as it has no embedded NUL.
 */
#include "platform/mfc/HashKey.h"

#include "platform/mfc/CString.h"

namespace {

UINT HashBytes(const char* bytes, size_t length) {
  UINT hash = 0;
  for (size_t i = 0; i < length; ++i) {
    // MFC's compiler has a signed char: bytes of 128 and above add as negative numbers.
    const int value = static_cast<signed char>(bytes[i]);
    // The shift and add make hash * 33, wrapping at 32 bits: "ab" gives 97 * 33 + 98 = 3299.
    hash = (hash << 5) + hash + static_cast<UINT>(value);
  }
  return hash;
}

}  // namespace

UINT HashKey(const char* key) {
  if (!key) return 0;
  return HashBytes(key, std::char_traits<char>::length(key));
}

// Without this overload a char* would pick the pointer template and hash its address instead of
// its text.
UINT HashKey(char* key) { return HashKey(static_cast<const char*>(key)); }

UINT HashKey(const CString& key) { return HashBytes(key.GetString(), static_cast<size_t>(key.GetLength())); }

UINT HashKey(const std::string& key) { return HashBytes(key.data(), key.size()); }

UINT HashKeyInteger32(std::int32_t key) {
  const std::int32_t quotient = key / 127773;
  const std::int32_t remainder = key % 127773;
  std::int64_t hash = 16807LL * remainder - 2836LL * quotient;
  // Brings negative results back into the positive range: key 127773 gives -2836, then 2147480811.
  if (hash < 0) hash += 2147483647;
  return static_cast<UINT>(hash);
}
