// Seam weights of the tiled gridders: how much of the output's earlier values a block keeps.
#pragma once

#include <opencv2/core.hpp>

namespace quivane::clouds {

// An 8-bit image of width x height: 255 in the rows 0 ... h and the columns 0 ... h
// (h = overlapCells / 2, halves to even), 0 elsewhere, then Gaussian-smoothed with a square
// aperture of overlapCells + 1 cells (overlapCells when that is odd), the sigma OpenCV derives
// from it and replicated borders. The weight of block cell (column i, row j) is image(j, i) / 255:
// the share of the value already written there that the blend keeps along the block's top and
// left edges.
cv::Mat SeamWeights(int width, int height, int overlapCells);

// Blends the heights already written under a block (`stored`, rows packed, heights.cols per row)
// into the block's own (`heights`, CV_32F): a cell that holds both gets w stored + (1 - w) own,
// w = weights(j, i) / 255 and 0 where the weight image does not reach; a cell that holds only one
// keeps it. With `pump`, messages are pumped every 10 rows.
void BlendWithStored(const float* stored, const cv::Mat& weights, cv::Mat& heights, bool pump);

}  // namespace quivane::clouds
