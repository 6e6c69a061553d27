// CGridder: hole filling and spike cleaning of raster grids.
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "engine/clouds/BlockClusters.h"
#include "engine/clouds/CGridder.h"
#include "engine/clouds/GridTypes.h"
#include "platform/tools/GRVTools.h"

namespace {

using quivane::clouds::BlockClusters;
using quivane::clouds::kFillBlockReach;
using quivane::clouds::kFillBlockSide;
using quivane::clouds::SplitBlockClusters;

// Rows between two message pumps in the 8-bit fill; the float fill pumps at each row instead.
constexpr int kFillRowsPerPump = 100;

// 1 / squared distance of block cell (c, r) from the block's cell (4, 4); 0 for that cell itself.
struct InverseSquareWeights {
  // Indexed [row][column]. A cell beside the centre weighs 1, a diagonal neighbour 1/2 and a cell
  // two columns away 1/4.
  double value[kFillBlockSide][kFillBlockSide];
  InverseSquareWeights() {
    for (int r = 0; r < kFillBlockSide; ++r) {
      for (int c = 0; c < kFillBlockSide; ++c) {
        const int d2 =
            (c - kFillBlockReach) * (c - kFillBlockReach) + (r - kFillBlockReach) * (r - kFillBlockReach);
        value[r][c] = d2 == 0 ? 0.0 : 1.0 / d2;
      }
    }
  }
};
const InverseSquareWeights kWeights;

// One cell's block of an 8-bit grid: the non-zero values with their weights.
unsigned char FillFromBlock8u(const cv::Mat& work, int x, int y, int upperCluster, bool& filled) {
  int count = 0;
  // Both start values lie outside 0..255, so the first non-zero cell sets both bounds.
  int lo = 256;
  int hi = -1;
  double weightSum = 0;
  double valueSum = 0;
  // No bounds test here: the caller must keep x and y at least kFillBlockReach cells from each
  // edge, so that the block lies inside the grid.
  for (int r = 0; r < kFillBlockSide; ++r) {
    const unsigned char* row = work.ptr<unsigned char>(y - kFillBlockReach + r) + (x - kFillBlockReach);
    for (int c = 0; c < kFillBlockSide; ++c) {
      const int v = row[c];
      if (v == 0) continue;
      ++count;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      weightSum += kWeights.value[r][c];
      valueSum += kWeights.value[r][c] * v;
    }
  }
  // The block's own cell is empty when this is called, so each counted cell has a positive weight
  // and weightSum cannot be zero below.
  filled = count > 0;
  if (!filled) return 0;
  // Truncated, with a margin for rounding: a block of equal values must give that value, or the
  // fill would drift down by one at every pass that reaches further.
  if (hi - lo <= 4) return static_cast<unsigned char>(valueSum / weightSum + 1e-9);

  const BlockClusters clusters = SplitBlockClusters<unsigned char>(work, x, y, lo, hi, 0);
  // With a wider spread, such as 40 and 200 in one block, a weighted mean could land between two
  // surfaces and match neither. The caller's flag picks one group instead, and its mean is
  // truncated.
  const float mean =
      upperCluster != 0 ? clusters.upperSum / clusters.upperCount : clusters.lowerSum / clusters.lowerCount;
  return static_cast<unsigned char>(mean);
}

// One cell's block of a float height grid; kNoDataHeight marks an empty cell.
float FillFromBlock32f(const cv::Mat& input, int x, int y, double tolerance, bool& filled) {
  int count = 0;
  float lo = 0, hi = 0;
  float weightSum = 0, valueSum = 0;
  for (int r = 0; r < kFillBlockSide; ++r) {
    const float* row = input.ptr<float>(y - kFillBlockReach + r) + (x - kFillBlockReach);
    for (int c = 0; c < kFillBlockSide; ++c) {
      const float v = row[c];
      if (v == kNoDataHeight) continue;
      // The first height sets both bounds; starting from 0 would widen the spread wherever the
      // heights lie far from 0.
      lo = count == 0 ? v : std::min(lo, v);
      hi = count == 0 ? v : std::max(hi, v);
      ++count;
      const float weight = static_cast<float>(kWeights.value[r][c]);
      weightSum += weight;
      valueSum += weight * v;
    }
  }
  filled = count > 0;
  if (!filled) return kNoDataHeight;
  // With a tolerance of 0.5, heights that differ by at most 2 count as one surface and are
  // averaged by weight.
  if (hi - lo <= 4 * tolerance)
    return valueSum / weightSum;  // weights are positive: the cell itself is empty

  const BlockClusters clusters = SplitBlockClusters(input, x, y, lo, hi, kNoDataHeight);
  // The lower group wins unless it is empty or outnumbered by more than four to one: 3 lower
  // against 12 upper cells give the lower mean, 3 against 13 the upper. The empty test also keeps
  // a zero count out of the last division.
  if (clusters.lowerCount == 0 || clusters.upperCount > 4 * clusters.lowerCount)
    return clusters.upperSum / clusters.upperCount;
  return clusters.lowerSum / clusters.lowerCount;
}

bool IsSingleChannel(const IplImage* image, int depth) {
  return image != nullptr && image->depth == depth && image->nChannels == 1;
}

}  // namespace

