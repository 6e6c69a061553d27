// Rasters of the main job.
#include "examples/SampleRasters.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>

namespace {
// Compared exactly, which works because a float holds -9999 without rounding.
constexpr float kNoData = -9999.0f;
}

double SampleRaster::Nearest(double x, double y) const {
  // Rotation terms are ignored. With origin (100, 200) and 1 m cells, (102.7, 198.4) gives u =
  // 2.7, v = 1.6: column 2, row 1.
  const double u = (x - geoTransform[0]) / geoTransform[1], v = (y - geoTransform[3]) / geoTransform[5];
  // Tested before the casts, which would turn -0.5 into column 0; written as a negation so that
  // NaN coordinates fail too.
  if (!(u >= 0 && v >= 0 && u < width && v < height)) return std::nan("");
  const float value = At(static_cast<int>(u), static_cast<int>(v));
  return value == kNoData ? std::nan("") : value;
}

double SampleRaster::Bilinear(double x, double y) const {
  // The half-cell shift puts whole numbers at cell centres: 2.7 cells from the edge becomes u =
  // 2.2, so column 2 weighs 0.8 and column 3 weighs 0.2.
  const double u = (x - geoTransform[0]) / geoTransform[1] - 0.5,
               v = (y - geoTransform[3]) / geoTransform[5] - 0.5;
  const int c = static_cast<int>(std::floor(u)), r = static_cast<int>(std::floor(v));
  // All four neighbours must exist, so points within the outer half cell of the raster give NaN.
  if (c < 0 || r < 0 || c + 1 >= width || r + 1 >= height) return std::nan("");
  const double a = u - c, b = v - r;
  const float corners[4] = {At(c, r), At(c + 1, r), At(c, r + 1), At(c + 1, r + 1)};
  for (float corner : corners)
    if (corner == kNoData) return std::nan("");
  return (1 - b) * ((1 - a) * corners[0] + a * corners[1]) + b * ((1 - a) * corners[2] + a * corners[3]);
}

bool ReadSampleRaster(const std::filesystem::path& path, SampleRaster& raster, int band) {
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset || band < 1 || band > dataset->GetRasterCount()) return false;
  raster.width = dataset->GetRasterXSize();
  raster.height = dataset->GetRasterYSize();
  raster.cells.resize(static_cast<size_t>(raster.width) * raster.height);
  // A file without a geotransform fails here, after the raster's size has already been changed.
  return dataset->GetGeoTransform(raster.geoTransform) == CE_None &&
         dataset->GetRasterBand(band)->RasterIO(GF_Read, 0, 0, raster.width, raster.height,
                                                raster.cells.data(), raster.width, raster.height, GDT_Float32,
                                                0, 0) == CE_None;
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: {1, 2,
// 3, 4} gives 3.
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// Errors -0.5, 1 and 3 give rmse 1.85, within1m 2/3 and medianAbsolute 1.
ErrorFigures SummariseErrors(const std::vector<double>& errors) {
  ErrorFigures figures;
  figures.count = static_cast<long long>(errors.size());
  if (errors.empty()) return figures;
  double squares = 0.0;
  std::vector<double> absolute;
  absolute.reserve(errors.size());
  for (double e : errors) {
    squares += e * e;
    absolute.push_back(std::fabs(e));
  }
  figures.rmse = std::sqrt(squares / errors.size());
  figures.within1m = static_cast<double>(
                         std::count_if(absolute.begin(), absolute.end(), [](double e) { return e <= 1.0; })) /
                     absolute.size();
  // Comes last because it gives the absolute values away.
  figures.medianAbsolute = Median(std::move(absolute));
  return figures;
}
