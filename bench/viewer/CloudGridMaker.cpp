/*
 * Writes a grid of coloured point clouds, one file per tile, and an Info.ini beside them, with
 * heights taken from a raster or from a computed town. MakeCloudGrid first fills a HeightField,
 * whose bounds fix the tiles and whose height function gives the points and, in Colour, the
 * slopes. For a raster that function reads the vector filled by DsmField through a raw pointer, so
 * the vector must stay alive and keep its size until the last tile is coloured. A failed raster
 * read or cloud write gives an empty list.
 */
#include "bench/viewer/CloudGridMaker.h"

#include <gdal_priv.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "engine/clouds/CCloud.h"

namespace {

// A height grid to sample: the DSM, or the synthetic town.
struct HeightField {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  double zmin = 0, zmax = 1;
  double cell = 1.0;
  std::function<bool(double x, double y, double& z)> height;
};

double Hills(double x, double y) {
  return 120 + 25 * std::sin(x / 310) * std::cos(y / 260) + 8 * std::sin((x + 2 * y) / 97) + 0.02 * x;
}

// Blocks of houses on the hills, 12 x 9 units, every 40 units.
double Town(double x, double y) {
  const double ground = Hills(x, y);
  const double bx = std::fmod(x, 40.0), by = std::fmod(y, 40.0);
  // `block` gives each 40-unit square a number, and squares with a multiple of 3 stay without a
  // house. At x = 55, y = 15 the block is 31 and the place in it (15, 15), so the roof lies 6 + 1
  // * 2 = 8 above the ground.
  const int block = static_cast<int>(x / 40) * 31 + static_cast<int>(y / 40) * 17;
  if (bx > 10 && bx < 22 && by > 12 && by < 21 && block % 3 != 0) return ground + 6 + (block % 5) * 2;
  return ground;
}

HeightField SyntheticField(const CloudGridOptions& options) {
  HeightField field;
  field.xmin = 500000;
  field.ymin = 4100000;
  field.xmax = field.xmin + options.columns * options.tileSize;
  field.ymax = field.ymin + options.rows * options.tileSize;
  field.zmin = 80;
  field.zmax = 180;
  // Mean point distance, also the step for the slopes in Colour: 10 000 points on a tile 100 wide
  // give 1. The lower limit of 1 keeps a count of 0 from dividing by zero.
  field.cell = options.tileSize / std::sqrt(static_cast<double>(std::max(1LL, options.pointsPerTile)));
  const double x0 = field.xmin, y0 = field.ymin;
  field.height = [x0, y0](double x, double y, double& z) {
    z = Town(x - x0, y - y0);
    return true;
  };
  return field;
}

bool DsmField(const std::string& path, HeightField& field, std::vector<float>& heights, int& width,
              int& height) {
  GDALAllRegister();
  std::unique_ptr<GDALDataset> dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset) return false;
  double transform[6];
  if (dataset->GetGeoTransform(transform) != CE_None) return false;
  width = dataset->GetRasterXSize();
  height = dataset->GetRasterYSize();
  GDALRasterBand* band = dataset->GetRasterBand(1);
  heights.resize(static_cast<size_t>(width) * height);
  if (band->RasterIO(GF_Read, 0, 0, width, height, heights.data(), width, height, GDT_Float32, 0, 0) !=
      CE_None) {
    return false;
  }
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  field.cell = transform[1];
  field.xmin = transform[0];
  field.xmax = transform[0] + width * transform[1];
  field.ymax = transform[3];
  // The pixel height transform[5] is negative in a north-up raster, so the last row gives ymin:
  // 5000 + 1000 * -0.5 = 4500. The rotation terms are not read, so the raster has to be north-up.
  field.ymin = transform[3] + height * transform[5];
  field.zmin = 1e300;
  field.zmax = -1e300;
  for (float& z : heights) {
    // The no-data value is narrowed to float because the heights were read as float: a double 0.1
    // would never equal its float copy.
    const bool valid = std::isfinite(z) && z > -9000 && !(hasNoData && z == static_cast<float>(noData));
    if (!valid) {
      z = NAN;
      continue;
    }
    field.zmin = std::min<double>(field.zmin, z);
    field.zmax = std::max<double>(field.zmax, z);
  }
  const double* t = transform;
  const int w = width, h = height;
  const float* grid = heights.data();
  field.height = [t0 = t[0], t1 = t[1], t3 = t[3], t5 = t[5], w, h, grid](double x, double y, double& z) {
    const int column = static_cast<int>((x - t0) / t1), row = static_cast<int>((y - t3) / t5);
    if (column < 0 || row < 0 || column >= w || row >= h) return false;
    z = grid[static_cast<size_t>(row) * w + column];
    return std::isfinite(z);
  };
  return true;
}

