// The two clusters of the values of a cell's 8 x 8 block, as the hole fillers of the grid repair
// (CGridder::FillHoles, FillHoles32f) and of the ground filter split a block whose values spread.
#pragma once

#include <opencv2/core.hpp>

namespace quivane::clouds {

// A cell's block: 8 x 8 cells reaching 4 cells left of and above the cell, 3 right of and below it.
constexpr int kFillBlockReach = 4;
constexpr int kFillBlockSide = 8;

struct BlockClusters {
  float lowerSum = 0, upperSum = 0;
  int lowerCount = 0, upperCount = 0;
};

// The values of the block of cell (x, y) of `grid` (cells of type Cell) other than `empty`, split
// between lo and hi (the block's least and greatest value): a value as near to lo as to hi, or
// nearer, is in the lower cluster. The block must lie inside the grid.
template <typename Cell, typename Bound>
BlockClusters SplitBlockClusters(const cv::Mat& grid, int x, int y, Bound lo, Bound hi, Cell empty) {
  BlockClusters clusters;
  for (int r = 0; r < kFillBlockSide; ++r) {
    const Cell* row = grid.ptr<Cell>(y - kFillBlockReach + r) + (x - kFillBlockReach);
    for (int c = 0; c < kFillBlockSide; ++c) {
      const Cell v = row[c];
      if (v == empty) continue;
      if (v - lo <= hi - v) {
        clusters.lowerSum += v;
        ++clusters.lowerCount;
      } else {
        clusters.upperSum += v;
        ++clusters.upperCount;
      }
    }
  }
  return clusters;
}

}  // namespace quivane::clouds
