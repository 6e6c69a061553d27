#include "viewer/io/CloudFolder.h"

#include <ogr_spatialref.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/tools/CQuietGdalErrors.h"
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

// With `regularOnly` unset, entries that are no regular file (folders, links to devices or to
// nothing) are listed too.
std::vector<std::string> ListByExtension(const std::filesystem::path& folder, const char* extension,
                                         bool regularOnly = true) {
  std::vector<std::string> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (regularOnly && !it->is_regular_file(typeError)) continue;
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

// A .prj larger than this holds no coordinate system.
constexpr std::uintmax_t kMaxPrjBytes = 64 * 1024;

std::string Trimmed(const std::string& text) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t first = 0, last = text.size();
  while (first < last && isSpace(text[first])) ++first;
  while (last > first && isSpace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The whole file is the definition. Writers put blank lines around WKT (gdalsrsinfo starts with
// one), which GDAL's user-input reading takes for the name of a file: WKT is read as WKT first.
bool ReadDefinition(const std::string& path, OGRSpatialReference& reference) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > kMaxPrjBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  const std::string definition = Trimmed(text.str());
  if (definition.empty()) return false;
  const CQuietGdalErrors quiet;
  if (reference.importFromWkt(definition.c_str()) == OGRERR_NONE) return true;
  // Never a file or the network: the text itself must define the system.
  return reference.SetFromUserInput(
             definition.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) == OGRERR_NONE;
}

}  // namespace

CloudCoordinateSystem ReadCloudCoordinateSystem(const std::string& folder) {
  CloudCoordinateSystem system;
  // The first entry by name is the definition, whatever it is: one that cannot be read is said.
  const std::vector<std::string> definitions =
      folder.empty() ? std::vector<std::string>() : ListByExtension(folder, ".prj", false);
  if (definitions.empty()) return system;
  OGRSpatialReference reference;
  if (!ReadDefinition(definitions.front(), reference)) {
    system.unreadablePrj = std::filesystem::path(definitions.front()).filename().string();
    return system;
  }
  if (reference.IsGeographic()) {
    OGRErr major = OGRERR_NONE, inverse = OGRERR_NONE;
    const double semiMajor = reference.GetSemiMajor(&major);
    const double inverseFlattening = reference.GetInvFlattening(&inverse);
    system.geographic = true;
    system.metresPerUnit = 0.0;
    system.degreesPerUnit = reference.GetAngularUnits() * 180.0 / M_PI;
    // An ellipsoid the definition does not give is none: lengths are then not measured.
    system.semiMajorAxis = major == OGRERR_NONE ? semiMajor : 0.0;
    system.flattening = inverse == OGRERR_NONE && inverseFlattening > 0 ? 1.0 / inverseFlattening : 0.0;
    return system;
  }
  const char* name = nullptr;
  system.metresPerUnit = reference.GetLinearUnits(&name);
  system.lengthUnit = UnitAbbreviation(name != nullptr ? name : "", system.metresPerUnit);
  return system;
}
