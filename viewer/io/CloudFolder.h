// The cloud files of a folder, as the viewer lists them.
#pragma once

#include <string>
#include <vector>

// The folder's files with the extension ".cld" (compared without regard to case); when there is
// none, its files with the extension ".cloud". Full paths, sorted by file name so that the
// listing (and with it the preview, the origin and the export order) does not depend on the file
// system's order. Empty when the folder cannot be read.
std::vector<std::string> ListCloudFiles(const std::string& folder);

// True when the file name's extension, from its last dot, equals `extension` (given with the dot)
// without regard to case.
bool HasExtensionNoCase(const std::string& path, const char* extension);

// True when the files mix tiles of versions 300/301 (float coordinates used as stored) with
// tiles of versions 100/200 (coordinates relative to their bounds, shown through the view's
// origin): such tiles need not line up in one display. Unreadable files count for neither.
bool MixesCoordinateFrames(const std::vector<std::string>& files);

// The coordinate system of a cloud folder as its first ".prj" file gives it (WKT of any version
// or dialect, white space around it included, or a definition such as "EPSG:32633"; nothing is
// fetched from another file or the network). Without a ".prj" the cloud is in metres: the
// processing library writes clouds in the project's metres.
struct CloudCoordinateSystem {
  // The length unit as measurements show it (UTF-8): "m", "ft", "US ft", another unit's own name;
  // "m" for a geographic system, whose lengths are measured on its ellipsoid.
  std::string lengthUnit = "m";
  // Metres in one unit of the coordinates; 0 for a geographic system (degrees are no length).
  double metresPerUnit = 1.0;
  // A geographic system: x is the longitude and y the latitude, `degreesPerUnit` degrees to one
  // unit, on the ellipsoid of `semiMajorAxis` metres and `flattening`; z is the height in metres.
  bool geographic = false;
  double degreesPerUnit = 1.0;
  double semiMajorAxis = 0.0;
  double flattening = 0.0;
  // The name of the first ".prj" entry when it holds no readable coordinate system, or is no
  // regular file (the defaults above then stand); empty when there is none or it was read.
  std::string unreadablePrj;
};

CloudCoordinateSystem ReadCloudCoordinateSystem(const std::string& folder);
