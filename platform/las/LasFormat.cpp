// The LAS header block: its text fields, its size and its packing into bytes.
#include "platform/las/LasFormat.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/las/LasBytes.h"

// Converts the LAS public header between LasHeader and its 227-byte block, and holds the helpers
// that fill or query a LasHeader. PackHeader and UnpackHeader use the same fixed offsets, so a
// change to one needs the same change in the other. PackHeader derives the header size, the record
// count and, through OffsetToPointData, the start of the points; UnpackHeader hands those three
// back separately because LasHeader has no field for them.
void LasHeader::SetText(std::array<char, kLasTextFieldLength>& field, const char* text) {
  field.fill(0);
  if (!text) return;
  // Text of 32 bytes or more fills the field with no terminating zero, so read it through GetText
  // rather than as a C string.
  std::memcpy(field.data(), text, std::min<std::size_t>(std::strlen(text), field.size()));
}

std::string LasHeader::GetText(const std::array<char, kLasTextFieldLength>& field) {
  // Without a zero byte, find returns the field's end and all 32 characters are taken.
  const auto end = std::find(field.begin(), field.end(), '\0');
  return std::string(field.begin(), end);
}

// One record with 48 bytes of data gives 227 + 54 + 48 = 329.
std::uint32_t LasHeader::OffsetToPointData() const {
  std::uint32_t offset = kLasPublicHeaderSize;
  for (const LasVariableRecord& record : variableRecords) {
    offset += kLasVariableRecordHeaderSize + static_cast<std::uint32_t>(record.data.size());
  }
  return offset;
}

// The pointer refers into variableRecords, so adding or removing records can invalidate it. userId
// must not be null, as it is compared with a std::string.
const LasVariableRecord* LasHeader::FindVariableRecord(const char* userId, std::uint16_t recordId) const {
  for (const LasVariableRecord& record : variableRecords) {
    if (record.recordId == recordId && record.userId == userId) return &record;
  }
  return nullptr;
}

void LasHeader::SetCreationDateToday() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // tm_yday counts from 0, so 1 January is stored as day 1; tm_year counts from 1900.
  creationDayOfYear = static_cast<std::uint16_t>(utc.tm_yday + 1);
  creationYear = static_cast<std::uint16_t>(utc.tm_year + 1900);
}

namespace lasbytes {

void PackHeader(const LasHeader& header, unsigned char* bytes) {
  // Clears the whole block, so the caller's buffer must hold at least 227 bytes.
  std::memset(bytes, 0, kLasPublicHeaderSize);
  std::memcpy(bytes, "LASF", 4);
  Put<std::uint16_t>(bytes, 4, header.fileSourceId);
  Put<std::uint16_t>(bytes, 6, header.globalEncoding);
  std::memcpy(bytes + 8, header.projectGuid.data(), 16);
  bytes[24] = header.versionMajor;
  bytes[25] = header.versionMinor;
  std::memcpy(bytes + 26, header.systemIdentifier.data(), kLasTextFieldLength);
  std::memcpy(bytes + 58, header.generatingSoftware.data(), kLasTextFieldLength);
  Put<std::uint16_t>(bytes, 90, header.creationDayOfYear);
  Put<std::uint16_t>(bytes, 92, header.creationYear);
  Put<std::uint16_t>(bytes, 94, kLasPublicHeaderSize);
  Put<std::uint32_t>(bytes, 96, header.OffsetToPointData());
  Put<std::uint32_t>(bytes, 100, static_cast<std::uint32_t>(header.variableRecords.size()));
  bytes[104] = header.pointDataFormat;
  Put<std::uint16_t>(bytes, 105, header.pointDataRecordLength);
  Put<std::uint32_t>(bytes, 107, header.pointRecordCount);
  for (int i = 0; i < 5; ++i) Put<std::uint32_t>(bytes, 111 + 4 * i, header.pointsByReturn[i]);
  for (int i = 0; i < 3; ++i) {
    Put<double>(bytes, 131 + 8 * i, header.scale[i]);
    Put<double>(bytes, 155 + 8 * i, header.offset[i]);
  }
  // The format puts the maximum before the minimum for each axis; the six doubles end the block at
  // byte 227.
  const double bounds[6] = {header.maxX, header.minX, header.maxY, header.minY, header.maxZ, header.minZ};
  for (int i = 0; i < 6; ++i) Put<double>(bytes, 179 + 8 * i, bounds[i]);
}

// Reads 227 bytes without looking at the signature or judging the values, so the caller has to
// check the buffer's length and the fields before relying on them.
void UnpackHeader(const unsigned char* bytes, LasHeader& header, std::uint32_t& offsetToPointData,
                  std::uint32_t& variableRecordCount, std::uint16_t& headerSize) {
  header.fileSourceId = Get<std::uint16_t>(bytes, 4);
  header.globalEncoding = Get<std::uint16_t>(bytes, 6);
  std::memcpy(header.projectGuid.data(), bytes + 8, 16);
  header.versionMajor = bytes[24];
  header.versionMinor = bytes[25];
  std::memcpy(header.systemIdentifier.data(), bytes + 26, kLasTextFieldLength);
  std::memcpy(header.generatingSoftware.data(), bytes + 58, kLasTextFieldLength);
  header.creationDayOfYear = Get<std::uint16_t>(bytes, 90);
  header.creationYear = Get<std::uint16_t>(bytes, 92);
  headerSize = Get<std::uint16_t>(bytes, 94);
  offsetToPointData = Get<std::uint32_t>(bytes, 96);
  variableRecordCount = Get<std::uint32_t>(bytes, 100);
  header.pointDataFormat = bytes[104];
  header.pointDataRecordLength = Get<std::uint16_t>(bytes, 105);
  header.pointRecordCount = Get<std::uint32_t>(bytes, 107);
  for (int i = 0; i < 5; ++i) header.pointsByReturn[i] = Get<std::uint32_t>(bytes, 111 + 4 * i);
  for (int i = 0; i < 3; ++i) {
    header.scale[i] = Get<double>(bytes, 131 + 8 * i);
    header.offset[i] = Get<double>(bytes, 155 + 8 * i);
  }
  header.maxX = Get<double>(bytes, 179);
  header.minX = Get<double>(bytes, 187);
  header.maxY = Get<double>(bytes, 195);
  header.minY = Get<double>(bytes, 203);
  header.maxZ = Get<double>(bytes, 211);
  header.minZ = Get<double>(bytes, 219);
}

}  // namespace lasbytes
