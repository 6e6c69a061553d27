// Reads points from a text file, one point per line, as the source of a LAS file.
//
// The parse string names the fields of a line in order; "xyz" (x, y and height) is the form the
// suite writes and the only one accepted. A line's fields are separated by commas when it holds
// one (each of the first three fields one number, blanks around it allowed), else by blanks or
// tabs. Numbers are read in the C locale whatever the program's locale, so a line written with
// decimal commas ("500000,25 4999990,5 250,125") is no point rather than other coordinates. Lines
// that do not start with three numbers (empty lines, comments) are skipped.
//
// Open reads the file once to fill the header that a LAS file of these points needs: version 1.2,
// point format 0, the point count, the bounds of the points, and the scale and offsets
// (DefaultQuantisation). The caller may change the header before handing it to CLasWriter.
// One object per file; not thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/las/LasFormat.h"

class CLasTextReader {
 public:
  CLasTextReader() = default;
  ~CLasTextReader();
  CLasTextReader(const CLasTextReader&) = delete;
  CLasTextReader& operator=(const CLasTextReader&) = delete;

  // false when the parse string is not "xyz", the file cannot be opened, holds more points than
  // a LAS 1.2 file can count, or its bounds cannot be quantised (DefaultQuantisation).
  bool Open(const std::filesystem::path& path, const char* parse);
  void Close();

  const LasHeader& Header() const { return m_header; }
  // The next point (return 1 of 1, never classified: class 0); false after the last one.
  bool ReadPoint(LasPoint& point);

  // The scale and offsets for points within the bounds: 0.01 units on every axis, or 1e-7 on x
  // and y for geographic coordinates (bounds within +-360 and +-90); an axis whose bounds the
  // format's 32-bit integers cannot hold at that scale takes the first power of ten above it that
  // holds them. Each offset is a whole multiple of 10^7 scale steps, so that every coordinate
  // within the bounds fits the format's integers. false (header unusable) for bounds that are not
  // finite.
  static bool DefaultQuantisation(LasHeader& header);

 private:
  bool ReadLine(double xyz[3]);

  std::FILE* m_file = nullptr;
  LasHeader m_header;
  std::string m_line;
  char* m_buffer = nullptr;  // getline's line buffer
  std::size_t m_capacity = 0;
};
