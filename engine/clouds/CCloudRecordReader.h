// Reads the point records of a cloud file in chunks, after a checked header.
#pragma once

#include <algorithm>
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

  // Open with the default header options for the point readers: false also for an empty path, an
  // unknown layout or a file without records.
  bool OpenPoints(const std::filesystem::path& path);

  const CloudFileHeader& Header() const { return m_header; }
  std::int64_t RecordBytes() const { return m_recordBytes; }

  // Reads the next `count` records; null on a short read. The bytes stay valid until the next call.
  const unsigned char* ReadRecords(std::int64_t count);

  // Reads the next `count` records chunk by chunk and hands each to visit(index, record), index
  // counting from 0 at the first of them. False on a short read; the records of the chunks before
  // it have been visited.
  template <class Visit>
  bool ForEachRecord(std::int64_t count, Visit visit);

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

template <class Visit>
bool CCloudRecordReader::ForEachRecord(std::int64_t count, Visit visit) {
  for (std::int64_t first = 0; first < count; first += kCloudRecordsPerChunk) {
    const std::int64_t chunk = std::min(kCloudRecordsPerChunk, count - first);
    const unsigned char* records = ReadRecords(chunk);
    if (records == nullptr) return false;
    for (std::int64_t j = 0; j < chunk; ++j) visit(first + j, records + j * m_recordBytes);
  }
  return true;
}

}  // namespace quivane::clouds
