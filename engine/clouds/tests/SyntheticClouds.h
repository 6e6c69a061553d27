// Small synthetic cloud files for the grid builders' tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/CStringArray.h"

namespace quivane::clouds::testing {

using Surface = std::function<double(double x, double y)>;

struct TiledCloudLayout {
  double xmin = 5000, ymin = 20000;  // lower-left corner of the whole cloud
  double tileWidth = 370, tileHeight = 50;
  int columns = 3, rows = 3;
  double density = 0.05;  // points per square unit
  unsigned seed = 11;
  std::string extension = "cloud";
};

// Writes columns x rows cloud files "<column>_<row>.<extension>" into `folder`, random points
// (seeded) over each tile with z = surface(x, y), and returns their paths in row-major order.
std::vector<std::filesystem::path> WriteTiledCloud(const std::filesystem::path& folder,
                                                   const TiledCloudLayout& layout, const Surface& surface);

CStringArray ToStringArray(const std::vector<std::filesystem::path>& paths);

// A plain single-band float raster read through GDAL.
struct GdalGrid {
  int width = 0, height = 0;
  double geoTransform[6] = {};
  double noData = 0;
  bool hasNoData = false;
  int blockWidth = 0, blockHeight = 0;
  std::vector<int> overviewWidths;
  std::string projection;
  std::vector<float> cells;

  float At(int column, int row) const { return cells[static_cast<size_t>(row) * width + column]; }
};
bool ReadGdalGrid(const std::filesystem::path& path, GdalGrid& grid);

// How the heights of a grid of unit cells, north up, follow a surface: the cells that hold a height
// (not -9999), and the largest difference of those heights from the surface at the cells' centres.
struct SurfaceDeviation {
  int valid = 0;
  double worst = 0;
};
SurfaceDeviation DeviationFromSurface(const GdalGrid& grid, const Surface& surface);

std::vector<unsigned char> ReadBytes(const std::filesystem::path& path);

}  // namespace quivane::clouds::testing
