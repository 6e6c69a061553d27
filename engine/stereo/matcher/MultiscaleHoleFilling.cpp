/*
 * Fills holes from coarse to fine: fill_holes_multiscale halves the grid step down to 1, and at
 * each step prepare_level sets the grid nodes and relax_level sweeps the free ones until they
 * settle. All stages share one HoleFillState, where result carries the values from one level to
 * the next, marks tells fixed nodes from free ones, and scratch takes new values so that no pass
 * reads what it has just written. prepare_level must run before relax_level at each step, because
 * it rebuilds the marks and clears everything off the grid.
 */
#include "engine/stereo/matcher/MultiscaleHoleFilling.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <opencv2/core.hpp>

#include "platform/photogrammetry/ImagePtr.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kMaxSweeps = 10000;

// Neighbour k at step s: (x + dx[k] * s, y + dy[k] * s); even k on the axes, odd k diagonal.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
const double kDiagonalWeight = 1.0 / std::sqrt(2.0);

bool Inside(const cv::Mat& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.cols && y < image.rows;
}

// The mean of the source values in the block of columns x .. x + s - 1 and rows y .. y + s - 1
// (cut at the border); NaN when there is none.
float BlockMean(const cv::Mat& source, int x, int y, int s) {
  // NaN values are skipped, since a single one would turn the whole sum into NaN.
  float sum = 0.0f;
  int count = 0;
  for (int by = y; by < std::min(y + s, source.rows); ++by) {
    const float* row = source.ptr<float>(by);
    for (int bx = x; bx < std::min(x + s, source.cols); ++bx) {
      if (std::isnan(row[bx])) continue;
      sum += row[bx];
      ++count;
    }
  }
  return count ? sum / static_cast<float>(count) : kNaN;
}

// The plain mean of the node's eight neighbours at step s that are numbers in the result.
float NeighbourMean(const cv::Mat& result, int x, int y, int s) {
  float sum = 0.0f;
  int count = 0;
  for (int k = 0; k < 8; ++k) {
    const int nx = x + kDx[k] * s, ny = y + kDy[k] * s;
    if (!Inside(result, nx, ny)) continue;
    const float value = result.at<float>(ny, nx);
    if (std::isnan(value)) continue;
    sum += value;
    ++count;
  }
  return count ? sum / static_cast<float>(count) : kNaN;
}

bool IsSupportedSource(const IplImage* source) {
  return source && source->depth == IPL_DEPTH_32F && source->nChannels == 1;
}

bool IsSupportedMask(const IplImage* mask, const IplImage* source) {
  return !mask || (mask->depth == IPL_DEPTH_8U && mask->nChannels == 1 && mask->width == source->width &&
                   mask->height == source->height);
}

}  // namespace

int hole_fill_start_step(int width, int height) {
  const int longer = std::max(width, height);
  // A longer side of 5 raises power to 8 and gives step 4; a longer side of 4 or less leaves it at
  // 4 and gives step 2.
  int power = 4;  // 2^k with k >= 2
  while (power < longer) power *= 2;
  return power / 2;
}

double weighted_neighbour_mean(const HoleFillState& state, int x, int y, int step) {
  double sum = 0.0, weights = 0.0;
  for (int k = 0; k < 8; ++k) {
    const int nx = x + kDx[k] * step, ny = y + kDy[k] * step;
    if (!Inside(state.result, nx, ny)) continue;
    const float value = state.result.at<float>(ny, nx);
    if (std::isnan(value)) continue;
    const double w = k % 2 == 0 ? 1.0 : kDiagonalWeight;
    sum += w * value;
    weights += w;
  }
  // Dividing by the weights actually used keeps the mean right at borders and beside holes. One
  // axis neighbour of 10 and one diagonal neighbour of 20 give (10 + 14.14) / 1.707, about 14.14.
  return weights > 0.0 ? sum / weights : state.result.at<float>(y, x);
}

