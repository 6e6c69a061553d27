// Overviews of product rasters.
#include "app/products/rasters/RasterOverviews.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>

std::vector<int> OverviewFactors(int width, int height) {
  std::vector<int> factors;
  for (int side = std::max(width, height) / 2, factor = 2; side > 512; side /= 2, factor *= 2)
    factors.push_back(factor);
  return factors;
}

bool BuildNearestOverviews(GDALDataset* dataset, GDALProgressFunc progress, void* progressArg) {
  if (!dataset) return false;
  std::vector<int> factors = OverviewFactors(dataset->GetRasterXSize(), dataset->GetRasterYSize());
  if (factors.empty()) return true;
  // GDAL 3.6 reports a failed write of overview blocks (a full disk) only through its error state.
  CPLErrorReset();
  const bool built =
      dataset->BuildOverviews("NEAREST", static_cast<int>(factors.size()), factors.data(), 0, nullptr,
                              progress ? progress : GDALDummyProgress, progressArg) == CE_None;
  return built && CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}
