#include "engine/clouds/DSMBlockFusion.h"

#include <algorithm>
#include <cmath>

#include "engine/clouds/DSMCellFusion.h"
#include "engine/clouds/GridTypes.h"

namespace quivane::clouds {

namespace {

constexpr int kWindowRadius = 2;
constexpr double kWindowWeightScale = 25.0;  // 2 sigma^2, sigma = 2.5 sqrt(2) cells
constexpr double kCentreShare = 0.3;         // of the tile's radius, within which a band weighs 1
constexpr double kRimWeight = 0.5;

struct Window {
  int firstRow, lastRow, firstColumn, lastColumn;
};

Window WindowAround(const TileBandRecord& record, int px, int py, int radius) {
  return {std::max(0, py - radius), std::min(record.height - 1, py + radius), std::max(0, px - radius),
          std::min(record.width - 1, px + radius)};
}

// Mean of the window's heights weighted by 1 - d^2 / 25; the pixel's own height weighs 1, so the
// weights never sum to 0.
double WeightedWindowMean(const TileBandRecord& record, int px, int py) {
  const Window w = WindowAround(record, px, py, kWindowRadius);
  double weights = 0, weighted = 0;
  for (int row = w.firstRow; row <= w.lastRow; ++row) {
    for (int column = w.firstColumn; column <= w.lastColumn; ++column) {
      const float v = record.At(column, row);
      if (v == kNoDataHeight) continue;
      const double d2 = double(row - py) * (row - py) + double(column - px) * (column - px);
      const double weight = 1.0 - d2 / kWindowWeightScale;
      weights += weight;
      weighted += weight * v;
    }
  }
  return weighted / weights;
}

double CentreWeight(const TileBandRecord& record, double x, double y) {
  const double distance = std::hypot(x - record.centreX, y - record.centreY);
  const double inner = kCentreShare * record.radius;
  if (distance <= inner) return 1.0;
  return 1.0 - (distance - inner) * kRimWeight / (record.radius - inner);
}

template <typename CellFunction>
void ForEachCell(const BlockCells& cells, cv::Mat& heights, CellFunction fuse) {
  for (int y = 0; y < heights.rows; ++y) {
    float* row = heights.ptr<float>(y);
    const double cy = cells.top - y * cells.cellSize;
    for (int x = 0; x < heights.cols; ++x) {
      double height = 0;
      row[x] = fuse(cells.left + x * cells.cellSize, cy, height) && height != kNoDataHeight
                   ? static_cast<float>(height)
                   : kNoDataHeight;
    }
  }
}

}  // namespace

void FuseBlockRobust(const std::vector<TileBandRecord>& records, const BlockCells& cells, double spreadLimit,
                     cv::Mat& heights) {
  std::vector<FusionCandidate> candidates;
  candidates.reserve(records.size());
  ForEachCell(cells, heights, [&](double x, double y, double& height) {
    candidates.clear();
    for (const TileBandRecord& record : records) {
      int px, py;
      if (!record.Pixel(x, y, px, py) || record.At(px, py) == kNoDataHeight) continue;
      candidates.push_back({WeightedWindowMean(record, px, py), CentreWeight(record, x, y)});
    }
    return FuseRobust(candidates, spreadLimit, height);
  });
}

void FuseBlockByHistogram(const std::vector<TileBandRecord>& records, const BlockCells& cells,
                          cv::Mat& heights) {
  std::vector<double> samples;
  samples.reserve(records.size() * 9);
  ForEachCell(cells, heights, [&](double x, double y, double& height) {
    samples.clear();
    bool hit = false;
    for (const TileBandRecord& record : records) {
      int px, py;
      if (!record.Pixel(x, y, px, py)) continue;
      hit = hit || record.At(px, py) != kNoDataHeight;
      const Window w = WindowAround(record, px, py, 1);
      for (int row = w.firstRow; row <= w.lastRow; ++row)
        for (int column = w.firstColumn; column <= w.lastColumn; ++column)
          if (record.At(column, row) != kNoDataHeight) samples.push_back(record.At(column, row));
    }
    return hit && FuseByHistogram(samples, cells.cellSize, height);
  });
}

void FuseBlockWindows(const std::vector<TileBandRecord>& records, const BlockCells& cells, double spreadLimit,
                      cv::Mat& heights) {
  std::vector<FusionCandidate> candidates;
  candidates.reserve(records.size() * 25);
  ForEachCell(cells, heights, [&](double x, double y, double& height) {
    candidates.clear();
    for (const TileBandRecord& record : records) {
      int px, py;
      if (!record.Pixel(x, y, px, py)) continue;
      const Window w = WindowAround(record, px, py, kWindowRadius);
      for (int row = w.firstRow; row <= w.lastRow; ++row)
        for (int column = w.firstColumn; column <= w.lastColumn; ++column)
          if (record.At(column, row) != kNoDataHeight) candidates.push_back({record.At(column, row), 1.0});
    }
    return FuseRobust(candidates, spreadLimit, height);
  });
}

void FuseBlockSingleValues(const std::vector<TileBandRecord>& records, const BlockCells& cells,
                           double spreadLimit, cv::Mat& heights) {
  std::vector<double> values;
  values.reserve(records.size());
  ForEachCell(cells, heights, [&](double x, double y, double& height) {
    values.clear();
    for (const TileBandRecord& record : records) {
      int px, py;
      if (record.Pixel(x, y, px, py) && record.At(px, py) != kNoDataHeight)
        values.push_back(record.At(px, py));
    }
    return FuseSingleValues(values, spreadLimit, height);
  });
}

}  // namespace quivane::clouds
