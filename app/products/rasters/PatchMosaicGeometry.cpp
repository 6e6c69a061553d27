// The geometry of the overview mosaic.
#include "app/products/rasters/PatchMosaicGeometry.h"

#include <vtkCellLocator.h>

#include <cmath>

// Turns the mosaic's extent into a block-aligned raster size, finds ground heights by casting a
// vertical segment at the mesh, and estimates a pixel size from camera data.
void MosaicRasterSize(double xmin, double xmax, double ymin, double ymax, double g, int& width, int& height) {
  const double w = std::trunc((xmax - xmin) / g), h = std::trunc((ymax - ymin) / g);
  // An extent of 1000 at g = 0.3 gives 3333, then 52 whole blocks, so 3328. Below 2e9 the cast
  // fits an int; a NaN fails both comparisons and gives 0.
  width = w > 0 && w < 2e9 ? static_cast<int>(w) / kMosaicBlock * kMosaicBlock : 0;
  height = h > 0 && h < 2e9 ? static_cast<int>(h) / kMosaicBlock * kMosaicBlock : 0;
}

bool GroundHeightAt(const PatchMosaicGeometry& geometry, double x, double y, double& z) {
  double top[3] = {x, y, geometry.zmax + 100.0}, bottom[3] = {x, y, geometry.zmin - 100.0};
  double t = 0.0, hit[3], parametric[3];
  int subId = 0;
  if (!geometry.ground || !geometry.ground->IntersectWithLine(top, bottom, 0.001, t, hit, parametric, subId))
    return false;
  z = hit[2];
  return true;
}

double EstimatedMosaicPixelSize(const std::vector<double>& pixelSizes,
                                const std::vector<double>& focalLengths, double meanCentreHeight,
                                double meanGroundHeight) {
  std::vector<double> values;
  for (std::size_t i = 0; i < pixelSizes.size() && i < focalLengths.size(); ++i)
    values.push_back(pixelSizes[i] / focalLengths[i] * (meanCentreHeight - meanGroundHeight));
  // Three values give the second, four the third.
  return values.empty() ? 0.0 : values[values.size() / 2];
}
