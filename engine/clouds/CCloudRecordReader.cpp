/*
 * Takes the record size from a cloud file's header, then reads runs of records into one reused
 * buffer. Open must succeed first, since a record size of 0 makes ReadRecords return null.
 */
#include "engine/clouds/CCloudRecordReader.h"

#include "engine/clouds/CBinaryWriter.h"

namespace quivane::clouds {

bool CCloudRecordReader::Open(const std::filesystem::path& path, const CloudHeaderReadOptions& options) {
  if (!m_reader.Open(path)) return false;
  if (!ReadCloudFileHeader(m_reader, path, options, m_header)) return false;
  m_recordBytes = IsLibraryLayout(m_header.Layout()) ? m_header.RecordBytes() : 0;
  return m_recordBytes > 0;
}

bool CCloudRecordReader::OpenPoints(const std::filesystem::path& path) {
  if (path.empty() || !Open(path, CloudHeaderReadOptions())) return false;
  return IsLibraryLayout(m_header.Layout()) && m_header.count > 0;
}

const unsigned char* CCloudRecordReader::ReadRecords(std::int64_t count) {
  if (count <= 0 || m_recordBytes <= 0) return nullptr;
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(m_recordBytes);
  // Tested before the buffer grows, so a count beyond the end of the file costs no allocation. A
  // chunk of 65536 version-100 records of 27 bytes needs 1769472 bytes left.
  if (bytes > m_reader.Remaining()) return nullptr;
  m_buffer.resize(bytes);
  return m_reader.ReadBytes(m_buffer.data(), bytes) ? m_buffer.data() : nullptr;
}

void CCloudRecordReader::Coordinates(const unsigned char* record, double xyz[3]) {
  for (int axis = 0; axis < 3; ++axis) xyz[axis] = DoubleFromLE(record + 8 * axis);
}

}  // namespace quivane::clouds
