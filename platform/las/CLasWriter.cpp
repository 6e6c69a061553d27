// Writer of LAS 1.2 files, point format 0.
#include "platform/las/CLasWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/las/LasBytes.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"

namespace {

// Stores points given in ground units as 20-byte records behind a header whose counts are known
// only at the end. Open checks the header, creates a temporary file and writes the header and
// variable records with zero counts; WritePoint quantises, appends and counts; Close seeks back to
// fill in the counts and renames the temporary over the target. A failed write sets m_failed,
// which makes Close delete the temporary instead. A second Open closes the earlier file first.
constexpr std::size_t kStreamBuffer = 1 << 20;

// Zeroing the 54 bytes first pads a short user id or description; longer ones are cut at 16 or 32
// bytes. The cast of the data size relies on IsWritable having refused more than 65535 bytes.
void PackVariableRecord(const LasVariableRecord& record, unsigned char* bytes) {
  std::memset(bytes, 0, kLasVariableRecordHeaderSize);
  lasbytes::Put<std::uint16_t>(bytes, 0, 0);
  std::memcpy(bytes + 2, record.userId.data(), std::min<std::size_t>(record.userId.size(), kLasUserIdLength));
  lasbytes::Put<std::uint16_t>(bytes, 18, record.recordId);
  lasbytes::Put<std::uint16_t>(bytes, 20, static_cast<std::uint16_t>(record.data.size()));
  std::memcpy(bytes + 22, record.description.data(),
              std::min<std::size_t>(record.description.size(), kLasTextFieldLength));
}

// What this writer writes: version 1.2, point format 0, positive finite scales and variable records
// whose length fits their 16-bit field.
bool IsWritable(const LasHeader& header) {
  if (header.versionMajor != 1 || header.versionMinor != 2 || header.pointDataFormat != 0 ||
      header.pointDataRecordLength != kLasPointFormat0Length) {
    return false;
  }
  for (double scale : header.scale) {
    // Written as a negation so that NaN, which fails every comparison, is refused as well.
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
  }
  for (const LasVariableRecord& record : header.variableRecords) {
    if (record.data.size() > std::numeric_limits<std::uint16_t>::max()) return false;
  }
  return true;
}

}  // namespace

// A file still open is completed and renamed here too, but the result is lost; call Close to learn
// of a failure.
CLasWriter::~CLasWriter() { Close(); }

bool CLasWriter::Open(const std::filesystem::path& path, const LasHeader& header) {
  Close();
  if (!IsWritable(header)) return false;
  // Written under a temporary name beside the target, which an older file keeps until Close.
  std::string temporary;
  const int descriptor = CreateTemporaryBeside(path.string(), temporary);
  if (descriptor < 0) return false;
  m_file = ::fdopen(descriptor, "wb");
  if (!m_file) {
    ::close(descriptor);
    std::remove(temporary.c_str());
    return false;
  }
  // setvbuf has to precede the first write. With full buffering a disk error may surface only in
  // Close, at the fseek or fclose.
  std::setvbuf(m_file, nullptr, _IOFBF, kStreamBuffer);
  m_path = path;
  m_temporary = temporary;
  m_header = header;
  m_header.pointRecordCount = 0;
  m_header.pointsByReturn.fill(0);
  m_failed = !WriteHeaderBlocks();
  if (m_failed) {
    Abandon();
    return false;
  }
  return true;
}

bool CLasWriter::WriteHeaderBlocks() {
  unsigned char block[kLasPublicHeaderSize];
  lasbytes::PackHeader(m_header, block);
  bool written = std::fwrite(block, 1, sizeof block, m_file) == sizeof block;
  for (const LasVariableRecord& record : m_header.variableRecords) {
    unsigned char recordHeader[kLasVariableRecordHeaderSize];
    PackVariableRecord(record, recordHeader);
    written = written && std::fwrite(recordHeader, 1, sizeof recordHeader, m_file) == sizeof recordHeader;
    if (!record.data.empty())
      written =
          written && std::fwrite(record.data.data(), 1, record.data.size(), m_file) == record.data.size();
  }
  return written;
}

