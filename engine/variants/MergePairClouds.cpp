// The fusion of the pair clouds of one tile into the tile's cloud.
#include "engine/variants/MergePairClouds.h"

#include <opencv2/core/core_c.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cfloat>
#include <cmath>

#include "engine/clouds/GridTypes.h"
#include "engine/clouds/PolyDataToGrid.h"
#include "engine/common/ImageRows.h"
#include "engine/common/NoDataHeight.h"

using quivane::FloatRow;

namespace {

// Gridding of a pair cloud: passes, and the share of its points each pass keeps.
constexpr int kGridPasses = 8;
constexpr double kKeptShare = 0.25;
// Pair grids that differ by more than this many cells are not fused.
constexpr double kToleranceCells = 5.0;
// Weights of the first and the second grid where two grids agree.
constexpr double kFirstWeight = 0.75;
constexpr double kSecondWeight = 0.25;

bool Valid(float value) { return value != kNoDataHeight; }

float FuseTwo(float a, float b, double tolerance) {
  if (!Valid(a)) return b;
  if (!Valid(b)) return a;
  if (std::fabs(b - a) > tolerance) return kNoDataHeight;
  return static_cast<float>(kFirstWeight * a + kSecondWeight * b);
}

// The mean of the best-agreeing pair of `values`: of the pairs whose values are both valid and
// differ by at most the tolerance, the one with the least difference (the first such pair in
// (i, j) order among equal differences); no height when no pair agrees.
float FuseMany(const float* values, size_t m, double tolerance) {
  float least = 0.0f;
  size_t bestI = m, bestJ = m;
  for (size_t i = 0; i < m; ++i) {
    if (!Valid(values[i])) continue;
    for (size_t j = i + 1; j < m; ++j) {
      const float difference = std::fabs(values[i] - values[j]);
      if (!Valid(values[j]) || !(difference <= tolerance)) continue;
      if (bestI == m || difference < least) least = difference, bestI = i, bestJ = j;
    }
  }
  if (bestI == m) return kNoDataHeight;
  return static_cast<float>((static_cast<double>(values[bestI]) + values[bestJ]) * 0.5);
}

// The grid of one pair cloud over the union bounds.
IplImage* GridPairCloud(vtkPolyData* cloud, double* unionBounds, double cellSize, int parallel) {
  double own[6];
  cloud->GetBounds(own);
  const int kept = static_cast<int>(cloud->GetNumberOfPoints() * kKeptShare);
  double spacing = std::sqrt((own[1] - own[0]) * (own[3] - own[2]) / kept);
  // A cloud of fewer than four points or without extent in plan has no spacing of its own.
  if (!(spacing > 0.0) || !std::isfinite(spacing)) spacing = cellSize;
  const int mode = kGridTriangulationGreedyProjection;
  return parallel
             ? PolyDataToGrid_Parallel(cloud, unionBounds, cellSize, kGridPasses, spacing, nullptr, mode, 0.0,
                                       0.0)
             : PolyDataToGrid(cloud, unionBounds, cellSize, kGridPasses, spacing, nullptr, mode, 0.0, 0.0);
}

}  // namespace