// Returns a new image that the caller must release; the input is only read. A wrong format or a
// mask of another size gives null. Cells closer than kFillBlockReach to an edge are not filled,
// and a hole too wide for the pass limit keeps zeros in its middle.
IplImage* CGridder::FillHoles(IplImage* image, IplImage* mask, int upperCluster) {
  if (!IsSingleChannel(image, IPL_DEPTH_8U)) return nullptr;
  const cv::Mat source = cv::cvarrToMat(image);
  cv::Mat maskView;
  if (mask != nullptr) {
    if (!IsSingleChannel(mask, IPL_DEPTH_8U)) return nullptr;
    maskView = cv::cvarrToMat(mask);
    if (maskView.size() != source.size()) return nullptr;
  }
  IplImage* result = cvCloneImage(image);
  cv::Mat output = cv::cvarrToMat(result);
  // A pass reads work and writes output, so a value filled in one pass feeds its neighbours only
  // from the next, and the result does not depend on the scan order. A hole closes inward by at
  // most kFillBlockReach cells per pass.
  cv::Mat work = source.clone();

  for (int pass = 0; pass < CGridder::kMaxFillPasses; ++pass) {
    int fills = 0;
    for (int y = kFillBlockReach; y < work.rows - kFillBlockReach; ++y) {
      if ((y - kFillBlockReach) % kFillRowsPerPump == 0) GRV_PumpMessages();
      const unsigned char* workRow = work.ptr<unsigned char>(y);
      unsigned char* outRow = output.ptr<unsigned char>(y);
      const unsigned char* maskRow = maskView.empty() ? nullptr : maskView.ptr<unsigned char>(y);
      for (int x = kFillBlockReach; x < work.cols - kFillBlockReach; ++x) {
        if (workRow[x] != 0) {
          outRow[x] = workRow[x];
          continue;
        }
        // A zero in the mask keeps this cell empty in every pass.
        if (maskRow != nullptr && maskRow[x] == 0) continue;
        bool filled = false;
        const unsigned char value = FillFromBlock8u(work, x, y, upperCluster, filled);
        if (!filled) continue;
        outRow[x] = value;
        ++fills;
      }
    }
    output.copyTo(work);
    // Without a fill the grid has not changed, so further passes would only repeat this one.
    if (fills == 0) break;
  }
  return result;
}

// Uses the same passes as FillHoles, but the caller's image is itself the working grid: each pass
// is copied back into it, so it ends up filled like the returned image, which the caller must
// release. A grid without a single height gives null; a maxPasses of 0 or less gives an unfilled
// copy.
IplImage* CGridder::FillHoles32f(IplImage* image, double tolerance, int maxPasses) {
  if (!IsSingleChannel(image, IPL_DEPTH_32F)) return nullptr;
  // Dropped before the matrix views are made, since they would otherwise cover the region alone.
  cvResetImageROI(image);
  cv::Mat input = cv::cvarrToMat(image);
  if (cv::countNonZero(input != kNoDataHeight) == 0) return nullptr;

  IplImage* result = cvCloneImage(image);
  cv::Mat output = cv::cvarrToMat(result);
  for (int pass = 0; pass < maxPasses; ++pass) {
    int fills = 0;
    for (int y = kFillBlockReach; y < input.rows - kFillBlockReach; ++y) {
      GRV_PumpMessages();
      const float* inRow = input.ptr<float>(y);
      float* outRow = output.ptr<float>(y);
      for (int x = kFillBlockReach; x < input.cols - kFillBlockReach; ++x) {
        if (inRow[x] != kNoDataHeight) {
          outRow[x] = inRow[x];
          continue;
        }
        bool filled = false;
        const float value = FillFromBlock32f(input, x, y, tolerance, filled);
        if (!filled) continue;
        outRow[x] = value;
        ++fills;
      }
    }
    GRV_PumpMessages();
    output.copyTo(input);
    if (fills == 0) break;
  }
  return result;
}

// Works in place: the regions are found on a thresholded copy, and those enclosing less than
// areaLimit are painted 0 in the grid.
void CGridder::CleanSpikes(IplImage* image, double areaLimit) {
  if (!IsSingleChannel(image, IPL_DEPTH_8U)) return;
  cv::Mat grid = cv::cvarrToMat(image);
  cv::Mat regions;
  // Values 0 and 1 both count as background; only 2 and above form regions.
  cv::threshold(grid, regions, 1, 255, cv::THRESH_BINARY);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(regions, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  for (const std::vector<cv::Point>& contour : contours) {
    // The area is that of the polygon through the border cells' centres, not a cell count: a
    // single cell has area 0 and a 3 x 3 square has area 4, so the square goes only when the limit
    // is above 4.
    if (std::fabs(cv::contourArea(contour)) >= areaLimit) continue;
    const cv::Point* points = contour.data();
    const int count = static_cast<int>(contour.size());
    cv::fillPoly(grid, &points, &count, 1, cv::Scalar(0), cv::LINE_8);
  }
}
