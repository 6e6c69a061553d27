#include "viewer/io/CloudFolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <ogr_spatialref.h>

#include <fstream>
#include <sstream>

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

namespace {

std::string UnitAbbreviation(const std::string& name, double metres) {
  struct Known {
    const char* name;
    const char* abbreviation;
  };
  static const Known kKnown[] = {{"metre", "m"}, {"meter", "m"}, {"foot", "ft"}, {"International foot", "ft"},
                                 {"US survey foot", "US ft"}, {"Foot_US", "US ft"}, {"kilometre", "km"}};
  for (const Known& known : kKnown) {
    if (name == known.name) return known.abbreviation;
  }
  if (name.empty()) return metres == 1.0 ? "m" : "units";
  return name;
}

}  // namespace

std::string CloudLengthUnit(const std::string& folder) {
  const std::vector<std::string> definitions = folder.empty() ? std::vector<std::string>()
                                                              : ListByExtension(folder, ".prj");
  if (definitions.empty()) return "m";
  std::ifstream in(definitions.front(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  OGRSpatialReference reference;
  const std::string definition = text.str();
  // Never a file or the network: the text itself must define the system.
  if (definition.empty() || reference.SetFromUserInput(definition.c_str(),
                                                       OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
                                OGRERR_NONE) {
    return "m";
  }
  if (reference.IsGeographic()) return "\xC2\xB0";
  const char* name = nullptr;
  const double metres = reference.GetLinearUnits(&name);
  return UnitAbbreviation(name != nullptr ? name : "", metres);
}
