/*
 * Blanks disparities that vary too much locally or lie on dark pixels.
 * filter_disparity_plausibility first computes the deviation of the whole image, then judges each
 * pixel by that deviation and, if a colour image is given, by its hue or brightness. Rejected
 * pixels become NaN in the caller's own image, since the matrix header shares its data.
 */
#include "engine/stereo/matcher/DisparityPlausibility.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace stereo_matching {
namespace {

constexpr float kMaxDeviation = 1.0f;
constexpr float kLowestGreen = 70.0f;
constexpr float kHighestGreen = 160.0f;
constexpr int kDarkestGrey = 40;

bool IsSupported(const IplImage* disparity, const IplImage* colour) {
  if (!disparity || disparity->depth != IPL_DEPTH_32F || disparity->nChannels != 1) return false;
  if (!colour) return true;
  const CvSize size = cvGetSize(disparity);
  const CvSize colour_size = cvGetSize(colour);
  return colour->depth == IPL_DEPTH_8U && colour->nChannels == 3 && colour_size.width == size.width &&
         colour_size.height == size.height;
}

// The 3 x 3 standard deviation of the values, NaN counted as 0 (NaN where rounding makes the
// variance negative).
cv::Mat LocalDeviation(const cv::Mat& values) {
  // Patching the NaNs works on a copy, so the caller's invalid pixels stay NaN.
  cv::Mat zeroed = values.clone();
  cv::patchNaNs(zeroed, 0.0);
  cv::Mat mean, mean_of_squares;
  cv::blur(zeroed, mean, cv::Size(3, 3));
  cv::blur(zeroed.mul(zeroed), mean_of_squares, cv::Size(3, 3));
  cv::Mat deviation(values.size(), CV_32FC1);
  for (int y = 0; y < values.rows; ++y) {
    for (int x = 0; x < values.cols; ++x) {
      const float m = mean.at<float>(y, x);
      deviation.at<float>(y, x) = std::sqrt(mean_of_squares.at<float>(y, x) - m * m);
    }
  }
  return deviation;
}

// A NaN deviation fails the first comparison and is judged by brightness, like a smooth area. The
// grey mean is an integer division: channels 40, 40 and 39 give 39 and are rejected.
bool IsPlausible(float deviation, const unsigned char* bgr) {
  if (deviation > kMaxDeviation) {
    if (!bgr) return false;
    const float hue = pixel_hue(bgr);
    return hue > kLowestGreen && hue < kHighestGreen;  // false for NaN
  }
  return !bgr || (bgr[0] + bgr[1] + bgr[2]) / 3 >= kDarkestGrey;
}

}  // namespace

float pixel_hue(const unsigned char* bgr) {
  const float b = bgr[0] / 255.0f, g = bgr[1] / 255.0f, r = bgr[2] / 255.0f;
  const float high = std::max({r, g, b});
  const float delta = high - std::min({r, g, b});
  if (delta == 0.0f) return std::numeric_limits<float>::quiet_NaN();
  float hue = 0.0f;
  if (high == r) {
    // Negative when blue exceeds green: blue 255, green 0, red 255 gives -60, which the return
    // turns into 300.
    hue = 60.0f * (g - b) / delta;
  } else if (high == g) {
    hue = 60.0f * ((b - r) / delta + 2.0f);
  } else {
    hue = 60.0f * ((r - g) / delta + 4.0f);
  }
  return hue < 0.0f ? hue + 360.0f : hue;
}

void filter_disparity_plausibility(IplImage* disparity, const IplImage* colour) {
  if (!IsSupported(disparity, colour)) return;
  cv::Mat values = cv::cvarrToMat(disparity);
  // Must be complete before the loop writes any NaN, or removed pixels would count as 0 in their
  // neighbours' windows. A lone 4 among zeros deviates by about 1.26, a lone 3 by about 0.94.
  const cv::Mat deviation = LocalDeviation(values);
  const cv::Mat pixels = colour ? cv::cvarrToMat(colour) : cv::Mat();
  for (int y = 0; y < values.rows; ++y) {
    float* row = values.ptr<float>(y);
    const unsigned char* colours = colour ? pixels.ptr<unsigned char>(y) : nullptr;
    for (int x = 0; x < values.cols; ++x) {
      if (!IsPlausible(deviation.at<float>(y, x), colours ? colours + 3 * x : nullptr)) {
        row[x] = std::numeric_limits<float>::quiet_NaN();
      }
    }
  }
}

}  // namespace stereo_matching
