// Removal of isolated points from the 3-D point cloud of one stereo pair, before it is triangulated.
//
// Three filters, each a pure function of its arguments:
//   - CleanOutliers: keeps a point when enough points lie within a radius given in grid cells;
//   - StatisticalOutlierRemoval_Perc: drops a share of the points, those with the fewest
//     neighbours within ten grid cells;
//   - StatisticalOutlierRemoval: PCL's statistical filter on the mean distance to the 50 nearest
//     neighbours.
//
// Coordinates are in ground units, usually relative to a tile's local origin (the outputs hold
// single-precision coordinates, so callers keep the numbers small). Distances are 3-D.
//
// Every filter returns a new vtkPolyData with one reference that the caller releases with
// Delete(), or null when nothing remains; the input is never changed or released. The output holds
// the kept points and, when the input has a point-data array named "RGB" of at least three
// components, an unsigned-char "RGB" array of three components (each value converted to an integer
// and cut to its low byte) made the active scalars. With `withVertices` non-zero it has one vertex
// cell per point (cell i holds point i), otherwise no cells. Nothing else of the input is kept.
//
// Thread safety: no shared state; threads may filter their own clouds concurrently.
#pragma once

#include <cstdint>

struct Reconstruction_Parameters;
class vtkPolyData;

// Radius-neighbour removal. radius = cleanRadius x cellSize; a point stays when at least
// `minNeighbours` points (itself included) lie within that radius of it. minNeighbours below 1
// selects (radius^2 x pi / cellSize^2) x 0.35, truncated (281 for a clean radius of 16). Points are
// visited from the last to the first, so the output holds the kept points in reverse input order.
// Null for a null cloud or when no point stays.
vtkPolyData* CleanOutliers(vtkPolyData* cloud, double cellSize, int cleanRadius, int minNeighbours,
                           int withVertices);

// As above with the parameters' outlierRadius and outlierMinPoints.
vtkPolyData* CleanOutliers(vtkPolyData* cloud, double cellSize, const Reconstruction_Parameters& params,
                           int withVertices);

// Percentile removal: counts for every point the points within 10 x cellSize (itself included),
// orders the points by that count, most first, and drops the last n x percentage / 100 (truncated;
// a percentage of 0 or less means 1 %). The output holds the kept points in that order. Null for a
// null cloud, a cell size of 0 or less, fewer than 5 points, or when every point would be dropped.
vtkPolyData* StatisticalOutlierRemoval_Perc(vtkPolyData* cloud, double cellSize, double percentage,
                                            int withVertices);

// Statistical removal (PCL): a point stays when its mean distance to its 50 nearest neighbours is
// at most the mean of those distances over the cloud plus `multiplier` standard deviations (0 or
// less means 1.0). Kept points stay in input order (coordinates pass through 32-bit floats). Null
// for a null cloud, fewer than 5 points, or when no point stays.
vtkPolyData* StatisticalOutlierRemoval(vtkPolyData* cloud, double multiplier, int withVertices);

// A (point id, neighbour count) pair of the percentile removal.
struct PointNeighbourCount {
  int64_t id;
  int64_t count;
};

// qsort comparator of PointNeighbourCount records: larger counts first, equal counts by ascending
// id (a strict weak ordering; 0 only for equal records).
int ComparePointNeighbourCount(const void* first, const void* second);
