// Reading and checking the header of a cloud file (header only).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/cloudformat/CloudFormat.h"

namespace quivane::cloudformat {

// What ReadCloudFileHeader checks beyond the fields themselves.
struct CloudHeaderLimits {
  bool readArrays = true;  // read (and check) the array list of version-200 layouts
  int maxArrays = -1;      // largest array count accepted; -1: only what the file can hold
  int maxComponents = -1;  // largest component count of an array; -1: no limit
  // Refuse a header whose point count needs more records than the rest of the file holds.
  bool requireAllRecords = true;
  // Layouts that the record check applies to (the library knows only versions 100 and 200).
  bool checkRecordsOfVersion300 = true;
};

// Reads the header from the start of a file and leaves the reader at the first record.
// Reader: any type with ReadInt32(int32&), ReadDouble(double&), ReadBytes(void*, size_t) and
// Remaining() (bytes left), each read returning false at the end of the file.
// Returns false on a short read, a negative point count, a negative array count or one above
// maxArrays or beyond what the file holds, a component count below 1 or above maxComponents, and
// (with requireAllRecords) a point count that the rest of the file cannot hold.
template <class Reader>
bool ReadCloudFileHeader(Reader& reader, const std::filesystem::path& path, const CloudHeaderLimits& limits,
                         CloudFileHeader& header) {
  header = CloudFileHeader();
  header.hasVersionField = HasCldExtension(path);
  if (header.hasVersionField) {
    std::int32_t version = 0;
    if (!reader.ReadInt32(version)) return false;
    header.version = version;
  }
  for (double& bound : header.bounds) {
    if (!reader.ReadDouble(bound)) return false;
  }
  std::int32_t count = 0;
  if (!reader.ReadInt32(count) || count < 0) return false;
  header.count = count;

  const CloudLayout layout = header.Layout();
  if (layout == CloudLayout::kVersion200) {
    if (!limits.readArrays) return true;
    std::int32_t arrayCount = 0;
    if (!reader.ReadInt32(arrayCount) || arrayCount < 0) return false;
    if (limits.maxArrays >= 0 && arrayCount > limits.maxArrays) return false;
    const std::uint64_t entryBytes = kArrayNameBytes + 4;
    if (static_cast<std::uint64_t>(arrayCount) * entryBytes > reader.Remaining()) return false;
    header.arrays.resize(static_cast<size_t>(arrayCount));
    for (CloudArrayInfo& array : header.arrays) {
      char name[kArrayNameBytes];
      std::int32_t components = 0;
      if (!reader.ReadBytes(name, sizeof name) || !reader.ReadInt32(components)) return false;
      if (components < 1) return false;  // every stored array carries at least one byte
      if (limits.maxComponents >= 0 && components > limits.maxComponents) return false;
      array.name.assign(name, strnlen(name, sizeof name));  // a name without terminator ends at 256 bytes
      array.components = components;
    }
  }
  if (!limits.requireAllRecords) return true;
  if (!limits.checkRecordsOfVersion300 && !HasRelativeCoordinates(layout)) return true;
  const std::uint64_t recordBytes = static_cast<std::uint64_t>(header.RecordBytes());
  return static_cast<std::uint64_t>(header.count) <= reader.Remaining() / recordBytes;
}

}  // namespace quivane::cloudformat
