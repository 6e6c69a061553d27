#include "viewer/io/CloudFolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "viewer/io/CCloudTileFile.h"

bool HasExtensionNoCase(const std::string& path, const char* extension) {
  const std::string actual = std::filesystem::path(path).filename().extension().string();
  const std::string wanted = extension;
  if (actual.size() != wanted.size()) return false;
  return std::equal(actual.begin(), actual.end(), wanted.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

namespace {

std::vector<std::string> ListByExtension(const std::filesystem::path& folder, const char* extension) {
  std::vector<std::string> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string path = it->path().string();
    if (HasExtensionNoCase(path, extension)) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<std::string> ListCloudFiles(const std::string& folder) {
  if (folder.empty()) return {};
  std::vector<std::string> files = ListByExtension(folder, ".cld");
  if (files.empty()) files = ListByExtension(folder, ".cloud");
  return files;
}

bool MixesCoordinateFrames(const std::vector<std::string>& files) {
  bool relative = false, asStored = false;
  for (const std::string& path : files) {
    CCloudTileFile file;
    if (!file.Open(path)) continue;
    (quivane::cloudformat::HasRelativeCoordinates(file.Layout()) ? relative : asStored) = true;
  }
  return relative && asStored;
}
