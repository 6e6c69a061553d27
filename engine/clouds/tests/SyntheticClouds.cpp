/*
 * Builds tiled point clouds by sampling a given surface function at random positions, then reads
 * rasters back so their cells can be compared with that same function. The tile paths returned by
 * the writer can be converted to a string array for code that takes one. On the checking side, a
 * grid has to be filled from disk before its deviation is measured, since the measurement uses its
 * size, origin and cells.
 */
#include "SyntheticClouds.h"

#include <gdal.h>
#include <gdal_priv.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "engine/clouds/CCloud.h"

namespace quivane::clouds::testing {

std::vector<std::filesystem::path> WriteTiledCloud(const std::filesystem::path& folder,
                                                   const TiledCloudLayout& layout, const Surface& surface) {
  // One generator runs through all tiles, so a tile's points depend on the seed and on every draw
  // before it; reordering the loops or the x and y draws changes the data.
  std::mt19937 generator(layout.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::filesystem::path> paths;
  // The cast drops any fraction: a 10 by 10 tile at density 0.25 gets 25 points, at 0.255 also 25.
  const int perTile = static_cast<int>(layout.tileWidth * layout.tileHeight * layout.density);
  for (int row = 0; row < layout.rows; ++row) {
    for (int column = 0; column < layout.columns; ++column) {
      auto points = vtkSmartPointer<vtkPoints>::New();
      // vtkPoints stores floats by default, which near 500000 can only step by 1/32.
      points->SetDataTypeToDouble();
      auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
      rgb->SetName("RGB");
      rgb->SetNumberOfComponents(3);
      const double x0 = layout.xmin + column * layout.tileWidth;
      const double y0 = layout.ymin + row * layout.tileHeight;
      for (int i = 0; i < perTile; ++i) {
        const double x = x0 + unit(generator) * layout.tileWidth;
        const double y = y0 + unit(generator) * layout.tileHeight;
        points->InsertNextPoint(x, y, surface(x, y));
        const unsigned char colour[3] = {100, 150, 200};
        rgb->InsertNextTypedTuple(colour);
      }
      auto cloud = vtkSmartPointer<vtkPolyData>::New();
      cloud->SetPoints(points);
      cloud->GetPointData()->AddArray(rgb);
      const auto path =
          folder / (std::to_string(column) + "_" + std::to_string(row) + "." + layout.extension);
      CCloud::WritePolyDataToCloud(cloud, path.c_str(), nullptr);
      paths.push_back(path);
    }
  }
  return paths;
}

CStringArray ToStringArray(const std::vector<std::filesystem::path>& paths) {
  CStringArray array;
  for (const auto& path : paths) array.Add(CString(path.c_str()));
  return array;
}

bool ReadGdalGrid(const std::filesystem::path& path, GdalGrid& grid) {
  GDALAllRegister();
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  if (dataset == nullptr) return false;
  // Takes ownership of the handle, so the dataset is closed on return, after the cells have been
  // read.
  const GDALDatasetUniquePtr closer(GDALDataset::FromHandle(dataset));
  grid.width = GDALGetRasterXSize(dataset);
  grid.height = GDALGetRasterYSize(dataset);
  GDALGetGeoTransform(dataset, grid.geoTransform);
  grid.projection = GDALGetProjectionRef(dataset);
  GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
  int hasNoData = 0;
  grid.noData = GDALGetRasterNoDataValue(band, &hasNoData);
  grid.hasNoData = hasNoData != 0;
  GDALGetBlockSize(band, &grid.blockWidth, &grid.blockHeight);
  grid.overviewWidths.clear();
  for (int i = 0; i < GDALGetOverviewCount(band); ++i) {
    grid.overviewWidths.push_back(GDALGetRasterBandXSize(GDALGetOverview(band, i)));
  }
  // Widening before the multiplication keeps it out of int range: 50000 by 50000 cells is 2.5
  // billion.
  grid.cells.resize(static_cast<size_t>(grid.width) * grid.height);
  const bool read = GDALRasterIO(band, GF_Read, 0, 0, grid.width, grid.height, grid.cells.data(), grid.width,
                                 grid.height, GDT_Float32, 0, 0) == CE_None;
  return read;
}

SurfaceDeviation DeviationFromSurface(const GdalGrid& grid, const Surface& surface) {
  SurfaceDeviation deviation;
  for (int r = 0; r < grid.height; ++r) {
    for (int c = 0; c < grid.width; ++c) {
      const float value = grid.At(c, r);
      if (value == -9999) continue;
      ++deviation.valid;
      // Samples the surface at the cell centre, taking cells as one unit wide with rows running
      // south: with origin (100, 200), cell (0, 0) is tested at (100.5, 199.5).
      const double x = grid.geoTransform[0] + c + 0.5;
      const double y = grid.geoTransform[3] - r - 0.5;
      deviation.worst = std::max(deviation.worst, std::fabs(value - surface(x, y)));
    }
  }
  return deviation;
}

std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, the same as an empty file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quivane::clouds::testing
