// The stages of the gridders: thinning, triangulation, rasterisation of triangles and fusion.
#pragma once

#include <opencv2/core/types_c.h>

#include <cstdint>
#include <vector>

class vtkPolyData;

namespace quivane::clouds {

// Geometry of a grid over (xmin, xmax, ymin, ymax): column 0 at xmin, row 0 at ymax.
struct GridGeometry {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  double cellSize = 0;
  int columns = 0;
  int rows = 0;

  std::size_t CellCount() const { return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows); }
};

// What one pass needs, shared read-only by all passes of a call.
struct GridPassInput {
  const double* xyz = nullptr;  // the cloud's coordinates, 3 per point
  std::int64_t pointCount = 0;
  std::int64_t thinningLimit = 0;  // M: the most points a pass keeps
  int mode = 0;
  double tuning1 = 0;
  double tuning2 = 0;
  GridGeometry grid;
};

// Checks the gridders' arguments and fills the shared input (coordinates copied from the cloud).
// False for every argument the gridders refuse (see PolyDataToGrid).
bool PrepareGridPasses(vtkPolyData* cloud, const double* bounds, double cellSize, int passCount,
                       double thinningSpacing, int mode, double tuning1, double tuning2,
                       std::vector<double>& coordinates, GridPassInput& input);

// Point indices kept by pass `passIndex`: random jumps of 1 + trunc(u * cap) through the points,
// u uniform in [0, 1) from a generator seeded by the pass index alone, cap = 2 n / M - 1 when
// n / 2 > M, else 3 (about every second point), stopping after M points.
std::vector<std::int64_t> ThinningSample(std::int64_t pointCount, std::int64_t limit, int passIndex);

// Triangles (9 doubles each: x, y, z of three corners) of the kept points by the input's mode.
// Throws only what its libraries throw (bad_alloc).
std::vector<double> TriangulateSample(const GridPassInput& input, const std::vector<std::int64_t>& sample);
// The triangles (9 doubles each) among the mesh's polygons, in cell order; none without points.
std::vector<double> TriangleCorners(vtkPolyData* mesh);
std::vector<double> TriangulateVtkDelaunay(vtkPolyData* sample, double tuning1, double tuning2);
std::vector<double> TriangulateGreedyProjection(vtkPolyData* sample, double searchRadius);

// Writes the plane height of one triangle into the cells of `grid` (kNoDataHeight elsewhere) whose
// centres lie in the triangle enlarged by two cells about its centroid and inside its rounded
// bounding box; only inner cells are written. Degenerate and vertical triangles write nothing.
void RasteriseTriangle(const double corners[9], const GridGeometry& geometry, float* grid);

// Runs pass `passIndex` into `grid` (CellCount() floats, overwritten).
void RunGridPass(const GridPassInput& input, int passIndex, float* grid);

// Fuses the pass grids cell by cell: mean of the values within 2 sigma of their mean, on up to
// `threads` threads (the result does not depend on their number). Pumps the calling thread's
// messages every 10 of its rows. Returns a new image, or null when out of memory.
IplImage* FusePassGrids(const std::vector<std::vector<float>>& passes, const GridGeometry& geometry,
                        int threads);

// Crossing-number test: 1 when (x, y) lies inside the polygon of n vertices (xs[i], ys[i]), else 0.
// Points on a lower or left edge count as inside, on an upper or right edge as outside.
int PointInPolygonXY(int n, const double* xs, const double* ys, double x, double y);

}  // namespace quivane::clouds
