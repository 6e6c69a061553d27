#include "viewer/io/CloudFolder.h"

#include <ogr_spatialref.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/tools/CQuietGdalErrors.h"
#include "viewer/io/CCloudTileFile.h"
#include "viewer/io/RegularFile.h"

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
  static const Known kKnown[] = {{"metre", "m"},
                                 {"meter", "m"},
                                 {"foot", "ft"},
                                 {"International foot", "ft"},
                                 {"US survey foot", "US ft"},
                                 {"Foot_US", "US ft"},
                                 {"kilometre", "km"}};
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

// Up to `limit` bytes from the descriptor's start to its end; false on a read error.
bool ReadAtMost(int descriptor, std::size_t limit, std::string& text) {
  text.assign(limit, '\0');
  std::size_t size = 0;
  while (size < limit) {
    const ssize_t got = ::read(descriptor, &text[size], limit - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  text.resize(size);
  return true;
}

// The whole file is the definition. Writers put blank lines around WKT (gdalsrsinfo starts with
// one), which GDAL's user-input reading takes for the name of a file: WKT is read as WKT first.
bool ReadDefinition(const std::string& path, OGRSpatialReference& reference) {
  std::string reason;
  const int descriptor = OpenRegularFileForReading(path, reason);
  if (descriptor < 0) return false;
  std::string text;
  const bool read = ReadAtMost(descriptor, kMaxPrjBytes + 1, text);
  ::close(descriptor);
  if (!read || text.empty() || text.size() > kMaxPrjBytes) return false;
  const std::string definition = Trimmed(text);
  if (definition.empty()) return false;
  const CQuietGdalErrors quiet;
  if (reference.importFromWkt(definition.c_str()) == OGRERR_NONE) return true;
  // Never a file or the network: the text itself must define the system.
  return reference.SetFromUserInput(
             definition.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) == OGRERR_NONE;
}

// A compound system's heights have their own unit, which need not be the ground's; a system
// without a vertical part gives none (0).
double MetresPerHeightUnit(const OGRSpatialReference& reference) {
  if (!reference.IsCompound()) return 0.0;
  const double metres = reference.GetTargetLinearUnits("VERT_CS", static_cast<const char**>(nullptr));
  return std::isfinite(metres) && metres > 0 ? metres : 0.0;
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
    const double heightMetres = MetresPerHeightUnit(reference);
    system.metresPerHeightUnit = heightMetres > 0 ? heightMetres : 1.0;
    return system;
  }
  const char* name = nullptr;
  system.metresPerUnit = reference.GetLinearUnits(&name);
  system.lengthUnit = UnitAbbreviation(name != nullptr ? name : "", system.metresPerUnit);
  const double heightMetres = MetresPerHeightUnit(reference);
  system.metresPerHeightUnit = heightMetres > 0 ? heightMetres : system.metresPerUnit;
  return system;
}
