// Writers of the synthetic scene's files, with fixed creation options so that one input always
// gives the same bytes (no timestamps, no side files, fixed tiling and compression).
//
// All writers return false, with nothing half-written left under the final name, when the file
// cannot be created. Images are cv::Mat in R, G, B channel order.
#pragma once

#include <Eigen/Core>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace quivane::testing {

// Georeferencing of a raster: north-up geotransform (GDAL's: x0, cell, 0, y0, 0, -cell with
// (x0, y0) the outer corner of the first cell) and the system as WKT.
struct SyntheticGeoreference {
  double geoTransform[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  std::string wkt;
};

// A tiled, LZW-compressed TIFF of an 8-bit or 16-bit unsigned image of 1 or 3 channels, or of a
// Float32 or Int16 grid of 1 channel. `geo` (may be null) adds the geotransform and system;
// `noData` (may be null) the band's no-data value; `rpc` (may be null) the "RPC" metadata
// domain, written into the GeoTIFF RPC tag.
bool WriteTiff(const std::filesystem::path& path, const cv::Mat& image, const SyntheticGeoreference* geo,
               const double* noData, char** rpc);

// A baseline JPEG of an 8-bit RGB image at the given quality (1-100).
bool WriteJpeg(const std::filesystem::path& path, const cv::Mat& rgb, int quality);

// An ESRI shapefile (.shp, .shx, .dbf, .prj) holding one polygon feature with the field "NAME".
// The ring is closed by the writer; vertices are in the system of `wkt`.
bool WritePolygonShapefile(const std::filesystem::path& path, const std::vector<Eigen::Vector2d>& ring,
                           const std::string& name, const std::string& wkt);

// A text file with the given content, written under a temporary name and renamed when complete.
bool WriteTextFile(const std::filesystem::path& path, const std::string& content);

// The WKT of an EPSG system, empty when unknown.
std::string EpsgWkt(int epsg);

}  // namespace quivane::testing
