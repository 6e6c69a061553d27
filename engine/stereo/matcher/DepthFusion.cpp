/*
 * Merges overlapping disparity pieces into a target plane, the value deeper inside its own valid
 * region winning. valid_depth measures that depth, and fuse_by_depth compares two such images,
 * both indexed in piece coordinates.
 */
#include "engine/stereo/matcher/DepthFusion.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace stereo_matching {

cv::Mat valid_depth(const cv::Mat& valid) {
  cv::Mat depth;
  cv::distanceTransform(valid, depth, cv::DIST_L2, 3);
  return depth;
}

void fuse_by_depth(cv::Mat& target, cv::Point origin, const cv::Mat& values, float offset,
                   const cv::Mat& target_depth, const cv::Mat& piece_depth, int first_column,
                   int end_column) {
  // Bounds are in piece coordinates: origin.y = -3 starts at piece row 3, which lands on target
  // row 0. Without overlap the loops are empty.
  const int y_begin = std::max(0, -origin.y);
  const int y_end = std::min(values.rows, target.rows - origin.y);
  const int x_begin = std::max({0, first_column, -origin.x});
  const int x_end = std::min({values.cols, end_column, target.cols - origin.x});
  for (int y = y_begin; y < y_end; ++y) {
    const float* piece = values.ptr<float>(y);
    float* fused = target.ptr<float>(origin.y + y);
    for (int x = x_begin; x < x_end; ++x) {
      if (std::isnan(piece[x])) continue;
      float& kept = fused[origin.x + x];
      if (!std::isnan(kept) && target_depth.at<float>(y, x) > piece_depth.at<float>(y, x)) continue;
      kept = piece[x] + offset;
    }
  }
}

}  // namespace stereo_matching
