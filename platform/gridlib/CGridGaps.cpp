// CGridGaps: membrane fill of the gaps of a height grid.
#include "platform/gridlib/CGridGaps.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "platform/gridlib/MembraneSolver.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

using gridlib::kMembraneBarrier;
using gridlib::kMembraneGap;
using gridlib::kMembraneHeight;
using gridlib::MembraneGrid;

constexpr double kDefaultTolerance = 0.001;
// An iteration's largest move understates the remaining error a little: iterations go on until the
// moves are this fraction of the tolerance.
constexpr double kMoveFraction = 0.1;

const int kNeighbourSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

std::vector<int> NeighbourOffsets(int stride) {
  std::vector<int> offsets;
  for (const auto& step : kNeighbourSteps) offsets.push_back(step[1] * stride + step[0]);
  return offsets;
}

bool IsMissing(float v, float noData) { return v == noData || !std::isfinite(v); }

// Heights, fillable cells (still marked as barriers) and barriers of the input.
void Classify(const cv::Mat& grid, const cv::Mat& mask, float noData, MembraneGrid& level,
              std::vector<std::uint8_t>& fillable) {
  level.Resize(grid.cols, grid.rows);
  fillable.assign(level.z.size(), 0);
  for (int y = 0; y < grid.rows; ++y) {
    const float* row = grid.ptr<float>(y);
    const unsigned char* maskRow = mask.empty() ? nullptr : mask.ptr<unsigned char>(y);
    for (int x = 0; x < grid.cols; ++x) {
      const int i = level.Index(x, y);
      if (!IsMissing(row[x], noData)) {
        level.kind[i] = kMembraneHeight;
        level.z[i] = row[x];
      } else if (maskRow == nullptr || maskRow[x] != 0) {
        fillable[i] = 1;
      }
    }
  }
}

// First guess: the fillable cells connected to a height become gaps, ring by ring from the heights,
// each taking the mean of its neighbours that are heights or lie in earlier rings. Within a ring the
// values depend only on earlier rings, so the order of the cells does not matter.
void FillRings(MembraneGrid& level, std::vector<std::uint8_t>& fillable) {
  const std::vector<int> offsets = NeighbourOffsets(level.Stride());
  std::vector<int> ring;
  for (int y = 0; y < level.height; ++y) {
    for (int x = 0; x < level.width; ++x) {
      const int i = level.Index(x, y);
      if (!fillable[i]) continue;
      for (int offset : offsets) {
        if (level.kind[i + offset] == kMembraneHeight) {
          ring.push_back(i);
          fillable[i] = 0;
          break;
        }
      }
    }
  }
  std::vector<float> values;
  std::vector<int> next;
  while (!ring.empty()) {
    values.resize(ring.size());
    for (size_t k = 0; k < ring.size(); ++k) {
      double sum = 0;
      int count = 0;
      for (int offset : offsets) {
        const int j = ring[k] + offset;
        if (level.kind[j] == kMembraneBarrier) continue;  // also this ring's cells, still unmarked
        sum += level.z[j];
        ++count;
      }
      values[k] = static_cast<float>(sum / count);
    }
    next.clear();
    for (size_t k = 0; k < ring.size(); ++k) {
      level.kind[ring[k]] = kMembraneGap;
      level.z[ring[k]] = values[k];
    }
    for (int i : ring) {
      for (int offset : offsets) {
        const int j = i + offset;
        if (fillable[j]) {
          fillable[j] = 0;
          next.push_back(j);
        }
      }
    }
    ring.swap(next);
  }
  for (int y = 0; y < level.height; ++y)
    for (int x = 0; x < level.width; ++x)
      if (level.kind[level.Index(x, y)] == kMembraneGap) level.gaps.push_back(level.Index(x, y));
}

bool IsSingleChannel(const IplImage* image, int depth) {
  return image != nullptr && image->depth == depth && image->nChannels == 1;
}

}  // namespace

IplImage* CGridGaps::Process(IplImage* grid, IplImage* mask, double noData, double tolerance) {
  if (!IsSingleChannel(grid, IPL_DEPTH_32F)) return nullptr;
  const cv::Mat source = cv::cvarrToMat(grid);
  cv::Mat maskView;
  if (mask != nullptr) {
    if (!IsSingleChannel(mask, IPL_DEPTH_8U)) return nullptr;
    maskView = cv::cvarrToMat(mask);
    if (maskView.size() != source.size()) return nullptr;
  }
  if (!(tolerance > 0)) tolerance = kDefaultTolerance;

  MembraneGrid level;
  std::vector<std::uint8_t> fillable;
  Classify(source, maskView, static_cast<float>(noData), level, fillable);
  FillRings(level, fillable);
  if (level.gaps.empty()) return nullptr;
  gridlib::SolveMembrane(level, tolerance * kMoveFraction, &GRV_PumpMessages);

  IplImage* result = cvCreateImage(cvSize(source.cols, source.rows), IPL_DEPTH_32F, 1);
  cv::Mat output = cv::cvarrToMat(result);
  source.copyTo(output);
  for (int i : level.gaps) output.at<float>(i / level.Stride() - 1, i % level.Stride() - 1) = level.z[i];
  return result;
}
