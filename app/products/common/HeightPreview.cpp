/*
 * Two passes over the grid: the first finds the lowest and highest usable height, the second maps
 * the usable heights linearly onto grey levels in a picture that starts all black. Both apply the
 * same cell test, so a cell left out of the range is not painted either.
 */
#include "app/products/common/HeightPreview.h"

#include <cmath>
#include <limits>

#include "engine/clouds/GridTypes.h"

namespace {

// An infinite cell has to fail too: it would make the range infinite and the scale 0.
bool IsHeight(float value) { return value != kNoDataHeight && std::isfinite(value); }

}  // namespace

cv::Mat MakeHeightPreview(const cv::Mat& heights) {
  if (heights.empty() || heights.type() != CV_32FC1) return cv::Mat();
  // The limits start crossed and stay so if no cell passes the test.
  float lowest = std::numeric_limits<float>::max();
  float highest = -std::numeric_limits<float>::max();
  for (int row = 0; row < heights.rows; ++row) {
    const float* cells = heights.ptr<float>(row);
    for (int column = 0; column < heights.cols; ++column) {
      if (!IsHeight(cells[column])) continue;
      lowest = std::min(lowest, cells[column]);
      highest = std::max(highest, cells[column]);
    }
  }
  cv::Mat picture(heights.size(), CV_8UC1, cv::Scalar(0));
  if (lowest > highest) return picture;  // no height at all
  // A flat grid has no range to stretch: its heights show mid-grey.
  const double range = static_cast<double>(highest) - lowest;
  // For heights 100 to 150 the scale is 5.1 and the shift -510, so 120 becomes 612 - 510 = 102.
  const double scale = range > 0.0 ? 255.0 / range : 0.0;
  const double shift = range > 0.0 ? -lowest * scale : 128.0;
  for (int row = 0; row < heights.rows; ++row) {
    const float* cells = heights.ptr<float>(row);
    unsigned char* grey = picture.ptr<unsigned char>(row);
    for (int column = 0; column < heights.cols; ++column)
      if (IsHeight(cells[column]))
        grey[column] = cv::saturate_cast<unsigned char>(cells[column] * scale + shift);
  }
  return picture;
}
