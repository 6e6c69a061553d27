#include "engine/clouds/CloudFileHeader.h"

#include <cstring>

#include "engine/clouds/CBinaryReader.h"

namespace quivane::clouds {

CloudLayout CloudFileHeader::Layout() const {
  if (version < kCloudVersion200) return CloudLayout::kVersion100;
  if (version < 300) return CloudLayout::kVersion200;
  return CloudLayout::kUnknown;
}

std::int64_t CloudFileHeader::RecordBytes() const {
  switch (Layout()) {
    case CloudLayout::kVersion100:
      return kCloudCoordinateBytes + 3;
    case CloudLayout::kVersion200: {
      std::int64_t bytes = kCloudCoordinateBytes;
      for (const CloudArrayInfo& array : arrays) bytes += array.components;
      return bytes;
    }
    case CloudLayout::kUnknown:
      break;
  }
  return 0;
}

bool HasCldExtension(const std::filesystem::path& path) {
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

namespace {

bool ReadArrayList(CBinaryReader& reader, CloudFileHeader& header) {
  std::int32_t arrayCount = 0;
  if (!reader.ReadInt32(arrayCount) || arrayCount < 0) return false;
  const std::uint64_t entryBytes = kCloudArrayNameBytes + 4;
  if (static_cast<std::uint64_t>(arrayCount) * entryBytes > reader.Remaining()) return false;
  header.arrays.resize(static_cast<size_t>(arrayCount));
  for (CloudArrayInfo& array : header.arrays) {
    char name[kCloudArrayNameBytes];
    std::int32_t components = 0;
    if (!reader.ReadBytes(name, sizeof name) || !reader.ReadInt32(components)) return false;
    if (components < 1) return false;                     // every stored array carries at least one byte
    array.name.assign(name, strnlen(name, sizeof name));  // a name without terminator ends at 256 bytes
    array.components = components;
  }
  return true;
}

}  // namespace

bool ReadCloudFileHeader(CBinaryReader& reader, const std::filesystem::path& path,
                         const CloudHeaderReadOptions& options, CloudFileHeader& header) {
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
  if (layout == CloudLayout::kUnknown) return true;
  if (layout == CloudLayout::kVersion200) {
    if (!options.readArrays) return true;
    if (!ReadArrayList(reader, header)) return false;
  }
  const std::int64_t recordBytes = header.RecordBytes();
  return static_cast<std::uint64_t>(header.count) <=
         reader.Remaining() / static_cast<std::uint64_t>(recordBytes);
}

}  // namespace quivane::clouds
