// The fusion of a tile's pair grids into one height grid.
#include "engine/variants/GridFusion.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/common/ImageRows.h"
#include "engine/common/NoDataHeight.h"

namespace {

// Needs at least one value, as an empty list would give 0/0; both calls below make sure of that.
double Mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

}  // namespace

// Drops outliers pass by pass until the rest agree, using up the caller's list. With tolerance
// 0.5, the values 10, 10.2 and 13 have mean 11.07 and s 0.79, so 13 falls outside 2s; the
// remaining pair differs by 0.2 and gives 10.1.
bool FuseCellValues(std::vector<double>& values, double tolerance, double& height) {
  for (;;) {
    const size_t n = values.size();
    if (n == 0) return false;
    if (n == 1) {
      height = values[0];
      return height != kNoDataHeight;
    }
    if (n == 2) {
      if (std::fabs(values[0] - values[1]) > tolerance) return false;
      height = (values[0] + values[1]) / 2.0;
      return height != kNoDataHeight;
    }
    const double m = Mean(values);
    double squares = 0.0;
    for (double v : values) squares += (v - m) * (v - m);
    // The root is divided by n, not by the root of n, so the band tightens as values are added.
    // Three values at 0 and three at 2 give s 0.41 and leave none close, and the next pass then
    // returns false.
    const double s = std::sqrt(squares) / static_cast<double>(n);
    std::vector<double> close;
    for (double v : values)
      if (std::fabs(v - m) <= 2.0 * s) close.push_back(v);
    if (s <= tolerance && !close.empty()) {
      height = Mean(close);
      return height != kNoDataHeight;
    }
    // Another pass only while it narrows the values down; one that keeps all would repeat itself.
    if (close.size() == n) return false;
    values.swap(close);
  }
}

FusedGrid FuseTileGrids(const std::vector<IplImage*>& grids, double tolerance) {
  FusedGrid fused;
  fused.zmin = DBL_MAX;
  fused.zmax = -DBL_MAX;
  std::vector<const IplImage*> usable;
  for (const IplImage* grid : grids) {
    if (!grid || grid->depth != IPL_DEPTH_32F || grid->nChannels != 1) continue;
    // The first usable grid sets the size; a grid that differs cannot be read cell by cell with
    // it.
    if (!usable.empty() && (grid->width != usable[0]->width || grid->height != usable[0]->height)) continue;
    usable.push_back(grid);
  }
  if (usable.empty()) return fused;
  const int width = usable[0]->width, height = usable[0]->height;
  fused.grid = cvCreateImage(cvSize(width, height), IPL_DEPTH_32F, 1);
  // Cells skipped below keep this marker.
  cvSet(fused.grid, cvScalar(kNoDataHeight));

  std::vector<double> values;
  values.reserve(usable.size());
  for (int row = 0; row < height; ++row) {
    float* out = quivane::FloatRow(fused.grid, row);
    for (int column = 0; column < width; ++column) {
      values.clear();
      for (const IplImage* grid : usable) {
        const float v = quivane::FloatRow(grid, row)[column];
        if (v != kNoDataHeight) values.push_back(v);
      }
      double value = 0.0;
      // On false the cell counts neither in the range nor in cells; if no cell fuses, zmin stays
      // above zmax.
      if (!FuseCellValues(values, tolerance, value)) continue;
      out[column] = static_cast<float>(value);
      fused.zmin = std::min(fused.zmin, value);
      fused.zmax = std::max(fused.zmax, value);
      ++fused.cells;
    }
  }
  return fused;
}
