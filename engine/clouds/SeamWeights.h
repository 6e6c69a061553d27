// Seam weights of the tiled gridding: how much of the output's earlier values a block keeps.
#pragma once

#include <opencv2/core.hpp>

namespace quivane::clouds {

// An 8-bit image of blockCells x blockCells: 255 in the rows 0 ... h and the columns 0 ... h
// (h = overlapCells / 2, halves to even), 0 elsewhere, then Gaussian-smoothed with a square
// aperture of overlapCells + 1 cells (overlapCells when that is odd) and the sigma OpenCV derives
// from it. The weight of block cell (column i, row j) is image(j, i) / 255: the share of the
// value already written there that the blend keeps along the block's top and left edges.
cv::Mat SeamWeights(int blockCells, int overlapCells);

}  // namespace quivane::clouds
