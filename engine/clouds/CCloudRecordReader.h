// Reads the point records of a cloud file in chunks, after a checked header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/clouds/CBinaryReader.h"
#include "engine/clouds/CloudFileHeader.h"

namespace quivane::clouds {

// Opens a cloud file, reads and checks its header (see ReadCloudFileHeader) and then hands out the
// records chunk by chunk. Records are raw bytes: three little-endian float64 coordinates followed
// by the layout's colour or array bytes. One object per thread; not copyable.
class CCloudRecordReader {
 public:
  bool Open(const std::filesystem::path& path, const CloudHeaderReadOptions& options);

  const CloudFileHeader& Header() const { return m_header; }
  std::int64_t RecordBytes() const { return m_recordBytes; }

  // Reads the next `count` records; null on a short read. The bytes stay valid until the next call.
  const unsigned char* ReadRecords(std::int64_t count);

  // Decodes the coordinates at the start of a record.
  static void Coordinates(const unsigned char* record, double xyz[3]);

 private:
  CBinaryReader m_reader;
  CloudFileHeader m_header;
  std::int64_t m_recordBytes = 0;
  std::vector<unsigned char> m_buffer;
};

// Records per chunk that the readers request, so that memory stays bounded for large files.
constexpr std::int64_t kCloudRecordsPerChunk = 65536;

}  // namespace quivane::clouds
