// Reader of LAS 1.0 to 1.2 files, point format 0.
#include "platform/las/CLasReader.h"

#include <system_error>

#include "platform/las/LasBytes.h"

namespace {

// Reads a LAS file through a 1 MiB stdio buffer and turns its records into points. Open checks the
// header against the file's size, has ReadVariableRecords load the blocks ahead of the points, and
// leaves the file position at the first point. ReadPoint carries on from there one record at a
// time, until m_read reaches the header's count. Close resets the handle and the counter but
// leaves m_header as it was.
constexpr std::size_t kStreamBuffer = 1 << 20;

bool ReadExactly(std::FILE* file, void* bytes, std::size_t count) {
  return std::fread(bytes, 1, count, file) == count;
}

}  // namespace

CLasReader::~CLasReader() { Close(); }

void CLasReader::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_read = 0;
}

bool CLasReader::Open(const std::filesystem::path& path) {
  Close();
  // ReadVariableRecords appends to the header, so without this reset a second Open would keep the
  // first file's records.
  m_header = LasHeader();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const std::uint64_t fileSize = std::filesystem::file_size(path, error);
  if (error || fileSize < kLasPublicHeaderSize) return false;
  m_file = std::fopen(path.c_str(), "rb");
  if (!m_file) return false;
  std::setvbuf(m_file, nullptr, _IOFBF, kStreamBuffer);

  unsigned char block[kLasPublicHeaderSize];
  std::uint32_t offsetToPoints = 0, recordCount = 0;
  std::uint16_t headerSize = 0;
  bool ok = ReadExactly(m_file, block, sizeof block) && std::memcmp(block, "LASF", 4) == 0;
  if (ok) lasbytes::UnpackHeader(block, m_header, offsetToPoints, recordCount, headerSize);
  // The test offsetToPoints <= fileSize must come before the unsigned subtraction below, which
  // would otherwise wrap. With 1227 bytes, points at 227 and records of 20 bytes, 50 points fit
  // and a count of 51 is refused.
  ok = ok && m_header.versionMajor == 1 && m_header.versionMinor <= 2 && m_header.pointDataFormat == 0 &&
       m_header.pointDataRecordLength >= kLasPointFormat0Length && headerSize >= kLasPublicHeaderSize &&
       offsetToPoints >= headerSize && offsetToPoints <= fileSize;
  // Every record must lie inside the file: a point count that the file cannot hold is a damaged file.
  ok = ok && static_cast<std::uint64_t>(m_header.pointRecordCount) * m_header.pointDataRecordLength <=
                 fileSize - offsetToPoints;
  ok =
      ok && std::fseek(m_file, headerSize, SEEK_SET) == 0 && ReadVariableRecords(recordCount, offsetToPoints);
  ok = ok && std::fseek(m_file, static_cast<long>(offsetToPoints), SEEK_SET) == 0;
  if (!ok) {
    Close();
    return false;
  }
  m_record.assign(m_header.pointDataRecordLength, 0);
  return true;
}

bool CLasReader::ReadVariableRecords(std::uint32_t count, std::uint64_t limit) {
  std::uint64_t position = static_cast<std::uint64_t>(std::ftell(m_file));
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned char bytes[kLasVariableRecordHeaderSize];
    if (position + sizeof bytes > limit || !ReadExactly(m_file, bytes, sizeof bytes)) return false;
    LasVariableRecord record;
    // The field has a fixed width and may lack a terminating zero, so the full width is copied and
    // then cut at the first zero.
    record.userId.assign(reinterpret_cast<const char*>(bytes + 2), kLasUserIdLength);
    record.userId.resize(record.userId.find('\0') == std::string::npos ? record.userId.size()
                                                                       : record.userId.find('\0'));
    record.recordId = lasbytes::Get<std::uint16_t>(bytes, 18);
    const std::uint16_t length = lasbytes::Get<std::uint16_t>(bytes, 20);
    record.description.assign(reinterpret_cast<const char*>(bytes + 22), kLasTextFieldLength);
    record.description.resize(std::min(record.description.find('\0'), record.description.size()));
    position += sizeof bytes;
    // Checked before the resize, so a length that runs into the points allocates nothing.
    if (position + length > limit) return false;
    record.data.resize(length);
    if (length && !ReadExactly(m_file, record.data.data(), length)) return false;
    position += length;
    m_header.variableRecords.push_back(std::move(record));
  }
  return true;
}

bool CLasReader::ReadPoint(LasPoint& point) {
  if (!m_file || m_read >= m_header.pointRecordCount) return false;
  if (!ReadExactly(m_file, m_record.data(), m_record.size())) return false;
  const unsigned char* r = m_record.data();
  point.x = lasbytes::Get<std::int32_t>(r, 0) * m_header.scale[0] + m_header.offset[0];
  point.y = lasbytes::Get<std::int32_t>(r, 4) * m_header.scale[1] + m_header.offset[1];
  point.z = lasbytes::Get<std::int32_t>(r, 8) * m_header.scale[2] + m_header.offset[2];
  point.intensity = lasbytes::Get<std::uint16_t>(r, 12);
  // One byte packs four fields: 81 (binary 0 1 010 001) gives return 1 of 2, scan direction 1 and
  // no edge flag.
  point.returnNumber = r[14] & 7;
  point.numberOfReturns = (r[14] >> 3) & 7;
  point.scanDirection = (r[14] >> 6) & 1;
  point.edgeOfFlightLine = (r[14] >> 7) & 1;
  point.classification = r[15] & 31;
  point.classFlags = (r[15] >> 5) & 7;
  // Stored as a signed byte: 241 means -15.
  point.scanAngleRank = static_cast<std::int8_t>(r[16]);
  point.userData = r[17];
  point.pointSourceId = lasbytes::Get<std::uint16_t>(r, 18);
  // Reached only after a full record was read, so a failed read is not counted.
  ++m_read;
  return true;
}
