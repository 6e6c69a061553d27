// Reading the offset and tie-point files of a Gamrel project.
#include "app/project/GamrelTiePoints.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>

#include "platform/mfc/SmallFile.h"

namespace {

// An offset file holds three numbers; a tie-point file a line of four per point, for far more
// points than a project has.
constexpr std::uintmax_t kMaxOffsetBytes = 64 * 1024;
constexpr std::uintmax_t kMaxTiePointBytes = 256u << 20;

// Skips white space, then reads one value of type T at pos; false when none converts there.
template <class T>
bool ReadNumber(const std::string& text, size_t& pos, T& value) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos < text.size() && text[pos] == '+') ++pos;  // as the C library's conversions accept
  const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
  if (error != std::errc()) return false;
  pos = static_cast<size_t>(end - text.data());
  return true;
}

}  // namespace

std::filesystem::path GamrelOffsetPath(const std::filesystem::path& gbxPath) {
  std::filesystem::path path = gbxPath;
  return path.replace_extension(".off");
}

std::filesystem::path GamrelTiePointPath(const std::filesystem::path& gbxPath) {
  return gbxPath.parent_path() / "Gamrel" / gbxPath.stem().concat(".ptocs");
}

Wml::Point3<double> ReadGamrelOffset(const std::filesystem::path& path) {
  double values[3] = {0.0, 0.0, 0.0};
  // Three numbers: a regular file of a few bytes, never a FIFO or a device waited on.
  std::string text;
  if (ReadSmallFile(path, kMaxOffsetBytes, text)) {
    size_t pos = 0;
    for (double& value : values) {
      double read = 0.0;
      if (!ReadNumber(text, pos, read) || !std::isfinite(read)) break;
      value = read;
    }
  }
  return Wml::Point3<double>(values[0], values[1], values[2]);
}

bool ReadGamrelTiePoints(const std::filesystem::path& path, std::vector<Wml::Point3<double>>& points) {
  std::string text;
  if (!ReadSmallFile(path, kMaxTiePointBytes, text)) return false;
  std::istringstream file(text);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] == '#') continue;
    size_t pos = 0;
    long long identifier = 0;
    double x = 0, y = 0, z = 0;
    if (ReadNumber(line, pos, identifier) && ReadNumber(line, pos, x) && ReadNumber(line, pos, y) &&
        ReadNumber(line, pos, z) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
      points.emplace_back(x, y, z);
    }
  }
  return true;
}
