#include "engine/clouds/SeamWeights.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace quivane::clouds {

cv::Mat SeamWeights(int blockCells, int overlapCells) {
  cv::Mat weights = cv::Mat::zeros(blockCells, blockCells, CV_8UC1);
  const int h = std::min(static_cast<int>(std::nearbyint(overlapCells / 2.0)), blockCells - 1);
  if (h >= 0) {
    weights.rowRange(0, h + 1).setTo(255);
    weights.colRange(0, h + 1).setTo(255);
  }
  const int aperture = overlapCells % 2 == 0 ? overlapCells + 1 : overlapCells;
  if (aperture > 1)
    cv::GaussianBlur(weights, weights, cv::Size(aperture, aperture), 0, 0, cv::BORDER_REPLICATE);
  return weights;
}

}  // namespace quivane::clouds
