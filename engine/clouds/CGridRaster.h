// The single-band 32-bit float GeoTIFF that a tiled grid builder writes block by block.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/CStatus.h"

typedef void* GDALDatasetH;
typedef void* GDALRasterBandH;

namespace quivane::clouds {

// Geometry of the output raster: width x height cells, north up, geotransform
// {left, cell, 0, top, 0, -cell}, in the units of the inputs' coordinates.
struct GridRasterGeometry {
  int width = 0;
  int height = 0;
  double geoTransform[6] = {};
};

// Owns the open output dataset and closes it on destruction. GDAL errors are reported through
// return values, a failure with its reason and GDAL's message; nothing throws. Not thread-safe: one
// builder, one thread.
class CGridRaster {
 public:
  CGridRaster() = default;
  ~CGridRaster() { static_cast<void>(Close()); }  // a caller that cares closes first
  CGridRaster(const CGridRaster&) = delete;
  CGridRaster& operator=(const CGridRaster&) = delete;

  // Creates the GeoTIFF (TILED=YES, 128 x 128 blocks, BIGTIFF=IF_NEEDED; one Float32 band, no-data
  // -9999, the geometry's geotransform, the projection when `projectionWkt` is not empty) and
  // fills it with -9999, either by the band's fill or, with `fillByWindows`, by windows of at most
  // 1024 x 1024 cells, then closes and reopens it, so that every block has its place in the file.
  // Failed when any of this fails (the file is then removed).
  CStatus Create(const std::filesystem::path& path, const GridRasterGeometry& geometry, bool fillByWindows,
                 const std::string& projectionWkt = std::string());

  // Opens an existing output for update when it is exactly what this run would create: a regular
  // file (not a link) that the GeoTIFF driver reads, of the same size, with one Float32 band, the
  // same geotransform and projection; nothing beside it is consulted. False otherwise (closed),
  // and `mismatch`, when given, says why.
  bool OpenMatching(const std::filesystem::path& path, const GridRasterGeometry& geometry,
                    const std::string& projectionWkt = std::string(), std::string* mismatch = nullptr);

  // Closes and reopens the output for update, as OpenMatching opens it; failed when the close
  // fails or it cannot be reopened.
  CStatus Reopen();
  // Closes the output, writing what GDAL still caches; failed when that write fails (a full disk).
  CStatus Close();
  bool IsOpen() const { return m_dataset != nullptr; }

  // Window of `columns` x `rows` cells at (column, row), rows packed.
  CStatus ReadWindow(int column, int row, int columns, int rows, float* cells);
  CStatus WriteWindow(int column, int row, int columns, int rows, const float* cells);
  // Writes the cached blocks to the file, so that what was written survives a crash.
  CStatus Flush();

  int OverviewCount() const;
  // NEAREST overviews of every band at the given levels.
  CStatus BuildOverviews(const std::vector<int>& levels);

 private:
  CStatus SetGeoreference(const GridRasterGeometry& geometry, const std::string& projectionWkt);
  CStatus Fill();
  CStatus FillByWindows(const GridRasterGeometry& geometry);

  std::filesystem::path m_path;
  GDALDatasetH m_dataset = nullptr;
  GDALRasterBandH m_band = nullptr;
};

// Overview levels 2, 4, ..., 2^V of a raster, V being the number of halvings of its longer side
// (integer division) whose result is still above 512.
std::vector<int> GridOverviewLevels(int width, int height);

}  // namespace quivane::clouds
