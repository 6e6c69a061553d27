// Reads the LAS files that CLasWriter writes: versions 1.0 to 1.2, point data record format 0
// (records of 20 bytes or longer; extra bytes are skipped), with their variable-length records.
//
//   CLasReader reader;
//   if (!reader.Open(path)) ...;
//   LasPoint point;
//   while (reader.ReadPoint(point)) ...;          // coordinates scaled back to ground units
//
// Open checks the header against the file's size before anything is allocated for it, so a
// damaged or truncated file fails there or ends the points early, never reads outside the file.
// One object per file; not thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/las/LasFormat.h"

class CLasReader {
 public:
  CLasReader() = default;
  ~CLasReader();
  CLasReader(const CLasReader&) = delete;
  CLasReader& operator=(const CLasReader&) = delete;

  // false when the file cannot be opened, lacks the "LASF" signature, is of another version or
  // point format, or its header, records or point count do not fit in the file.
  bool Open(const std::filesystem::path& path);
  void Close();

  const LasHeader& Header() const { return m_header; }
  // The next point; false after the last one (or when a read fails).
  bool ReadPoint(LasPoint& point);
  // Points read so far.
  std::uint32_t PointsRead() const { return m_read; }

 private:
  bool ReadVariableRecords(std::uint32_t count, std::uint64_t limit);

  std::FILE* m_file = nullptr;
  LasHeader m_header;
  std::uint32_t m_read = 0;
  std::vector<unsigned char> m_record;
};