bool CLasWriter::Quantise(double value, int axis, std::int32_t& stored) const {
  // x = 500005.5 with offset 500000 and scale 0.01 gives 550. The range is tested while the value
  // is still a double, since casting one outside int32 is undefined.
  const double scaled = std::round((value - m_header.offset[axis]) / m_header.scale[axis]);
  if (!(scaled >= std::numeric_limits<std::int32_t>::min() &&
        scaled <= std::numeric_limits<std::int32_t>::max()))
    return false;  // also NaN
  stored = static_cast<std::int32_t>(scaled);
  return true;
}

bool CLasWriter::WritePoint(const LasPoint& point) {
  if (!m_file || m_failed) return false;
  if (m_header.pointRecordCount == std::numeric_limits<std::uint32_t>::max()) return false;
  std::int32_t xyz[3];
  // The three axes are converted before a byte is written, so a refused coordinate leaves the file
  // whole and m_failed unset.
  if (!Quantise(point.x, 0, xyz[0]) || !Quantise(point.y, 1, xyz[1]) || !Quantise(point.z, 2, xyz[2]))
    return false;
  unsigned char record[kLasPointFormat0Length];
  for (int i = 0; i < 3; ++i) lasbytes::Put<std::int32_t>(record, 4 * i, xyz[i]);
  lasbytes::Put<std::uint16_t>(record, 12, point.intensity);
  // Return 2 of 3 with both flags 0 gives 2 | (3 << 3) = 26; the masks keep an oversized value out
  // of its neighbours' bits.
  record[14] =
      static_cast<unsigned char>((point.returnNumber & 7) | ((point.numberOfReturns & 7) << 3) |
                                 ((point.scanDirection & 1) << 6) | ((point.edgeOfFlightLine & 1) << 7));
  record[15] = static_cast<unsigned char>((point.classification & 31) | ((point.classFlags & 7) << 5));
  record[16] = static_cast<unsigned char>(point.scanAngleRank);
  record[17] = point.userData;
  lasbytes::Put<std::uint16_t>(record, 18, point.pointSourceId);
  if (std::fwrite(record, 1, sizeof record, m_file) != sizeof record) {
    m_failed = true;
    return false;
  }
  ++m_header.pointRecordCount;
  // Return numbers 0, 6 and 7 have no slot and add to the total alone.
  const int returnNumber = point.returnNumber & 7;
  if (returnNumber >= 1 && returnNumber <= 5) ++m_header.pointsByReturn[returnNumber - 1];
  return true;
}

bool CLasWriter::Close() {
  if (!m_file) return true;
  if (!m_failed) {
    // The total and five counts fill bytes 107 to 130, just before the scale factors at 131.
    unsigned char counts[24];
    lasbytes::Put<std::uint32_t>(counts, 0, m_header.pointRecordCount);
    for (int i = 0; i < 5; ++i) lasbytes::Put<std::uint32_t>(counts, 4 + 4 * i, m_header.pointsByReturn[i]);
    m_failed = std::fseek(m_file, 107, SEEK_SET) != 0 ||
               std::fwrite(counts, 1, sizeof counts, m_file) != sizeof counts;
  }
  // fclose stands first so that the stream is closed even after an earlier failure.
  m_failed = (std::fclose(m_file) != 0) || m_failed;
  m_file = nullptr;
  std::error_code error;
  if (!m_failed) std::filesystem::rename(m_temporary, m_path, error);
  if (m_failed || error) {
    RemoveQuietly(m_temporary);
    return false;
  }
  return true;
}

void CLasWriter::Abandon() {
  std::fclose(m_file);
  m_file = nullptr;
  RemoveQuietly(m_temporary);
}