// Height colour ramp (green lowlands, brown hills, white tops) shaded by the slope towards the
// north-west, so that roofs and hills read in a top view.
void Colour(const HeightField& field, double x, double y, double z, unsigned char rgb[3]) {
  const double t = std::clamp((z - field.zmin) / std::max(1e-9, field.zmax - field.zmin), 0.0, 1.0);
  const double stops[4][3] = {{60, 120, 60}, {150, 170, 90}, {160, 120, 80}, {235, 235, 230}};
  const double s = t * 3;
  // With t = 0.5, s is 1.5, so i = 1 and f = 0.5, halfway between the second and third stop. The
  // limit of 2 keeps i + 1 inside the table at t = 1, where f becomes 1.
  const int i = std::min(2, static_cast<int>(s));
  const double f = s - i;
  double zx = z, zy = z;
  const double d = field.cell;
  field.height(x + d, y, zx);
  field.height(x, y + d, zy);
  const double nx = -(zx - z) / d, ny = -(zy - z) / d;
  const double shade =
      std::clamp(0.75 + 0.35 * (-nx * 0.7 + ny * 0.7) / std::sqrt(1 + nx * nx + ny * ny), 0.35, 1.15);
  for (int c = 0; c < 3; ++c) {
    rgb[c] = static_cast<unsigned char>(
        std::clamp((stops[i][c] * (1 - f) + stops[i + 1][c] * f) * shade, 0.0, 255.0));
  }
}

}  // namespace

std::vector<std::string> MakeCloudGrid(const std::string& folder, const CloudGridOptions& options) {
  HeightField field;
  std::vector<float> grid;
  int gridWidth = 0, gridHeight = 0;
  CloudGridOptions layout = options;
  if (!options.dsmPath.empty()) {
    if (!DsmField(options.dsmPath, field, grid, gridWidth, gridHeight)) return {};
  } else {
    field = SyntheticField(options);
  }
  std::filesystem::create_directories(folder);
  const double tileW = (field.xmax - field.xmin) / layout.columns,
               tileH = (field.ymax - field.ymin) / layout.rows;
  // One generator with a fixed seed serves the tiles in turn, so the same options give the same
  // points, and a changed loop order would give others.
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::string> written;
  for (int row = 0; row < layout.rows; ++row) {
    for (int column = 0; column < layout.columns; ++column) {
      const double x0 = field.xmin + column * tileW, y0 = field.ymin + row * tileH;
      std::vector<double> xyz;
      if (!options.dsmPath.empty()) {
        // Starting half a cell in hits the cell centres when the tile's corner lies on a cell
        // border, away from edges where rounding could pick the neighbour. The step is the pixel
        // width both ways, so square cells are assumed.
        for (double y = y0 + field.cell / 2; y < y0 + tileH; y += field.cell) {
          for (double x = x0 + field.cell / 2; x < x0 + tileW; x += field.cell) {
            double z;
            if (field.height(x, y, z)) xyz.insert(xyz.end(), {x, y, z});
          }
        }
      } else {
        for (long long i = 0; i < options.pointsPerTile; ++i) {
          const double x = x0 + unit(generator) * tileW, y = y0 + unit(generator) * tileH;
          double z;
          field.height(x, y, z);
          xyz.insert(xyz.end(), {x, y, z});
        }
      }
      // A tile wholly in gaps gets no file, so the list can be shorter than rows times columns.
      if (xyz.empty()) continue;
      double low[3] = {1e300, 1e300, 1e300};
      for (size_t i = 0; i < xyz.size(); ++i) low[i % 3] = std::min(low[i % 3], xyz[i]);
      auto points = vtkSmartPointer<vtkPoints>::New();
      points->SetDataTypeToDouble();
      auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
      rgb->SetName("RGB");
      rgb->SetNumberOfComponents(3);
      const vtkIdType n = static_cast<vtkIdType>(xyz.size() / 3);
      points->SetNumberOfPoints(n);
      rgb->SetNumberOfTuples(n);
      for (vtkIdType i = 0; i < n; ++i) {
        const double* p = &xyz[3 * i];
        // Coordinates are stored from the tile's low corner, and the writer gets `low` with them;
        // Colour needs the full coordinates, which field.height expects.
        points->SetPoint(i, p[0] - low[0], p[1] - low[1], p[2] - low[2]);
        Colour(field, p[0], p[1], p[2], rgb->GetPointer(3 * i));
      }
      auto cloud = vtkSmartPointer<vtkPolyData>::New();
      cloud->SetPoints(points);
      cloud->GetPointData()->AddArray(rgb);
      char name[64];
      std::snprintf(name, sizeof name, "%d_%d.cld", column, row);
      const std::string path = (std::filesystem::path(folder) / name).string();
      // Files of earlier tiles stay on disk after a failure, and Info.ini is not written.
      if (!CCloud::WritePolyDataToCloud(cloud, path.c_str(), low)) return {};
      written.push_back(path);
    }
  }
  std::ofstream info(std::filesystem::path(folder) / "Info.ini");
  info << "[Info]\nName=" << options.name
       << "\nArea=" << (field.xmax - field.xmin) * (field.ymax - field.ymin) / 1e6 << "\nStep=" << field.cell
       << "\n";
  return written;
}
