/*
 * Fills holes in a height grid in two ways, each gathering the hole cells into a list first and
 * writing to a copy. One way takes heights from a ring of cells around the holes, searched with a
 * growing radius and read from the input alone. The other spreads the lowest surrounding height
 * inwards, round after round, from its own earlier results. A hole that no height reaches keeps
 * kNoDataHeight.
 */
#include "engine/clouds/DSMGapFills.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "engine/clouds/GridTypes.h"

namespace quivane::clouds {

namespace {

constexpr int kBorderWidth = 5;  // erosions of the non-hole cells that leave the border ring
constexpr int kSearchRadii[] = {16, 32, 64};
constexpr int kNeighbourhood = 5;
constexpr double kHeightSpread = 20.0;  // in height precisions

bool IsHole(const cv::Mat& heights, const cv::Mat& mask, int x, int y) {
  return heights.at<float>(y, x) == kNoDataHeight && mask.at<unsigned char>(y, x) != 0;
}

// The border cell nearest to the hole (x, y) within the radius, the first in row-then-column
// order among equally near ones; false when there is none.
bool NearestBorder(const cv::Mat& heights, const cv::Mat& border, int x, int y, int radius,
                   cv::Point& nearest) {
  double best = std::numeric_limits<double>::max();
  // The radius bounds a square, so a corner cell at offset (16, 16), 22.6 cells away, still counts
  // in the round of radius 16.
  for (int j = std::max(0, y - radius); j <= std::min(heights.rows - 1, y + radius); ++j) {
    for (int i = std::max(0, x - radius); i <= std::min(heights.cols - 1, x + radius); ++i) {
      // The border can hold cells without a height that the mask keeps out of the holes; they are
      // no source.
      if (border.at<unsigned char>(j, i) == 0 || heights.at<float>(j, i) == kNoDataHeight) continue;
      const double d2 = double(i - x) * (i - x) + double(j - y) * (j - y);
      if (d2 < best) {
        best = d2;
        nearest = cv::Point(i, j);
      }
    }
  }
  return best < std::numeric_limits<double>::max();
}

float BorderMean(const cv::Mat& heights, const cv::Mat& border, int x, int y, cv::Point source,
                 double spread) {
  const float z0 = heights.at<float>(source.y, source.x);
  double weights = 0, weighted = 0;
  for (int j = std::max(0, source.y - kNeighbourhood);
       j <= std::min(heights.rows - 1, source.y + kNeighbourhood); ++j) {
    for (int i = std::max(0, source.x - kNeighbourhood);
         i <= std::min(heights.cols - 1, source.x + kNeighbourhood); ++i) {
      const float u = heights.at<float>(j, i);
      // The source itself passes, so weights ends above zero as long as spread is not negative.
      // With a spread of 2, a source of 50 at distance 2 and a 51 at distance 4 give (25 + 12.75)
      // / 0.75 = 50.33, while a 53 is left out.
      if (border.at<unsigned char>(j, i) == 0 || u == kNoDataHeight || std::fabs(u - z0) > spread) continue;
      const double w = 1.0 / std::hypot(i - x, j - y);  // a border cell is never the hole itself
      weights += w;
      weighted += w * u;
    }
  }
  return static_cast<float>(weighted / weights);
}

}  // namespace

cv::Mat FillFromHoleBorders(const cv::Mat& heights, const cv::Mat& mask, double heightPrecision) {
  cv::Mat filled = heights.clone();
  cv::Mat solid(heights.size(), CV_8U, cv::Scalar(255));
  std::vector<cv::Point> holes;
  for (int y = 0; y < heights.rows; ++y) {
    for (int x = 0; x < heights.cols; ++x) {
      if (!IsHole(heights, mask, x, y)) continue;
      solid.at<unsigned char>(y, x) = 0;
      holes.push_back(cv::Point(x, y));
    }
  }
  if (holes.empty() || cv::countNonZero(solid) == 0) return filled;
  cv::Mat eroded;
  // Five erosions with a 3 x 3 square clear the solid cells up to 5 rows or columns from a hole;
  // the subtraction below leaves just that ring.
  cv::erode(solid, eroded, cv::Mat::ones(3, 3, CV_8U), cv::Point(-1, -1), kBorderWidth);
  const cv::Mat border = solid - eroded;

  for (int radius : kSearchRadii) {
    bool left = false;
    for (const cv::Point& hole : holes) {
      if (filled.at<float>(hole.y, hole.x) != kNoDataHeight) continue;
      cv::Point source;
      if (!NearestBorder(heights, border, hole.x, hole.y, radius, source)) {
        left = true;
        continue;
      }
      filled.at<float>(hole.y, hole.x) =
          BorderMean(heights, border, hole.x, hole.y, source, kHeightSpread * heightPrecision);
    }
    if (!left) break;
  }
  return filled;
}

cv::Mat FillWithLowestNeighbour(const cv::Mat& heights, const cv::Mat& mask, int windowSize) {
  int k = std::max(windowSize, 3);
  if (k % 2 == 0) ++k;
  const int h = (k - 1) / 2;
  cv::Mat current = heights.clone();
  if (heights.rows <= 2 * h) return current;

  std::vector<cv::Point> holes;
  // Holes nearer than h to an edge are not listed, so the windows below need no bounds checks.
  for (int y = h; y < heights.rows - h; ++y)
    for (int x = h; x < heights.cols - h; ++x)
      if (IsHole(heights, mask, x, y)) holes.push_back(cv::Point(x, y));

  cv::Mat next = current.clone();
  // Reading current and writing next makes a round independent of the order of its holes. With a
  // window of 3, a strip three holes wide between heights 5 and 3 gets 5 and 3 at its rims, then 3
  // in the middle.
  for (;;) {
    std::vector<cv::Point> remaining;
    for (const cv::Point& hole : holes) {
      float lowest = std::numeric_limits<float>::max();
      for (int j = hole.y - h; j <= hole.y + h; ++j)
        for (int i = hole.x - h; i <= hole.x + h; ++i)
          if (current.at<float>(j, i) != kNoDataHeight) lowest = std::min(lowest, current.at<float>(j, i));
      if (lowest == std::numeric_limits<float>::max())
        remaining.push_back(hole);
      else
        next.at<float>(hole.y, hole.x) = lowest;
    }
    // Also true when no hole is left; any other round shortens the list, so the loop ends.
    if (remaining.size() == holes.size()) return next;
    next.copyTo(current);
    holes.swap(remaining);
  }
}

}  // namespace quivane::clouds