IplImage* FilterCellHeights(std::vector<IplImage*> grids, double tolerance) {
  tolerance = std::fabs(tolerance);
  std::vector<const IplImage*> kept;
  for (const IplImage* grid : grids) {
    if (!grid) continue;
    if (!kept.empty() && (grid->width != kept[0]->width || grid->height != kept[0]->height)) continue;
    kept.push_back(grid);
  }
  if (kept.empty()) return nullptr;
  if (kept.size() == 1) return cvCloneImage(kept[0]);

  const int width = kept[0]->width, height = kept[0]->height;
  IplImage* fused = cvCreateImage(cvSize(width, height), IPL_DEPTH_32F, 1);
  const size_t m = kept.size();
  std::vector<const float*> rows(m);
  std::vector<float> values(m);
  for (int y = 0; y < height; ++y) {
    float* out = FloatRow(fused, y);
    for (size_t i = 0; i < m; ++i) rows[i] = FloatRow(kept[i], y);
    if (m == 2) {
      for (int x = 0; x < width; ++x) out[x] = FuseTwo(rows[0][x], rows[1][x], tolerance);
      continue;
    }
    if (m == 3) {  // the usual three pairs: a count the compiler knows unrolls the pair loops
      for (int x = 0; x < width; ++x) {
        const float three[3] = {rows[0][x], rows[1][x], rows[2][x]};
        out[x] = FuseMany(three, 3, tolerance);
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      for (size_t i = 0; i < m; ++i) values[i] = rows[i][x];
      out[x] = FuseMany(values.data(), m, tolerance);
    }
  }
  return fused;
}

vtkPolyData* ColorPointsFromImage(IplImage* grid, const double* geoTransform, IplImage* colourImage,
                                  fenx::COrientation orientation, const double* offset) {
  if (!grid || !geoTransform) return nullptr;
  const double zero[3] = {0.0, 0.0, 0.0};
  const double* o = offset ? offset : zero;
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  vtkSmartPointer<vtkUnsignedCharArray> colours;
  if (colourImage) {
    colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("RGB");
    colours->SetNumberOfComponents(3);
  }
  const double* gt = geoTransform;
  for (int r = 0; r < grid->height; ++r) {
    const float* row = FloatRow(grid, r);
    for (int c = 0; c < grid->width; ++c) {
      if (!Valid(row[c])) continue;
      // The grid's value is the height at its cell's centre.
      const double x = gt[0] + (c + 0.5) * gt[1], y = gt[3] + (r + 0.5) * gt[5];
      points->InsertNextPoint(x, y, row[c]);
      if (!colours) continue;
      const Wml::Point2<double> pixel =
          orientation.Pt3dToPix(Wml::Point3<double>(x + o[0], y + o[1], row[c] + o[2]));
      unsigned char rgb[3] = {0, 0, 0};
      const double u = std::nearbyint(pixel.X()), v = std::nearbyint(pixel.Y());  // halves to even
      if (pixel.X() >= 0.0 && pixel.X() < colourImage->width && pixel.Y() >= 0.0 &&
          pixel.Y() < colourImage->height && u < colourImage->width && v < colourImage->height) {
        const unsigned char* bgr = reinterpret_cast<const unsigned char*>(
            colourImage->imageData + static_cast<int>(v) * colourImage->widthStep + static_cast<int>(u) * 3);
        rgb[0] = bgr[2], rgb[1] = bgr[1], rgb[2] = bgr[0];
      }
      colours->InsertNextTypedTuple(rgb);
    }
  }
  vtkPolyData* cloud = vtkPolyData::New();
  cloud->SetPoints(points);
  if (colours) cloud->GetPointData()->SetScalars(colours);
  return cloud;
}

vtkPolyData* MergePairClouds(std::vector<vtkPolyData*> pairClouds, double cellSize, IplImage* colourImage,
                             fenx::COrientation orientation, const double* offset, int parallel) {
  std::vector<vtkPolyData*> usable;
  double bounds[4] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
  for (vtkPolyData* cloud : pairClouds) {
    if (!cloud || cloud->GetNumberOfPoints() == 0) continue;
    usable.push_back(cloud);
    double own[6];
    cloud->GetBounds(own);
    bounds[0] = std::min(bounds[0], own[0]);
    bounds[1] = std::max(bounds[1], own[1]);
    bounds[2] = std::min(bounds[2], own[2]);
    bounds[3] = std::max(bounds[3], own[3]);
  }
  if (usable.empty()) return nullptr;
  if (usable.size() == 1) return usable[0];

  std::vector<IplImage*> grids;
  for (vtkPolyData* cloud : usable) grids.push_back(GridPairCloud(cloud, bounds, cellSize, parallel));
  IplImage* fused = FilterCellHeights(grids, kToleranceCells * cellSize);
  for (IplImage*& grid : grids) cvReleaseImage(&grid);

  const double geoTransform[6] = {bounds[0], cellSize, 0.0, bounds[3], 0.0, -cellSize};
  vtkPolyData* merged = ColorPointsFromImage(fused, geoTransform, colourImage, orientation, offset);
  cvReleaseImage(&fused);
  return merged;
}
