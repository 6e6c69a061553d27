/*
 * Chooses a seam by image segmentation: heights become a grey picture, the watershed spreads the
 * markers over it, and the resulting labels become a blurred mask.
 */
#include "engine/clouds/WatershedSeams.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "engine/clouds/GridTypes.h"

namespace quivane::clouds {

cv::Mat WatershedSeamWeights(const cv::Mat& heights, double lowest, double highest, const cv::Mat& markers,
                             int aperture) {
  const double scale = highest > lowest ? 255.0 / (highest - lowest) : 0.0;
  cv::Mat picture(heights.size(), CV_8UC3, cv::Scalar::all(0));
  for (int y = 0; y < heights.rows; ++y) {
    const float* row = heights.ptr<float>(y);
    cv::Vec3b* out = picture.ptr<cv::Vec3b>(y);
    for (int x = 0; x < heights.cols; ++x) {
      if (row[x] == kNoDataHeight) continue;
      // With heights from 10 to 60 the scale is 5.1, so 20 becomes grey 51; values outside the
      // range are clamped.
      const int grey = static_cast<int>((row[x] - lowest) * scale);
      out[x] = cv::Vec3b::all(static_cast<unsigned char>(std::clamp(grey, 0, 255)));
    }
  }
  cv::Mat labels;
  // cv::watershed needs 32-bit signed markers and labels them in place.
  markers.convertTo(labels, CV_32S);
  cv::watershed(picture, labels);
  cv::Mat weights;
  labels.convertTo(weights, CV_8U);  // the watershed lines (-1) become 0
  // 150 separates the labels 100 and 200.
  cv::threshold(weights, weights, 150, 255, cv::THRESH_BINARY);
  aperture = std::max(1, aperture % 2 == 1 ? aperture : aperture - 1);
  cv::GaussianBlur(weights, weights, cv::Size(aperture, aperture), 0);
  return weights;
}

}  // namespace quivane::clouds
