// CGridGaps: fills the gaps of a height grid with a membrane stretched over the heights around them.
#pragma once

#include <opencv2/core/types_c.h>

// Cells of the grid (32-bit float, one channel) are of three kinds:
//   - heights: every finite value other than the no-data value; they are never changed;
//   - gaps: the no-data value (or a non-finite value) where the mask is non-zero;
//   - barriers: the no-data value (or a non-finite value) where the mask is 0. They stay as they
//     are and no fill crosses them.
// A gap is filled when it is connected to a height through gap cells (8-connectivity). Its value is
// the membrane (harmonic) surface over the gaps: every filled cell equals the weighted mean of its
// eight neighbours that are heights or filled gaps (weight 1 for the four edge neighbours, 1/2 for
// the diagonal ones). Such a surface takes no value outside the range of the heights that bound it,
// reproduces a plane exactly when it is bounded by the plane's heights, and follows the borders of a
// gap smoothly instead of copying the nearest height into it.
//
// The surface is found iteratively. A first guess fills the gaps ring by ring from their rims, each
// cell taking the mean of its neighbours of the rings before it; conjugate gradients, preconditioned
// by a multigrid cycle over 2 x 2 aggregates of the gaps (MembraneSolver.h), then settle it. Every
// step visits cells in a fixed order (rows, then columns), so a run is reproducible to the bit.
// Memory: at most about 50 bytes per cell of the grid (when nearly every cell is a gap).
//
// Thread safety: an object keeps no state; calls on different grids may run on any threads at once.
// Messages of the calling thread are pumped (GRV_PumpMessages) between sweeps.
class CGridGaps {
 public:
  CGridGaps() = default;
  ~CGridGaps() = default;

  // Returns a new single-channel 32-bit float image of the grid's size (its region of interest, when
  // one is set) in which the gaps are filled, every other cell copied; the caller releases it with
  // cvReleaseImage. `mask` is 8-bit single-channel of the same size, or null to allow filling
  // everywhere. `tolerance`, in height units, ends the relaxation of each pyramid level once a sweep
  // moves no cell by more than it (values not above 0 mean 0.001); the heights of a filled gap are
  // then within a few tolerances of the exact membrane.
  // Returns null when nothing was filled (no gap reaches a height), or when the grid is null or not
  // 32-bit float single-channel, or the mask does not match it. The inputs are not changed.
  IplImage* Process(IplImage* grid, IplImage* mask, double noData, double tolerance);
};
