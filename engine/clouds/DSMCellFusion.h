// The rules by which the DSM builders fuse the heights that several tile bands offer for one cell.
#pragma once

#include <vector>

namespace quivane::clouds {

// One height offered for a cell, with its weight (ground units; the weight has no unit).
struct FusionCandidate {
  double height = 0;
  double weight = 1;
};

// The robust rule of the per-tile raster fusions. With n candidates and the spread limit T:
//   n = 0: no height; n = 1: its height;
//   n = 2: their weighted mean when they differ by at most T, else no height;
//   n >= 3: with m the plain mean and s the population standard deviation, when s <= T the
//   weighted mean of the candidates within 2 s of m (when their weights sum above 0); otherwise the
//   candidates beyond 2 s are dropped, or, when none is, the single farthest one (the first of
//   equally far ones), and the rule is applied again.
// Two candidates whose weights do not sum above 0 give their plain mean. `candidates` is used as
// work space and comes back thinned. Returns false when the cell gets no height.
bool FuseRobust(std::vector<FusionCandidate>& candidates, double spreadLimit, double& height);

// The height-histogram rule: `samples` (changed: sorted ascending) are binned in intervals of width
// q from the lowest sample, first q = c, then q = 2 c; a width is tried only when the interval count
// ceil(range / q) + 1 is at most 10000. The fullest interval (the lowest among equally full ones)
// decides when it holds at least 3 samples: the cell takes its median, the upper of the two middle
// values for an even count. Fewer than 4 samples, or no width that decides, give no height.
bool FuseByHistogram(std::vector<double>& samples, double cellSize, double& height);

// The rule of the single-band tile mosaic: n = 1 its value; n = 2 their mean when they differ by at
// most T; n >= 3 the mean of the values within 2 s of the mean m, where s = sqrt(sum (z - m)^2) / n
// (the root of the sum divided by n, not the standard deviation), no height when none is.
bool FuseSingleValues(const std::vector<double>& values, double spreadLimit, double& height);

}  // namespace quivane::clouds
