// One opened cloud tile: its checked header and its records, read chunk by chunk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/cloudformat/CCloudByteReader.h"
#include "platform/cloudformat/CloudFormat.h"
#include "platform/photogrammetry/SensorType.h"

// Opens a tile for the viewer's readers and the export: reads and checks the header with the
// viewer's limits, then hands out raw records in chunks. One object per thread; not copyable.
class CCloudTileFile {
 public:
  // Opens the path as given. False when it cannot be opened or its header is refused.
  bool Open(const std::filesystem::path& path);

  const quivane::cloudformat::CloudFileHeader& Header() const { return m_header; }
  quivane::cloudformat::CloudLayout Layout() const { return m_header.Layout(); }
  std::int64_t RecordBytes() const { return m_recordBytes; }

  // Records that the rest of the file really holds (the header's count may promise more).
  std::int64_t RecordsAvailable() const;

  // The size of the sample of a step: max(1, n / step) records, capped by the records the file
  // holds; 0 when the step is below 1, the file has no point or holds no complete record.
  std::int64_t SampleCount(int step) const;

  // Reads the next `count` records (at most RecordsAvailable()); null on a short read. The bytes
  // stay valid until the next call.
  const unsigned char* ReadRecords(std::int64_t count);

  // Reads `count` records chunk by chunk, handing each to visit(record) in file order; stops
  // early when visit returns false. False on a short read.
  template <class Visit>
  bool ForEachRecord(std::int64_t count, Visit visit);

  // Offsets of the red, green and blue bytes after the coordinates of a version-100/200 record
  // for a selection; false as quivane::cloudformat::ResolveColourBytes refuses. Versions 300 and
  // 301 always give their stored colours.
  bool ResolveColours(const std::vector<SensorTypeBandIndex>& selection, std::int64_t offsets[3]) const;

 private:
  quivane::cloudformat::CCloudByteReader m_reader;
  quivane::cloudformat::CloudFileHeader m_header;
  std::int64_t m_recordBytes = 0;
  std::vector<unsigned char> m_buffer;
};

// Records per chunk, so that memory stays bounded for large tiles.
constexpr std::int64_t kTileRecordsPerChunk = 16384;

template <class Visit>
bool CCloudTileFile::ForEachRecord(std::int64_t count, Visit visit) {
  for (std::int64_t first = 0; first < count; first += kTileRecordsPerChunk) {
    const std::int64_t chunk = std::min(kTileRecordsPerChunk, count - first);
    const unsigned char* records = ReadRecords(chunk);
    if (records == nullptr) return false;
    for (std::int64_t j = 0; j < chunk; ++j) {
      if (!visit(records + j * m_recordBytes)) return true;
    }
  }
  return true;
}