void prepare_level(HoleFillState& state, int step) {
  // Nodes off the current grid stay NaN after the final copy, so values from an earlier level
  // survive only where this level takes them over.
  state.scratch.setTo(kNaN);
  state.marks.setTo(0);
  const cv::Mat& source = state.source;
  for (int y = 0; y < source.rows; y += step) {
    for (int x = 0; x < source.cols; x += step) {
      const float value = source.at<float>(y, x);
      const bool kept_as_is = !state.mask.empty() && state.mask.at<std::uint8_t>(y, x) == 0;
      // At step 1 the block is the pixel itself, so a hole has no mean and stays free to relax.
      // Block means are therefore used only on coarser grids and never end up as final pixels.
      const float fixed = std::isnan(value) && !kept_as_is ? BlockMean(source, x, y, step) : value;
      // A hole excluded by the mask is fixed as NaN: the sweeps leave it alone, and its neighbours
      // skip it in their means.
      if (!std::isnan(value) || kept_as_is || !std::isnan(fixed)) {
        state.scratch.at<float>(y, x) = fixed;
        state.marks.at<std::uint8_t>(y, x) = 1;
      }
    }
  }
  for (int y = 0; y < source.rows; y += step) {
    for (int x = 0; x < source.cols; x += step) {
      if (state.marks.at<std::uint8_t>(y, x)) continue;
      const float value = state.result.at<float>(y, x);  // from the coarser level, or NaN
      // A node new to this grid is NaN here. At step 2, node (2, 0) starts from the values at (0,
      // 0) and (4, 0), which the step 4 grid already held. Reading result and writing scratch
      // makes the start values independent of scan order.
      state.scratch.at<float>(y, x) = std::isnan(value) ? NeighbourMean(state.result, x, y, step) : value;
    }
  }
  state.scratch.copyTo(state.result);
}

double relax_level(HoleFillState& state, int step) {
  double change = 0.0;
  for (int y = 0; y < state.result.rows; y += step) {
    for (int x = 0; x < state.result.cols; x += step) {
      if (state.marks.at<std::uint8_t>(y, x)) continue;
      const double mean = weighted_neighbour_mean(state, x, y, step);
      state.scratch.at<float>(y, x) = static_cast<float>(mean);
      const double difference = std::fabs(mean - state.result.at<float>(y, x));
      if (difference > change) change = difference;  // false for NaN
    }
  }
  // Copied back only after the full sweep, so that every mean above was taken from the previous
  // sweep's values.
  for (int y = 0; y < state.result.rows; y += step) {
    for (int x = 0; x < state.result.cols; x += step) {
      if (!state.marks.at<std::uint8_t>(y, x)) state.result.at<float>(y, x) = state.scratch.at<float>(y, x);
    }
  }
  return change;
}

IplImage* fill_holes_multiscale(HoleFillState& state, const IplImage* source, const IplImage* mask,
                                double tolerance) {
  if (!IsSupportedSource(source) || !IsSupportedMask(mask, source)) return nullptr;
  ImagePtr filled;
  try {
    state.tolerance = tolerance;
    // These headers share the caller's pixels without copying them, so the stages must only read
    // source and mask.
    state.source = cv::cvarrToMat(source);
    state.mask = mask ? cv::cvarrToMat(mask) : cv::Mat();
    state.result = cv::Mat(state.source.size(), CV_32FC1, cv::Scalar(kNaN));
    state.marks = cv::Mat(state.source.size(), CV_8UC1);
    state.scratch = cv::Mat(state.source.size(), CV_32FC1);
    if (!state.source.empty()) {
      for (int step = hole_fill_start_step(state.source.cols, state.source.rows); step >= 1; step /= 2) {
        prepare_level(state, step);
        // The sweep itself runs in the loop condition, hence the empty body; each level gets at
        // least one sweep.
        for (int sweep = 0; sweep < kMaxSweeps && relax_level(state, step) > state.tolerance; ++sweep) {
        }
      }
    }
    filled.reset(cvCreateImage(cvGetSize(source), IPL_DEPTH_32F, 1));
    cv::Mat out = cv::cvarrToMat(filled.get());
    // Size and type already match, so copyTo writes into the pixels of the new image instead of
    // allocating others.
    state.result.copyTo(out);
  } catch (const std::exception&) {  // cv::Exception and std::bad_alloc
    filled.reset();
  }
  // Reached after success and failure alike, so the state keeps no reference to the caller's
  // images.
  state.marks.release();
  state.scratch.release();
  state.source.release();
  state.mask.release();
  state.result.release();
  return filled.release();
}

}  // namespace stereo_matching
