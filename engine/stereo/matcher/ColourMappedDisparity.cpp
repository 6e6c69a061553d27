/*
 * Stretches disparities over a range that resists outliers and paints them. colour_map_disparity
 * takes the range ends from robust_value_range, turns them into one scale and offset, and sends
 * the resulting 8-bit image through the colour map; without a usable range that image stays all
 * zero.
 */
#include "engine/stereo/matcher/ColourMappedDisparity.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace stereo_matching {
namespace {

constexpr float kRangeShare = 0.98f;

bool IsFloatImage(const IplImage* image) {
  return image && image->depth == IPL_DEPTH_32F && image->nChannels == 1;
}

// Needs n >= 1, as n - 1 would wrap for 0; a negative position becomes 0 before the unsigned cast.
std::size_t ClampedIndex(float position, std::size_t n) {
  return std::min(static_cast<std::size_t>(std::max(position, 0.0f)), n - 1);
}

}  // namespace

bool robust_value_range(const IplImage* image, float p, float range[2]) {
  if (!IsFloatImage(image)) return false;
  const cv::Mat values = cv::cvarrToMat(image);
  std::vector<float> usable;
  for (int y = 0; y < values.rows; ++y) {
    const float* row = values.ptr<float>(y);
    for (int x = 0; x < values.cols; ++x) {
      if (row[x] != 0.0f && !std::isnan(row[x])) usable.push_back(row[x]);
    }
  }
  if (usable.empty()) return false;
  std::sort(usable.begin(), usable.end());
  const std::size_t n = usable.size();
  const float count = static_cast<float>(n);
  // With p = 0.98 and 250 usable values, these read sorted elements 2 and 245.
  const float low = usable[ClampedIndex(count * (1.0f - p) * 0.5f, n)];
  const float high = usable[ClampedIndex(count * p, n)];
  const double margin = static_cast<double>((1.0f - p) * (high - low)) * 0.5;
  range[0] = static_cast<float>(low - margin);
  range[1] = static_cast<float>(high + margin);
  return true;
}

cv::Mat colour_map_disparity(const IplImage* image) {
  if (!IsFloatImage(image)) return cv::Mat();
  const cv::Mat values = cv::cvarrToMat(image);
  cv::Mat scaled(values.size(), CV_8UC1, cv::Scalar(0));
  float range[2] = {0.0f, 0.0f};
  const bool has_range = robust_value_range(image, kRangeShare, range);
  // Equal range ends, from a constant image or a failed range, give infinity here, so the isfinite
  // test skips the scaling.
  const float scale = 255.0f / (range[1] - range[0]);
  if (has_range && std::isfinite(scale)) {
    const float offset = -(range[0] * scale);
    values.convertTo(scaled, CV_8U, scale, offset);
    scaled.setTo(0, values != values);  // NaN
  }
  cv::Mat colour;
  cv::applyColorMap(scaled, colour, cv::COLORMAP_JET);
  return colour;
}

}  // namespace stereo_matching
