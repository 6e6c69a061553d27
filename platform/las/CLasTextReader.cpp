// Reader of "xyz" point text files.
#include "platform/las/CLasTextReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the number that starts at first (after blanks); end is where it stopped. false when there
// is none.
bool ReadNumber(const char* first, const char* last, double& value, const char*& end) {
  while (first < last && IsBlank(*first)) ++first;
  if (first < last && *first == '+') ++first;  // from_chars takes no plus sign
  const auto [stop, error] = std::from_chars(first, last, value);
  end = stop;
  return error == std::errc() && std::isfinite(value);
}

// The first three numbers of a line whose fields are separated by blanks or tabs (what follows
// them is not read).
bool ReadBlankSeparated(const std::string& line, double xyz[3]) {
  const char* position = line.data();
  const char* last = line.data() + line.size();
  for (int i = 0; i < 3; ++i) {
    const char* end = nullptr;
    if (!ReadNumber(position, last, xyz[i], end) || (end < last && !IsBlank(*end))) return false;
    position = end;
  }
  return true;
}

// The first three fields of a line whose fields are separated by commas, each one number with
// blanks around it at most. A line of numbers written with a decimal comma ("500000,25 4999990,5
// 250,125") has fields of two numbers and is refused rather than read as other coordinates.
bool ReadCommaSeparated(const std::string& line, double xyz[3]) {
  const char* position = line.data();
  const char* last = line.data() + line.size();
  for (int i = 0; i < 3; ++i) {
    const char* fieldEnd = std::find(position, last, ',');
    if (i < 2 && fieldEnd == last) return false;
    const char* end = nullptr;
    if (!ReadNumber(position, fieldEnd, xyz[i], end)) return false;
    while (end < fieldEnd && IsBlank(*end)) ++end;
    if (end != fieldEnd) return false;
    position = fieldEnd == last ? last : fieldEnd + 1;
  }
  return true;
}

// The steps of the offset: a whole multiple of 10^7 steps of the scale below the middle.
double OffsetFor(double low, double high, double scale) {
  const double step = scale * 1e7;
  return std::floor(0.5 * (low + high) / step) * step;
}

// Whether low and high quantise into the format's 32-bit integers at the scale and offset.
bool Fits(double low, double high, double scale, double offset) {
  const double limit = std::numeric_limits<std::int32_t>::max();
  return std::fabs(std::round((low - offset) / scale)) <= limit &&
         std::fabs(std::round((high - offset) / scale)) <= limit;
}

// The scale (the given one, else the first power of ten above it that holds the bounds) and the
// offset of one axis; false when no scale holds them (bounds that are not finite).
bool QuantiseAxis(double low, double high, double& scale, double& offset) {
  if (!std::isfinite(low) || !std::isfinite(high)) return false;
  const double base = scale;
  for (int power = 0; std::isfinite(scale); scale = base * std::pow(10.0, ++power)) {
    offset = OffsetFor(low, high, scale);
    if (Fits(low, high, scale, offset)) return true;
  }
  return false;
}

}  // namespace

CLasTextReader::~CLasTextReader() {
  Close();
  std::free(m_buffer);
}

void CLasTextReader::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

bool CLasTextReader::ReadLine(double xyz[3]) {
  for (;;) {
    const ssize_t length = getline(&m_buffer, &m_capacity, m_file);
    if (length < 0) return false;
    m_line.assign(m_buffer, static_cast<std::size_t>(length));
    const bool read = m_line.find(',') != std::string::npos ? ReadCommaSeparated(m_line, xyz)
                                                            : ReadBlankSeparated(m_line, xyz);
    if (read) return true;
  }
}

bool CLasTextReader::Open(const std::filesystem::path& path, const char* parse) {
  Close();
  m_header = LasHeader();
  if (!parse || std::strcmp(parse, "xyz") != 0) return false;
  m_file = std::fopen(path.c_str(), "rb");
  if (!m_file) return false;
  std::uint64_t count = 0;
  double xyz[3];
  double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  while (ReadLine(xyz)) {
    for (int i = 0; i < 3; ++i) {
      low[i] = count ? std::min(low[i], xyz[i]) : xyz[i];
      high[i] = count ? std::max(high[i], xyz[i]) : xyz[i];
    }
    ++count;
  }
  if (count > std::numeric_limits<std::uint32_t>::max() || std::fseek(m_file, 0, SEEK_SET) != 0) {
    Close();
    return false;
  }
  m_header.pointRecordCount = static_cast<std::uint32_t>(count);
  m_header.pointsByReturn[0] = static_cast<std::uint32_t>(count);
  m_header.minX = low[0], m_header.maxX = high[0];
  m_header.minY = low[1], m_header.maxY = high[1];
  m_header.minZ = low[2], m_header.maxZ = high[2];
  m_header.SetCreationDateToday();
  if (!DefaultQuantisation(m_header)) {
    Close();
    return false;
  }
  return true;
}

bool CLasTextReader::DefaultQuantisation(LasHeader& header) {
  const bool geographic =
      header.minX >= -360.0 && header.maxX <= 360.0 && header.minY >= -90.0 && header.maxY <= 90.0;
  header.scale[0] = header.scale[1] = geographic ? 1e-7 : 0.01;
  header.scale[2] = 0.01;
  return QuantiseAxis(header.minX, header.maxX, header.scale[0], header.offset[0]) &&
         QuantiseAxis(header.minY, header.maxY, header.scale[1], header.offset[1]) &&
         QuantiseAxis(header.minZ, header.maxZ, header.scale[2], header.offset[2]);
}

bool CLasTextReader::ReadPoint(LasPoint& point) {
  if (!m_file) return false;
  double xyz[3];
  if (!ReadLine(xyz)) return false;
  point = LasPoint();
  point.x = xyz[0];
  point.y = xyz[1];
  point.z = xyz[2];
  return true;
}
