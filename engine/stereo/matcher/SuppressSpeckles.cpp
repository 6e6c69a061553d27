/*
 * Turns values without a usable 16-bit code into NaN in place, then has FilterDisparitySpeckles
 * remove small regions, so that those values cannot join one.
 */
#include "engine/stereo/matcher/SuppressSpeckles.h"

#include <opencv2/core/core_c.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>

#include "engine/stereo/matcher/FilterDisparitySpeckles.h"

namespace stereo_matching {
namespace {

// 2048 * 16 leaves the signed 16-bit range of the codes.
constexpr float kCodeLimit = 2048.0f;

bool HasSixteenBitCode(float value) {
  // Must precede the cast below, which is undefined for values outside int.
  if (!(std::fabs(value) < kCodeLimit)) return false;  // NaN and infinities too
  // Truncation is toward zero: -0.1 gives -1.6 and code -1, while -0.05 gives code 0 and stays.
  return static_cast<int>(value * 16.0f) != -1;
}

}  // namespace

void SuppressSpeckles(IplImage* image, int max_speckle_size, float max_diff) {
  if (!image || image->depth != IPL_DEPTH_32F || image->nChannels != 1) return;
  cv::Mat map = cv::cvarrToMat(image);
  for (int y = 0; y < map.rows; ++y) {
    float* row = map.ptr<float>(y);
    for (int x = 0; x < map.cols; ++x) {
      if (!HasSixteenBitCode(row[x])) row[x] = std::numeric_limits<float>::quiet_NaN();
    }
  }
  FilterDisparitySpeckles(image, max_speckle_size, max_diff);
}

}  // namespace stereo_matching
