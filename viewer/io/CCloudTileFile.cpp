/*
 * Opens one tile, works out how many whole records it can deliver, and hands them out through a
 * single reused buffer; Open must succeed before the other calls give anything useful.
 */
#include "viewer/io/CCloudTileFile.h"

#include "platform/cloudformat/CloudColourBytes.h"
#include "platform/cloudformat/CloudHeaderReader.h"
#include "viewer/io/CloudTileReaders.h"

using namespace quivane::cloudformat;

bool CCloudTileFile::Open(const std::filesystem::path& path) {
  if (!m_reader.Open(path)) return false;
  CloudHeaderLimits limits;
  limits.maxArrays = kViewerMaxArrays;
  limits.maxComponents = kViewerMaxComponents;
  limits.requireAllRecords = false;  // a short file still shows the records it holds
  if (!ReadCloudFileHeader(m_reader, path, limits, m_header)) return false;
  m_recordBytes = m_header.RecordBytes();
  // The record size is a divisor in RecordsAvailable, so a header that yields 0 is refused.
  return m_recordBytes > 0;
}

std::int64_t CCloudTileFile::RecordsAvailable() const {
  if (m_recordBytes <= 0) return 0;
  return static_cast<std::int64_t>(m_reader.Remaining() / static_cast<std::uint64_t>(m_recordBytes));
}

std::int64_t CCloudTileFile::SampleCount(int step) const {
  if (step < 1 || m_header.count <= 0) return 0;
  // With 1000 points, step 300 gives 3 records and step 2000 gives 1, not 0.
  const std::int64_t sample = std::max<std::int64_t>(1, m_header.count / step);
  return std::min(sample, RecordsAvailable());
}

const unsigned char* CCloudTileFile::ReadRecords(std::int64_t count) {
  if (count <= 0 || count > RecordsAvailable()) return nullptr;
  // The check against RecordsAvailable also keeps this product within the file's remaining bytes,
  // so it cannot overflow.
  const std::size_t bytes = static_cast<std::size_t>(count * m_recordBytes);
  if (m_buffer.size() < bytes) m_buffer.resize(bytes);
  return m_reader.ReadBytes(m_buffer.data(), bytes) ? m_buffer.data() : nullptr;
}

bool CCloudTileFile::ResolveColours(const std::vector<SensorTypeBandIndex>& selection,
                                    std::int64_t offsets[3]) const {
  if (selection.size() != 3) return false;
  // Three bands are required even here, where the selection's content is ignored and the offsets
  // are 0, 1 and 2.
  if (!HasRelativeCoordinates(Layout())) {
    for (int c = 0; c < 3; ++c) offsets[c] = c;
    return true;
  }
  return ResolveColourBytes(m_header, selection, offsets);
}
