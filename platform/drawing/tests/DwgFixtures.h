// Damaged DWG drawings made from a good R2000 one, for the refusals of the DWG reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The drawing with one byte changed, offset bytes into the section that the file's section
// locator `section` points to (0 the header variables, 1 the classes, 2 the object map): the
// section's checksum (or its end mark) no longer matches.
inline std::string DwgWithSectionByteChanged(std::string bytes, int section, size_t offset) {
  const size_t locator = 0x19 + 9 * static_cast<size_t>(section) + 1;
  uint32_t start = 0;
  for (int i = 3; i >= 0; --i) start = start << 8 | static_cast<unsigned char>(bytes.at(locator + i));
  bytes.at(start + offset) ^= 0x5A;
  return bytes;
}
