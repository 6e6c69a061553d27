// Height grids from point clouds by repeated thinning, triangulation and robust fusion.
#pragma once

#include <opencv2/core/types_c.h>

class vtkPolyData;

// Triangulation modes of the gridders.
enum GridTriangulationMode {
  kGridTriangulationVtkDelaunay = 0,       // vtkDelaunay2D with its bounding triangulation
  kGridTriangulationGreedyProjection = 1,  // normals and greedy projection triangulation (PCL)
  kGridTriangulationDelaunay2D = 2,        // DLV_Delaunay2D (exact 2-D Delaunay)
};

extern "C" {

// Grids the points of `cloud` over `bounds` (xmin, xmax, ymin, ymax, in the cloud's coordinates)
// with cells of `cellSize`: (int)((xmax - xmin) / cellSize) columns from xmin eastward and
// (int)((ymax - ymin) / cellSize) rows from ymax southward; the centre of cell (c, r) is
// (xmin + (c + 0.5) cellSize, ymax - (r + 0.5) cellSize).
//
// Each of `passCount` passes keeps a random subset of at most
// M = (xmax - xmin) / thinningSpacing * (ymax - ymin) / thinningSpacing points (about every second
// point when M is larger), triangulates it by `mode` and writes, into every inner cell (not the
// outermost row or column) whose centre lies within two cells of a triangle and inside its
// bounding box, the height of the triangle's plane there; degenerate and vertical triangles write
// nothing. The subset of pass i depends on i alone, so a result never depends on threads or on
// earlier calls. The passes are fused cell by cell into the mean of the values within two standard
// deviations of their mean. Cells without a value hold kNoDataHeight (-9999).
//
// tuning1/tuning2: mode 0, the Delaunay alpha (a positive tuning2 prevails over a positive
// tuning1); mode 1, tuning1 > 0 is the search radius of the greedy projection (else 25 cells);
// otherwise unused. Any other mode gives a grid of -9999. `reserved` is not read.
//
// Returns a new 32-bit float single-channel image that the caller releases with cvReleaseImage, or
// null when the cloud is null or has fewer points than passCount, passCount < 1, the grid would
// have no cell or more than INT_MAX in a row or column, cellSize or thinningSpacing is not positive,
// or M exceeds INT_MAX. Does not change the cloud. Runs on the calling thread and pumps its messages
// (GRV_PumpMessages).
IplImage* PolyDataToGrid(vtkPolyData* cloud, double* bounds, double cellSize, int passCount,
                         double thinningSpacing, void* reserved, int mode, double tuning1, double tuning2);

// The same grid as PolyDataToGrid, bit for bit, with the passes run on an OpenMP team of
// min(omp_get_max_threads(), 8) threads and the fusion on the calling thread. The passes take no
// lock; the cloud is only read. Messages are pumped on the calling thread only.
IplImage* PolyDataToGrid_Parallel(vtkPolyData* cloud, double* bounds, double cellSize, int passCount,
                                  double thinningSpacing, void* reserved, int mode, double tuning1,
                                  double tuning2);

}  // extern "C"
