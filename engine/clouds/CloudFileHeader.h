// The header of a cloud file and the checks that make its counts safe to allocate for.
#pragma once

// Cloud file layout (all values little-endian, no padding):
//
//   int32    version                      only when the extension is ".cld" (any letter case)
//   float64  xmin, xmax, ymin, ymax, zmin, zmax   absolute bounds of the points
//   int32    n                            number of point records
//   -- version 200 layout only --
//   int32    m                            number of named per-point byte arrays
//   m x { char name[256] (NUL-terminated), int32 components }
//   -- then n point records, in a uniform random order (any prefix is a uniform sample) --
//   float64  x, y, z                      minus (xmin, ymin, zmin)
//   version 100 layout: uint8 r, g, b
//   version 200 layout: per array, in header order, `components` bytes
//
// A file without a version field is version 100; a stored version below 200 selects the
// version-100 record layout, 200 to 299 the version-200 layout; higher versions have layouts this
// library does not know.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quivane::clouds {

class CBinaryReader;

constexpr int kCloudVersion100 = 100;
constexpr int kCloudVersion200 = 200;
constexpr int kCloudArrayNameBytes = 256;
constexpr int kCloudCoordinateBytes = 24;

enum class CloudLayout { kVersion100, kVersion200, kUnknown };

struct CloudArrayInfo {
  std::string name;
  int components = 0;
};

struct CloudFileHeader {
  bool hasVersionField = false;
  int version = kCloudVersion100;
  double bounds[6] = {};
  std::int64_t count = 0;
  std::vector<CloudArrayInfo> arrays;  // version-200 layout only

  CloudLayout Layout() const;
  // Bytes of one point record; 0 for an unknown layout.
  std::int64_t RecordBytes() const;
};

// True when the file name's extension (from its last dot) is ".cld" in any letter case.
bool HasCldExtension(const std::filesystem::path& path);

// What ReadCloudFileHeader reads and checks.
struct CloudHeaderReadOptions {
  bool readArrays = true;  // read (and check) the array list of version-200 layouts
};

// Reads the header from the start of the file and leaves the reader at the first record.
// Returns false on a short read, a negative count, an array list that the file cannot hold, a
// component count below 1, or (for known layouts with the array list read) a count of records
// that the rest of the file cannot hold. Higher versions pass with bounds and count only.
bool ReadCloudFileHeader(CBinaryReader& reader, const std::filesystem::path& path,
                         const CloudHeaderReadOptions& options, CloudFileHeader& header);

}  // namespace quivane::clouds
