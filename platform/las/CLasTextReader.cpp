// Reader of "xyz" point text files.
#include "platform/las/CLasTextReader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// Reads the next number of the line from position; false when there is none.
bool NextNumber(const std::string& line, std::size_t& position, double& value) {
  while (position < line.size() && IsSeparator(line[position])) ++position;
  if (position >= line.size()) return false;
  const char* first = line.data() + position;
  const char* last = line.data() + line.size();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || !std::isfinite(value)) return false;
  position = static_cast<std::size_t>(end - line.data());
  return position >= line.size() || IsSeparator(line[position]);
}

double OffsetFor(double low, double high, double scale) {
  const double step = scale * 1e7;
  return std::floor(0.5 * (low + high) / step) * step;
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
    std::size_t position = 0;
    if (NextNumber(m_line, position, xyz[0]) && NextNumber(m_line, position, xyz[1]) &&
        NextNumber(m_line, position, xyz[2])) {
      return true;
    }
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
  DefaultQuantisation(m_header);
  return true;
}

void CLasTextReader::DefaultQuantisation(LasHeader& header) {
  const bool geographic = header.minX >= -360.0 && header.maxX <= 360.0 && header.minY >= -90.0 && header.maxY <= 90.0;
  header.scale[0] = header.scale[1] = geographic ? 1e-7 : 0.01;
  header.scale[2] = 0.01;
  header.offset[0] = OffsetFor(header.minX, header.maxX, header.scale[0]);
  header.offset[1] = OffsetFor(header.minY, header.maxY, header.scale[1]);
  header.offset[2] = OffsetFor(header.minZ, header.maxZ, header.scale[2]);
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
