// Writes a LAS 1.2 file of point data record format 0 (see LasFormat.h): the header as the caller
// fills it, its variable-length records, then the points one by one.
//
//   CLasWriter writer;
//   if (!writer.Open(path, header)) ...;        // header: scale, offset, bounds, records
//   writer.WritePoint(point); ...                // coordinates quantised with scale and offset
//   if (!writer.Close()) ...;                    // point counts written into the header
//
// The header's point count and points by return are the writer's own count of the points written
// (by their return numbers 1 to 5); everything else stays as the caller set it. The file is
// written under a temporary name beside the target (AtomicFile.h) and renamed over it by Close:
// a file that could not be written completely is removed and Close returns false, with an older
// file of the target's name untouched.
// One object per file; not thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/las/LasFormat.h"

class CLasWriter {
 public:
  CLasWriter() = default;
  ~CLasWriter();
  CLasWriter(const CLasWriter&) = delete;
  CLasWriter& operator=(const CLasWriter&) = delete;

  // Creates the file (under its temporary name) and writes the header block and its records.
  // false when the file cannot be created, the header asks for another point format or version
  // than 1.2 format 0, a scale factor is not positive, or a record's data is longer than 65535
  // bytes.
  bool Open(const std::filesystem::path& path, const LasHeader& header);
  // Appends one point. false when no file is open, a coordinate does not fit the 32-bit integers
  // of the format at the header's scale and offset, the file already holds 2^32 - 1 points, or the
  // write fails (the file is then incomplete and Close removes it).
  bool WritePoint(const LasPoint& point);
  // Completes the header's counts and closes the file. false when anything failed since Open (the
  // file is then removed). Without an open file: true.
  bool Close();

  std::uint32_t PointCount() const { return m_header.pointRecordCount; }

 private:
  // The public header and the variable records; false when the file did not take every byte.
  bool WriteHeaderBlocks();
  bool Quantise(double value, int axis, std::int32_t& stored) const;
  void Abandon();

  std::FILE* m_file = nullptr;
  std::filesystem::path m_path;
  std::string m_temporary;  // the file being written, renamed to m_path by Close
  LasHeader m_header;
  bool m_failed = false;
};
