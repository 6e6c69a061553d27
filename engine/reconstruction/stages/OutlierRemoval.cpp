// Removal of isolated points from the 3-D point cloud of one stereo pair.
#include "engine/reconstruction/stages/OutlierRemoval.h"

#include <pcl/filters/statistical_outlier_removal.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/stages/CPointGridIndex.h"
#include "engine/reconstruction/stages/CloudSubset.h"
#include "engine/reconstruction/stages/PclPointCloud.h"

namespace {

// Share of the disc's cells that must hold a neighbour for the automatic minimum.
constexpr double kAutomaticDensity = 0.35;
// Neighbour radius of the percentile removal, in cells.
constexpr double kPercentileRadiusCells = 10.0;
// Smallest cloud the percentile and statistical filters work on.
constexpr vtkIdType kMinStatisticalPoints = 5;
// Neighbours of the statistical filter.
constexpr int kStatisticalNeighbours = 50;

// The null test comes first, so the filters can pass their argument unchecked; a cloud without a
// points object counts as empty.
bool HasPoints(vtkPolyData* cloud) { return cloud && cloud->GetPoints() && cloud->GetNumberOfPoints() > 0; }

}  // namespace

vtkPolyData* CleanOutliers(vtkPolyData* cloud, double cellSize, int cleanRadius, int minNeighbours,
                           int withVertices) {
  if (!HasPoints(cloud)) return nullptr;
  const double radius = cleanRadius * cellSize;
  int64_t minimum = minNeighbours;
  if (minNeighbours < 1) {
    // A cell size of 0 leaves no disc to fill: every point counts itself and stays.
    const double automatic =
        cellSize > 0.0 ? radius * radius * M_PI / (cellSize * cellSize) * kAutomaticDensity : 1.0;
    // The cell size cancels out, so only the clean radius matters: 16 gives 256 x pi x 0.35 =
    // 281.49, cut to 281. The cap keeps the value inside the 64-bit range, beyond which the cast
    // would be undefined.
    minimum = static_cast<int64_t>(std::min(automatic, 4.0e18));
  }

  const CPointGridIndex index(cloud->GetPoints(), radius);
  std::vector<vtkIdType> kept;
  // The signed index lets the loop end at -1. A clean radius of 0 makes the automatic minimum 0,
  // which every count meets, while the limit handed to the index is still at least 1.
  for (vtkIdType i = cloud->GetNumberOfPoints() - 1; i >= 0; --i)
    if (index.CountWithin(i, std::max<int64_t>(minimum, 1)) >= minimum) kept.push_back(i);
  if (kept.empty()) return nullptr;
  return MakeCloudSubset(cloud, kept, withVertices);
}

// Values of outlierMinPoints below 1, negative ones included, all select the automatic minimum
// here.
vtkPolyData* CleanOutliers(vtkPolyData* cloud, double cellSize, const Reconstruction_Parameters& params,
                           int withVertices) {
  return CleanOutliers(cloud, cellSize, params.outlierRadius, params.outlierMinPoints, withVertices);
}

vtkPolyData* StatisticalOutlierRemoval_Perc(vtkPolyData* cloud, double cellSize, double percentage,
                                            int withVertices) {
  // Written as a negated comparison so that a NaN cell size is rejected too.
  if (!HasPoints(cloud) || !(cellSize > 0.0)) return nullptr;
  if (percentage <= 0.0) percentage = 1.0;
  const vtkIdType count = cloud->GetNumberOfPoints();
  if (count < kMinStatisticalPoints) return nullptr;

  const CPointGridIndex index(cloud->GetPoints(), kPercentileRadiusCells * cellSize);
  std::vector<PointNeighbourCount> counts(static_cast<size_t>(count));
  // The counts are ranked against each other, not held against a minimum, so the limit is set out
  // of reach.
  for (vtkIdType i = 0; i < count; ++i)
    counts[static_cast<size_t>(i)] = {i, index.CountWithin(i, std::numeric_limits<int64_t>::max())};
  // Ties are settled by id, so the order is fully determined although std::sort is not stable.
  std::sort(counts.begin(), counts.end(), [](const PointNeighbourCount& a, const PointNeighbourCount& b) {
    return ComparePointNeighbourCount(&a, &b) < 0;
  });

  const double dropped = std::floor(static_cast<double>(count) * percentage / 100.0);
  // Tested before the subtraction, so at least one point is kept below; 100 percent or more ends
  // here. With 1000 points, 2 percent drops 20; with 49 points it comes to 0.98 and drops none.
  if (dropped >= static_cast<double>(count)) return nullptr;
  const size_t keep = static_cast<size_t>(count - static_cast<vtkIdType>(dropped));
  std::vector<vtkIdType> kept(keep);
  for (size_t k = 0; k < keep; ++k) kept[k] = counts[k].id;
  return MakeCloudSubset(cloud, kept, withVertices);
}

vtkPolyData* StatisticalOutlierRemoval(vtkPolyData* cloud, double multiplier, int withVertices) {
  if (!HasPoints(cloud)) return nullptr;
  if (multiplier <= 0.0) multiplier = 1.0;
  if (cloud->GetNumberOfPoints() < kMinStatisticalPoints) return nullptr;

  pcl::PointCloud<pcl::PointXYZRGB>::Ptr points = ToPclCloud(cloud);
  pcl::PointCloud<pcl::PointXYZRGB> kept;
  try {
    pcl::StatisticalOutlierRemoval<pcl::PointXYZRGB> filter;
    filter.setInputCloud(points);
    filter.setMeanK(kStatisticalNeighbours);
    filter.setStddevMulThresh(multiplier);
    filter.filter(kept);
  } catch (...) {
    return nullptr;  // PCL reports failures by exception; nothing may leave the library
  }
  if (kept.empty()) return nullptr;
  // The PCL point type has colour fields whether or not the input had colours, so the input itself
  // decides if an "RGB" array is written.
  return FromPclCloud(kept, FindRgbArray(cloud) != nullptr, withVertices);
}

int ComparePointNeighbourCount(const void* first, const void* second) {
  const auto* a = static_cast<const PointNeighbourCount*>(first);
  const auto* b = static_cast<const PointNeighbourCount*>(second);
  // Comparing instead of subtracting avoids overflow and narrowing of the 64-bit values to int. A
  // count of 12 sorts before a count of 9, whatever the ids.
  if (a->count != b->count) return a->count > b->count ? -1 : 1;
  if (a->id != b->id) return a->id < b->id ? -1 : 1;
  return 0;
}
