// Rasterisation of a triangulated point cloud into a height grid over a tile.
#pragma once

#include <opencv2/core/types_c.h>

class vtkPolyData;

// Makes a north-up height grid of the triangles (polygon cells of exactly three points; other cells
// are ignored) of `cloud`:
//   - size (xmax - xmin) / cellSize x (ymax - ymin) / cellSize cells, truncated; bounds = {xmin,
//     xmax, ymin, ymax} in the cloud's coordinates. Cell (column, row) has its centre at
//     (xmin + (column + 0.5) cellSize, ymax - (row + 0.5) cellSize): the grid's GDAL geotransform is
//     (xmin, cellSize, 0, ymax, 0, -cellSize).
//   - a cell whose centre lies within a triangle's plan bounding box and inside the triangle
//     enlarged by two cells around its centroid takes the height of the triangle's plane there (so
//     the small gaps between neighbouring triangles close); a later triangle overwrites an earlier
//     one. Triangles without plan area are skipped. The outermost ring of cells is never written.
//   - cells without a height hold -9999.
// Returns a new single-channel 32-bit float image that the caller releases (cvReleaseImage), or
// null when the cloud or bounds are null or the grid would have no column or no row.
//
// Thread safety: keeps no state; threads may rasterise their own clouds concurrently. On the
// user-interface thread it dispatches messages between triangles (GRV_PumpMessages).
IplImage* PolyDataToDEM(vtkPolyData* cloud, double cellSize, const double* bounds);
