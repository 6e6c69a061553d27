/*
 * Edits one block of heights in place, with kNoDataHeight marking an empty cell. The support
 * filter writes its verdicts to a copy, region removal works from the contours of a mask, and
 * smoothing filters the whole block before restoring its gaps. The functions share no state, but
 * each leaves its result in the caller's buffer, so the order of calls shapes the outcome.
 * SeamTrimOf yields the margins that KeepStoredInMargins refills.
 */
#include "engine/clouds/DSMBlockCleanup.h"

#include <omp.h>
#include <opencv2/imgproc/imgproc_c.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "engine/clouds/GridTypes.h"

namespace quivane::clouds {

namespace {

constexpr int kSupportRadius = 4;  // sqrt(100 / (2 pi)) = 3.99, rounded
constexpr int kMinSupporters = 25;
constexpr int kMaxThreads = 8;

struct Offset {
  int dx, dy;
  double distance2;  // squared distance in cells
};

// The cells whose distance from the centre, truncated to an integer, is at most the radius.
std::vector<Offset> SupportWindow() {
  std::vector<Offset> offsets;
  for (int dy = -kSupportRadius; dy <= kSupportRadius; ++dy) {
    for (int dx = -kSupportRadius; dx <= kSupportRadius; ++dx) {
      const int d2 = dx * dx + dy * dy;
      // Truncation admits (4, 2), at distance 4.47, but not (4, 3), at 5, which leaves 69 of the
      // 81 offsets.
      if (static_cast<int>(std::sqrt(double(d2))) <= kSupportRadius) offsets.push_back({dx, dy, double(d2)});
    }
  }
  return offsets;
}

// Support of the cell (x, y) among the neighbours that `inside` admits.
template <typename Inside>
bool Supported(const cv::Mat& heights, int x, int y, double cellSize, const std::vector<Offset>& window,
               Inside inside) {
  const float v = heights.at<float>(y, x);
  const double reach2 = kSupportRadius * cellSize * kSupportRadius * cellSize;
  const double cell2 = cellSize * cellSize;
  int neighbours = 0, supporters = 0;
  double sum = 0, squares = 0;  // of u - v, which keeps the sums small
  for (const Offset& o : window) {
    if (!inside(x + o.dx, y + o.dy)) continue;
    const float u = heights.at<float>(y + o.dy, x + o.dx);
    if (u == kNoDataHeight) continue;
    const double du = double(u) - v;
    ++neighbours;
    sum += du;
    squares += du * du;
    // Offsets farther than 4 cells fail here even at equal height, yet still count in the mean.
    // With cells of 0.5 the reach is 2, so a neighbour 3 cells away supports up to a height
    // difference of about 1.32.
    if (o.distance2 * cell2 + du * du <= reach2) ++supporters;
  }
  // The cell counts itself, so `neighbours` is at least 25 beyond this line. A block's corner cell
  // has only 17 positions within reach and therefore loses its height.
  if (supporters < kMinSupporters) return false;
  const double mean = sum / neighbours;
  // Rounding can push the variance of a flat patch just below 0, and its root would be NaN. As the
  // sums are of u - v, |mean| is already the cell's distance from its neighbours' mean; a flat
  // patch passes as 0 <= 0.
  const double deviation = std::sqrt(std::max(0.0, squares / neighbours - mean * mean));
  return std::fabs(mean) <= 2 * deviation;
}

}  // namespace

void RemoveUnsupportedHeights(cv::Mat& heights, double cellSize) {
  const std::vector<Offset> window = SupportWindow();
  const int r = kSupportRadius;
  const auto anywhere = [](int, int) { return true; };
  const auto clipped = [&](int x, int y) { return x >= 0 && y >= 0 && x < heights.cols && y < heights.rows; };
  cv::Mat judged = heights.clone();
  const int threads = std::max(1, std::min(omp_get_max_threads(), kMaxThreads));
  // Every cell is judged on the block as it was, so rows can be shared among threads.
#pragma omp parallel for num_threads(threads) schedule(static)
  for (int y = 0; y < heights.rows; ++y) {
    // Cells at least r from every edge have their whole window inside the block and skip the
    // bounds test.
    const bool innerRow = y >= r && y < heights.rows - r;
    for (int x = 0; x < heights.cols; ++x) {
      if (heights.at<float>(y, x) == kNoDataHeight) continue;
      const bool supported = innerRow && x >= r && x < heights.cols - r
                                 ? Supported(heights, x, y, cellSize, window, anywhere)
                                 : Supported(heights, x, y, cellSize, window, clipped);
      if (!supported) judged.at<float>(y, x) = kNoDataHeight;
    }
  }
  judged.copyTo(heights);  // into the caller's buffer, which may be an IplImage's
}

void RemoveSmallRegions(cv::Mat& heights, double minArea) {
  cv::Mat present = heights != kNoDataHeight;
  if (cv::countNonZero(present) == 0) return;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(present, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  for (const std::vector<cv::Point>& contour : contours) {
    // Contours run through cell centres, so a solid patch of 5 x 5 cells measures 16, and a line
    // one cell wide measures 0 whatever its length.
    if (std::fabs(cv::contourArea(contour)) >= minArea) continue;
    const std::vector<std::vector<cv::Point>> polygon{contour};
    cv::fillPoly(heights, polygon, cv::Scalar(kNoDataHeight), cv::LINE_8);
  }
}

void SmoothKeepingGaps(cv::Mat& heights, int diameter, double rangeSigma, double spaceSigma) {
  cv::Mat smoothed(heights.size(), CV_32F);
  IplImage source = cvIplImage(heights);
  IplImage target = cvIplImage(smoothed);
  // The filter knows no gaps: it reads -9999 as a height, and only a range sigma small against
  // that difference keeps it from pulling down the cells beside a gap.
  cvSmooth(&source, &target, CV_BILATERAL, diameter, diameter, rangeSigma, spaceSigma);
  // The mask comes from the unfiltered heights, so this must precede the copy back.
  smoothed.setTo(kNoDataHeight, heights == kNoDataHeight);
  smoothed.copyTo(heights);
}

void StampBlock(cv::Mat& heights) {
  CvFont font;
  cvInitFont(&font, CV_FONT_HERSHEY_SIMPLEX, 2.5, 2.5, 0, 5, CV_AA);
  CvSize size;
  int baseline = 0;
  const char* text = "Jurla";
  cvGetTextSize(text, &font, &size, &baseline);
  IplImage image = cvIplImage(heights);
  // The text origin is its lower left corner, hence half the text height is added to the middle
  // row. OpenCV antialiases only 8-bit images, so no blended heights appear here.
  cvPutText(&image, text, cvPoint(heights.cols / 2 - size.width / 2, heights.rows / 2 + size.height / 2),
            &font, cvScalarAll(kNoDataHeight));
}

SeamTrim SeamTrimOf(int column, int row, int width, int height, int rasterWidth, int rasterHeight, int seam) {
  SeamTrim trim;
  // Neighbours each give up `seam` cells at a shared side, so their windows must overlap by at
  // least twice that for the header's coverage to hold.
  trim.left = column > 0 ? seam : 0;
  trim.top = row > 0 ? seam : 0;
  trim.right = column + width < rasterWidth ? seam : 0;
  trim.bottom = row + height < rasterHeight ? seam : 0;
  return trim;
}

void KeepStoredInMargins(const SeamTrim& trim, const float* stored, cv::Mat& heights) {
  for (int j = 0; j < heights.rows; ++j) {
    float* row = heights.ptr<float>(j);
    // The stored rows are packed while the rows of `heights` may be padded, so each is addressed
    // by its own stride.
    const float* old = stored + static_cast<size_t>(j) * heights.cols;
    const bool marginRow = j < trim.top || j >= heights.rows - trim.bottom;
    for (int i = 0; i < heights.cols; ++i)
      if (marginRow || i < trim.left || i >= heights.cols - trim.right) row[i] = old[i];
  }
}

}  // namespace quivane::clouds
