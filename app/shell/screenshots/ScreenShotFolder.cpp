/*
 * Names, finds, orders and deletes the files of a screenshot folder, and turns a slider position
 * into a frame period. The functions keep no state between calls and read the disk afresh. File
 * system errors do not throw through the error_code calls: a listing ends early with what it has,
 * and a removal returns false.
 */
#include "app/shell/screenshots/ScreenShotFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// strtol stops at the first character that is no digit: "10" gives 10, while a name starting
// "2024-05" gives 2024. Single captures of one year therefore tie and fall back to name order.
long CaptureNumber(const fs::path& path) { return std::strtol(path.stem().string().c_str(), nullptr, 10); }

// The resolved form of a path whose last parts may not exist.
fs::path Resolved(const fs::path& path) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::path() : resolved;
}

}  // namespace

std::string ScreenShotTimeName(const std::tm& time) {
  char name[64];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d.%02d.%02d", time.tm_year + 1900, time.tm_mon + 1,
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  return name;
}

bool IsCapturePath(const fs::path& path) {
  std::string extension = path.extension().string();
  // tolower needs a value in the range of unsigned char; a negative char would be undefined
  // behaviour.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".jpg";
}

bool IsSessionFolderName(const std::string& name) {
  return name.find(kUserSessionPrefix) != std::string::npos ||
         name.find(kProcessSessionPrefix) != std::string::npos;
}

int HighestUserSession(const fs::path& folder) {
  std::error_code error;
  int highest = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // rfind with position 0 matches only at the start of the name, stricter than
    // IsSessionFolderName. Folders 2 and 7 give 7.
    if (name.rfind(kUserSessionPrefix, 0) != 0 || !it->is_directory(error)) continue;
    highest = std::max(highest, std::atoi(name.c_str() + std::char_traits<char>::length(kUserSessionPrefix)));
  }
  return highest;
}

fs::path UserSessionFolder(const fs::path& folder, int session) {
  return folder / (kUserSessionPrefix + std::to_string(session));
}

std::vector<fs::path> SortedCaptures(const fs::path& folder) {
  std::vector<fs::path> captures;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && IsCapturePath(it->path())) captures.push_back(it->path());
  }
  std::sort(captures.begin(), captures.end(), [](const fs::path& a, const fs::path& b) {
    const long na = CaptureNumber(a), nb = CaptureNumber(b);
    return na != nb ? na < nb : a.filename() < b.filename();
  });
  return captures;
}

bool RemoveInsideFolder(const fs::path& root, const fs::path& target) {
  const fs::path base = Resolved(root), victim = Resolved(target);
  if (base.empty() || victim.empty()) return false;
  // victim must be base or start with all of base's parts.
  auto b = base.begin(), v = victim.begin();
  for (; b != base.end(); ++b, ++v) {
    if (v == victim.end() || *b != *v) return false;
  }
  std::error_code error;
  fs::remove_all(victim, error);
  return !error;
}

int PlayerFramesPerSecond(int position, int minimum, int maximum) {
  if (maximum <= minimum) return 1;
  const double share = std::clamp(static_cast<double>(position - minimum) / (maximum - minimum), 0.0, 1.0);
  // Truncation means 30 is reached only at the top: a share of 0.5 gives 14 + 1 = 15.
  return static_cast<int>(share * 29.0) + 1;
}

int PlayerPeriodMs(int framesPerSecond) { return 1000 / std::max(1, framesPerSecond); }
