// The fusion of the pair clouds of one tile into the tile's cloud (the cloud pipeline with merged
// pair clouds): every pair cloud is gridded over a common raster, the grids are fused cell by cell
// with an agreement test between pairs, and the fused grid becomes points again, coloured from one
// oriented image.
//
// Frames: pair clouds, grids and the merged cloud are relative to the tile offset (three doubles:
// ground = relative + offset). Grids are 32-bit float, one channel, north-up: column 0 at the west
// edge, row 0 at the north edge, -9999 where a cell has no height, with a geotransform in GDAL's
// order (west edge, cell, 0, north edge, 0, -cell). A grid value stands for the height at its
// cell's centre (PolyDataToGrid), and the merged points are placed there.
//
// None of the functions keeps state, logs, reports progress or takes a lock: threads may call them
// at once on their own data.
#pragma once

#include <opencv2/core/types_c.h>

#include <vector>

#include "platform/photogrammetry/COrientation.h"

class vtkPolyData;

// Fuses the pair clouds of a tile. Null entries and clouds without points are passed over. With
// no usable cloud the result is null; with exactly one it is that very cloud, unchanged (the caller
// then holds it once only). Otherwise each usable cloud is gridded over the union of their bounds
// with cells of cellSize (8 passes of greedy projection triangulation, PolyDataToGrid_Parallel
// when `parallel` is non-zero, else PolyDataToGrid; thinned to about a quarter of its points, or
// to one point per cell where that spacing is not a positive number), the grids are fused by
// FilterCellHeights with the tolerance 5 x cellSize, and the fused grid becomes a new cloud
// (ColorPointsFromImage with colourImage and orientation, which may be null and describes
// colourImage) that the caller releases. Null when no grid results. The pair clouds stay the
// caller's, and so does the colour image.
vtkPolyData* MergePairClouds(std::vector<vtkPolyData*> pairClouds, double cellSize, IplImage* colourImage,
                             fenx::COrientation orientation, const double* offset, int parallel);

// Fuses height grids cell by cell. The non-null grids of the first non-null grid's size take part
// (others are passed over), in order; with none the result is null, with one a copy of it.
// Otherwise a cell of the new grid (same size, -9999 where no height) gets, tolerance being
// |tolerance| and a valid value any other than -9999:
//   two grids a, b: a or b where only one is valid; where both are and |b - a| <= tolerance,
//                   0.75 a + 0.25 b; else no height;
//   three or more:  the mean of the best-agreeing pair of valid values (smallest difference, at
//                   most the tolerance); no height when no pair agrees, so a cell that only one
//                   grid covers stays empty. Among pairs that agree equally well any may decide.
// The grids stay the caller's; the result is a new image the caller releases.
IplImage* FilterCellHeights(std::vector<IplImage*> grids, double tolerance);

// Points of a height grid: one per cell with a height, row by row from the north, at the cell's
// centre, relative to `offset` (null: 0, 0, 0). With a colour image (8-bit, three channels,
// blue-green-red, as OpenCV loads colour files) every point carries an "RGB" colour (unsigned
// char, 3 components, the active scalars): the image pixel nearest to where `orientation`
// projects the ground point (halves rounded to even), black (0, 0, 0) when the projection or that
// pixel falls outside the image. The cloud has no cells. Null for a null grid or geotransform;
// otherwise a new cloud the caller releases. The grid and the image stay the caller's.
vtkPolyData* ColorPointsFromImage(IplImage* grid, const double* geoTransform, IplImage* colourImage,
                                  fenx::COrientation orientation, const double* offset);
