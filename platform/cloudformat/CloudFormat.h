// The cloud file format: layouts, record sizes and the little-endian fields, shared by every
// program that reads or writes cloud files (header only; no Qt, no VTK).
#pragma once

// Layout of a cloud file (all values little-endian, no padding):
//
//   int32    version                      only when the extension is ".cld" (any letter case)
//   float64  xmin, xmax, ymin, ymax, zmin, zmax   bounds of the points
//   int32    n                            number of point records
//   -- version 200 layout only --
//   int32    m                            number of named per-point byte arrays
//   m x { char name[256] (NUL-terminated), int32 components }
//   -- then n point records, in a uniform random order (any prefix is a uniform sample) --
//
//   version 100 (no version field, or a stored version below 200), 27 bytes:
//     float64 x, y, z minus (xmin, ymin, zmin); uint8 r, g, b
//   version 200 (stored 200 to 299):
//     float64 x, y, z minus (xmin, ymin, zmin); per array, in header order, `components` bytes
//   version 300 (stored 300), 33 bytes, and version 301 (stored 301 and above), 36 bytes:
//     float32 x, y, z as they are (in the frame of the bounds, not relative to them);
//     float32 x 3 (not used); uint8 r, g, b; uint8 (not used); int16 x 2 (not used);
//     uint8 confidence 0..255 at offset 32 (version 301: followed by 3 unused bytes)
//
// The processing library writes versions 100 (".cloud") and 200 (".cld") and reads those two; the
// viewer also reads versions 300 and 301, which no program of this suite writes.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace quivane::cloudformat {

constexpr int kVersion100 = 100;
constexpr int kVersion200 = 200;
constexpr int kVersion300 = 300;
constexpr int kVersion301 = 301;

constexpr int kArrayNameBytes = 256;        // a name has at most 255 characters and a NUL
constexpr int kDoubleCoordinateBytes = 24;  // three float64, versions 100 and 200
constexpr int kVersion100RecordBytes = 27;
constexpr int kVersion300RecordBytes = 33;
constexpr int kVersion301RecordBytes = 36;
constexpr int kFloatColourOffset = 24;  // r, g, b of a version-300/301 record
constexpr int kConfidenceOffset = 32;   // confidence byte of a version-300/301 record

enum class CloudLayout { kVersion100, kVersion200, kVersion300, kVersion301 };

// The layout of a file from whether it has a version field (".cld") and the version it stores.
inline CloudLayout LayoutOf(bool hasVersionField, int version) {
  if (!hasVersionField || version < kVersion200) return CloudLayout::kVersion100;
  if (version < kVersion300) return CloudLayout::kVersion200;
  if (version == kVersion300) return CloudLayout::kVersion300;
  return CloudLayout::kVersion301;
}

// True for the layouts whose coordinates are float64 relative to the lower bounds.
inline bool HasRelativeCoordinates(CloudLayout layout) {
  return layout == CloudLayout::kVersion100 || layout == CloudLayout::kVersion200;
}

struct CloudArrayInfo {
  std::string name;
  int components = 0;
};

struct CloudFileHeader {
  bool hasVersionField = false;
  int version = kVersion100;
  double bounds[6] = {};  // xmin, xmax, ymin, ymax, zmin, zmax
  std::int64_t count = 0;
  std::vector<CloudArrayInfo> arrays;  // version-200 layout only

  CloudLayout Layout() const { return LayoutOf(hasVersionField, version); }

  // Bytes of one point record.
  std::int64_t RecordBytes() const {
    switch (Layout()) {
      case CloudLayout::kVersion100:
        return kVersion100RecordBytes;
      case CloudLayout::kVersion200: {
        std::int64_t bytes = kDoubleCoordinateBytes;
        for (const CloudArrayInfo& array : arrays) bytes += array.components;
        return bytes;
      }
      case CloudLayout::kVersion300:
        return kVersion300RecordBytes;
      case CloudLayout::kVersion301:
        return kVersion301RecordBytes;
    }
    return 0;
  }
};

// True when the file name's extension (from its last dot) is ".cld" in any letter case. The path
// itself is never changed: files are opened exactly as named.
inline bool HasCldExtension(const std::filesystem::path& path) {
  const std::string extension = path.filename().extension().string();
  if (extension.size() != 4 || extension[0] != '.') return false;
  const char* cld = "cld";
  for (int i = 0; i < 3; ++i) {
    const char c = extension[i + 1];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != cld[i]) return false;
  }
  return true;
}

// Little-endian fields. On a little-endian machine the file's order is the machine's: the readers'
// hot path then copies bytes without shuffling them.
inline std::uint64_t LoadLE(const unsigned char* bytes, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

inline std::int32_t Int32FromLE(const unsigned char* bytes) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(LoadLE(bytes, 4)));
}

template <class Real, class Bits>
Real RealFromLE(const unsigned char* bytes) {
  Real value;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(&value, bytes, sizeof value);
#else
  const Bits bits = static_cast<Bits>(LoadLE(bytes, sizeof(Bits)));
  std::memcpy(&value, &bits, sizeof value);
#endif
  return value;
}

inline double DoubleFromLE(const unsigned char* bytes) { return RealFromLE<double, std::uint64_t>(bytes); }
inline float FloatFromLE(const unsigned char* bytes) { return RealFromLE<float, std::uint32_t>(bytes); }

}  // namespace quivane::cloudformat
