/*
 * Makes and applies the weights that fade a new block of heights into those already stored.
 * SeamWeights paints the top and left bands and blurs their inner edge; BlendWithStored then mixes
 * cell by cell, treating the no-data height as absent so that it never enters an average.
 */
#include "engine/clouds/SeamWeights.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "engine/clouds/GridTypes.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

namespace {

constexpr int kRowsPerPump = 10;

}  // namespace

cv::Mat SeamWeights(int width, int height, int overlapCells) {
  cv::Mat weights = cv::Mat::zeros(height, width, CV_8UC1);
  // An overlap of 5 gives h = 2, and 7 gives 4.
  const int h = static_cast<int>(std::nearbyint(overlapCells / 2.0));
  if (h >= 0) {
    weights.rowRange(0, std::min(h + 1, height)).setTo(255);
    weights.colRange(0, std::min(h + 1, width)).setTo(255);
  }
  // OpenCV accepts odd Gaussian apertures only.
  const int aperture = overlapCells % 2 == 0 ? overlapCells + 1 : overlapCells;
  if (aperture > 1)
    cv::GaussianBlur(weights, weights, cv::Size(aperture, aperture), 0, 0, cv::BORDER_REPLICATE);
  return weights;
}

void BlendWithStored(const float* stored, const cv::Mat& weights, cv::Mat& heights, bool pump) {
  for (int j = 0; j < heights.rows; ++j) {
    if (pump && j % kRowsPerPump == 0) GRV_PumpMessages();
    float* cells = heights.ptr<float>(j);
    const float* old = stored + static_cast<size_t>(j) * heights.cols;
    const unsigned char* rowWeights = j < weights.rows ? weights.ptr<unsigned char>(j) : nullptr;
    for (int i = 0; i < heights.cols; ++i) {
      if (old[i] == kNoDataHeight) continue;
      if (cells[i] == kNoDataHeight) {
        cells[i] = old[i];
        continue;
      }
      const float w = (rowWeights != nullptr && i < weights.cols) ? rowWeights[i] / 255.0f : 0.0f;
      // Stored 10, own 20 and weight 51 (w = 0.2) give 18.
      cells[i] = old[i] * w + cells[i] * (1 - w);
    }
  }
}

}  // namespace quivane::clouds
