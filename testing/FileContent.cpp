/*
 * Reads in binary mode and sorts folder listings, so that results can be compared directly between
 * runs.
 */
#include "testing/FileContent.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quivane::testing {

std::string FileContent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields the end iterator at once, hence an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The directory iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quivane::testing
