// The subset of the ASPRS LAS 1.2 format that the suite writes and reads: the public header block,
// variable-length records and point data record format 0, uncompressed, little-endian.
//
// File layout:
//   public header block                      227 bytes (offsets below)
//   variable-length records                  each 54 bytes of header + its data
//   point data records                       from the header's offset to point data, 20 bytes each
//
// Public header block (byte offset: field):
//     0 char[4] "LASF"                           4 uint16 file source id
//     6 uint16 global encoding                   8 uint32 + uint16 + uint16 + uint8[8] project GUID
//    24 uint8 version major (1)                 25 uint8 version minor (2)
//    26 char[32] system identifier              58 char[32] generating software
//    90 uint16 file creation day of year        92 uint16 file creation year
//    94 uint16 header size (227)                96 uint32 offset to point data
//   100 uint32 number of variable-length records
//   104 uint8 point data format (0)            105 uint16 point data record length (20)
//   107 uint32 number of point records         111 uint32[5] number of points by return
//   131 double x, y, z scale factors           155 double x, y, z offsets
//   179 double max x, min x, max y, min y, max z, min z
// Variable-length record header (54 bytes):
//     0 uint16 reserved (0)  2 char[16] user id  18 uint16 record id
//    20 uint16 record length after the header    22 char[32] description
// Point data record format 0 (20 bytes):
//     0 int32 X, Y, Z (coordinate = integer x scale + offset)
//    12 uint16 intensity
//    14 uint8 return number (bits 0-2), number of returns (bits 3-5), scan direction (bit 6),
//       edge of flight line (bit 7)
//    15 uint8 classification (bits 0-4; 1 unclassified, 2 ground), synthetic, key-point and
//       withheld flags (bits 5-7)
//    16 int8 scan angle rank    17 uint8 user data    18 uint16 point source id
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kLasPublicHeaderSize = 227;
constexpr int kLasVariableRecordHeaderSize = 54;
constexpr int kLasPointFormat0Length = 20;
constexpr int kLasTextFieldLength = 32;  // system identifier, generating software, descriptions
constexpr int kLasUserIdLength = 16;

// Classification codes of the ASPRS table.
constexpr std::uint8_t kLasClassUnclassified = 1;
constexpr std::uint8_t kLasClassGround = 2;

// The user id and record id of the OGC coordinate-system WKT record.
constexpr const char* kLasProjectionUserId = "LASF_Projection";
constexpr std::uint16_t kLasOgcWktRecordId = 2112;

// One variable-length record.
struct LasVariableRecord {
  std::string userId;  // at most 16 bytes are stored
  std::uint16_t recordId = 0;
  std::string description;  // at most 32 bytes are stored
  std::vector<char> data;   // at most 65535 bytes
};

// The public header block with its variable-length records. Text fields are stored as fixed
// 32-byte fields, padded with zero bytes.
struct LasHeader {
  std::uint16_t fileSourceId = 0;
  std::uint16_t globalEncoding = 0;
  std::array<std::uint8_t, 16> projectGuid{};
  std::uint8_t versionMajor = 1;
  std::uint8_t versionMinor = 2;
  std::array<char, kLasTextFieldLength> systemIdentifier{};
  std::array<char, kLasTextFieldLength> generatingSoftware{};
  std::uint16_t creationDayOfYear = 0;
  std::uint16_t creationYear = 0;
  std::uint8_t pointDataFormat = 0;
  std::uint16_t pointDataRecordLength = kLasPointFormat0Length;
  std::uint32_t pointRecordCount = 0;
  std::array<std::uint32_t, 5> pointsByReturn{};
  double scale[3] = {0.01, 0.01, 0.01};
  double offset[3] = {0.0, 0.0, 0.0};
  double maxX = 0.0, minX = 0.0, maxY = 0.0, minY = 0.0, maxZ = 0.0, minZ = 0.0;
  std::vector<LasVariableRecord> variableRecords;

  // Clears the field and copies at most 32 bytes of text into it.
  static void SetText(std::array<char, kLasTextFieldLength>& field, const char* text);
  // The field's text up to its first zero byte.
  static std::string GetText(const std::array<char, kLasTextFieldLength>& field);

  // Bytes from the start of the file to the first point record.
  std::uint32_t OffsetToPointData() const;
  // The first record with that user id and record id, or null.
  const LasVariableRecord* FindVariableRecord(const char* userId, std::uint16_t recordId) const;
  // Sets the file creation day of year and year to today's (UTC).
  void SetCreationDateToday();
};

// One point, its coordinates already scaled (ground units).
struct LasPoint {
  double x = 0.0, y = 0.0, z = 0.0;
  std::uint16_t intensity = 0;
  std::uint8_t returnNumber = 1;
  std::uint8_t numberOfReturns = 1;
  std::uint8_t scanDirection = 0;
  std::uint8_t edgeOfFlightLine = 0;
  std::uint8_t classification = 0;  // bits 0-4 of the stored byte
  std::uint8_t classFlags = 0;      // bits 5-7 of the stored byte, shifted down
  std::int8_t scanAngleRank = 0;
  std::uint8_t userData = 0;
  std::uint16_t pointSourceId = 0;
};
