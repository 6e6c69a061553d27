// The fusion of a tile's pair grids into one height grid (the rdsm tile variants), cell by cell.
//
// Per cell, the values of the k grids that are not -9999 are decided in passes, with the tolerance
// T (5 x the area's ground sample distance):
//   - no value: no height; one value: that value;
//   - two values: their mean when they differ by at most T, else no height;
//   - three or more: m their mean and s = sqrt(sum (v - m)^2) / n; when s <= T and some value lies
//     within 2s of m, the mean of the values within 2s; otherwise the values within 2s of m make the
//     next pass. A pass that keeps every value (values lying two and two as far either side of their
//     mean, with s above T) ends the cell without a height, as does a pass that keeps none.
// A height of exactly -9999 counts as none. Example: 10.0, 10.1 and 30.0 with T = 0.5 give s = 5.43
// > T; 30.0 lies beyond 2s of 16.7 and the next pass fuses 10.0 and 10.1 to 10.05.
#pragma once

#include <opencv2/core/types_c.h>

#include <cstdint>
#include <vector>

// The height of one cell from its values (no -9999 among them); false for no height.
bool FuseCellValues(std::vector<double>& values, double tolerance, double& height);

struct FusedGrid {
  IplImage* grid = nullptr;  // 32-bit float, the pair grids' size, -9999 where no height; the caller's
  int64_t cells = 0;         // cells with a height
  double zmin = 0.0;         // their lowest and highest height (DBL_MAX and -DBL_MAX when none)
  double zmax = 0.0;
};

// Fuses `grids` (at least one, all 32-bit float, one channel and one size; null entries and
// grids of another size are left out) row by row, every grid read at the same cell; one buffer of
// values serves the whole tile. The grids stay the caller's.
FusedGrid FuseTileGrids(const std::vector<IplImage*>& grids, double tolerance);
