// Fusion of overlapping disparity pieces by how deep each pixel lies inside its valid region.
#pragma once

#include <opencv2/core.hpp>

namespace stereo_matching {

// For each nonzero pixel of `valid` (8-bit, one channel) its Euclidean distance to the nearest
// zero pixel (OpenCV's L2 distance transform with the 3 x 3 mask); 0 where `valid` is 0.
cv::Mat valid_depth(const cv::Mat& valid);

// Writes a piece's values into `target` (both 32-bit float, NaN = none): every number
// values(y, x) with first_column <= x < end_column goes, plus `offset`, to target at
// origin + (x, y), unless the target already holds a number there that lies deeper in the
// target's valid region than the new one in the piece's (target_depth > piece_depth; a tie goes
// to the piece). The depth images are of the piece's size. Positions outside the target are
// left out.
void fuse_by_depth(cv::Mat& target, cv::Point origin, const cv::Mat& values, float offset,
                   const cv::Mat& target_depth, const cv::Mat& piece_depth, int first_column, int end_column);

}  // namespace stereo_matching
