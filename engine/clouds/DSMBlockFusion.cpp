#include "engine/clouds/DSMBlockFusion.h"

#include <omp.h>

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
constexpr int kMaxFusionThreads = 8;

using Candidates = std::vector<FusionCandidate>;
using Samples = std::vector<double>;

struct Window {
  int firstRow, lastRow, firstColumn, lastColumn;
};

Window WindowAround(const TileBandRecord& record, int px, int py, int radius) {
  return {std::max(0, py - radius), std::min(record.height - 1, py + radius), std::max(0, px - radius),
          std::min(record.width - 1, px + radius)};
}

// Calls take(height) for every height of the window of `radius` around pixel (px, py), row by row.
template <typename Take>
void ForEachWindowHeight(const TileBandRecord& record, int px, int py, int radius, Take take) {
  const Window w = WindowAround(record, px, py, radius);
  for (int row = w.firstRow; row <= w.lastRow; ++row)
    for (int column = w.firstColumn; column <= w.lastColumn; ++column)
      if (record.At(column, row) != kNoDataHeight) take(record.At(column, row));
}

// 1 - d^2 / 25 for the cells of the 5 x 5 window, d their distance from its centre in cells.
struct WindowWeights {
  double value[2 * kWindowRadius + 1][2 * kWindowRadius + 1];
  WindowWeights() {
    for (int dy = -kWindowRadius; dy <= kWindowRadius; ++dy)
      for (int dx = -kWindowRadius; dx <= kWindowRadius; ++dx)
        value[dy + kWindowRadius][dx + kWindowRadius] = 1.0 - double(dx * dx + dy * dy) / kWindowWeightScale;
  }
};
const WindowWeights kWeights;

// Mean of the window's heights weighted by 1 - d^2 / 25; the pixel's own height weighs 1, so the
// weights never sum to 0.
double WeightedWindowMean(const TileBandRecord& record, int px, int py) {
  const Window w = WindowAround(record, px, py, kWindowRadius);
  double weights = 0, weighted = 0;
  for (int row = w.firstRow; row <= w.lastRow; ++row) {
    const float* cells = record.RowCells(row);
    const double* rowWeights = kWeights.value[row - py + kWindowRadius] + kWindowRadius - px;
    for (int column = w.firstColumn; column <= w.lastColumn; ++column) {
      const float v = cells[column];
      if (v == kNoDataHeight) continue;
      weights += rowWeights[column];
      weighted += rowWeights[column] * v;
    }
  }
  return weighted / weights;
}

double CentreWeight(const TileBandRecord& record, double x, double y) {
  const double dx = x - record.centreX, dy = y - record.centreY;
  const double distance = std::sqrt(dx * dx + dy * dy);
  const double inner = kCentreShare * record.radius;
  if (distance <= inner) return 1.0;
  return 1.0 - (distance - inner) * kRimWeight / (record.radius - inner);
}

// The pixel of every record under every column and row of the block's cells (-1 outside): a
// pixel's column depends on the cell's x alone and its row on y alone.
struct PixelMap {
  std::vector<std::vector<int>> columns, rows;
  PixelMap(const std::vector<TileBandRecord>& records, const BlockCells& cells, const cv::Mat& heights)
      : columns(records.size()), rows(records.size()) {
    for (size_t r = 0; r < records.size(); ++r) {
      columns[r].resize(static_cast<size_t>(heights.cols));
      rows[r].resize(static_cast<size_t>(heights.rows));
      for (int x = 0; x < heights.cols; ++x)
        columns[r][x] = records[r].Column(cells.left + x * cells.cellSize);
      for (int y = 0; y < heights.rows; ++y) rows[r][y] = records[r].Row(cells.top - y * cells.cellSize);
    }
  }
  // False when the record's raster does not reach the cell.
  bool Pixel(size_t record, int x, int y, int& px, int& py) const {
    px = columns[record][x];
    py = rows[record][y];
    return px >= 0 && py >= 0;
  }
};

int FusionThreads() { return std::max(1, std::min(omp_get_max_threads(), kMaxFusionThreads)); }

// Calls fuse(scratch, x, y, X, Y, height) for every cell (x, y) of the block, (X, Y) its upper-left
// corner. Cells are independent, so rows are shared among a team of threads, each with its own
// scratch; the result does not depend on the team.
template <typename Scratch, typename CellFunction>
void ForEachCell(const BlockCells& cells, cv::Mat& heights, CellFunction fuse) {
#pragma omp parallel num_threads(FusionThreads())
  {
    Scratch scratch;
#pragma omp for schedule(static)
    for (int y = 0; y < heights.rows; ++y) {
      float* row = heights.ptr<float>(y);
      const double cy = cells.top - y * cells.cellSize;
      for (int x = 0; x < heights.cols; ++x) {
        double height = 0;
        row[x] = fuse(scratch, x, y, cells.left + x * cells.cellSize, cy, height) && height != kNoDataHeight
                     ? static_cast<float>(height)
                     : kNoDataHeight;
      }
    }
  }
}

}  // namespace

void FuseBlockRobust(const std::vector<TileBandRecord>& records, const BlockCells& cells, double spreadLimit,
                     cv::Mat& heights) {
  const PixelMap pixels(records, cells, heights);
  ForEachCell<Candidates>(
      cells, heights, [&](Candidates& candidates, int x, int y, double cx, double cy, double& height) {
        candidates.clear();
        for (size_t r = 0; r < records.size(); ++r) {
          int px, py;
          if (!pixels.Pixel(r, x, y, px, py) || records[r].At(px, py) == kNoDataHeight) continue;
          candidates.push_back({WeightedWindowMean(records[r], px, py), CentreWeight(records[r], cx, cy)});
        }
        return FuseRobust(candidates, spreadLimit, height);
      });
}

void FuseBlockByHistogram(const std::vector<TileBandRecord>& records, const BlockCells& cells,
                          cv::Mat& heights) {
  const PixelMap pixels(records, cells, heights);
  ForEachCell<Samples>(cells, heights, [&](Samples& samples, int x, int y, double, double, double& height) {
    samples.clear();
    bool hit = false;
    for (size_t r = 0; r < records.size(); ++r) {
      int px, py;
      if (!pixels.Pixel(r, x, y, px, py)) continue;
      hit = hit || records[r].At(px, py) != kNoDataHeight;
      ForEachWindowHeight(records[r], px, py, 1, [&](float v) { samples.push_back(v); });
    }
    return hit && FuseByHistogram(samples, cells.cellSize, height);
  });
}

void FuseBlockWindows(const std::vector<TileBandRecord>& records, const BlockCells& cells, double spreadLimit,
                      cv::Mat& heights) {
  const PixelMap pixels(records, cells, heights);
  ForEachCell<Candidates>(cells, heights,
                          [&](Candidates& candidates, int x, int y, double, double, double& height) {
                            candidates.clear();
                            for (size_t r = 0; r < records.size(); ++r) {
                              int px, py;
                              if (!pixels.Pixel(r, x, y, px, py)) continue;
                              ForEachWindowHeight(records[r], px, py, kWindowRadius, [&](float v) {
                                candidates.push_back({v, 1.0});
                              });
                            }
                            return FuseRobust(candidates, spreadLimit, height);
                          });
}

void FuseBlockSingleValues(const std::vector<TileBandRecord>& records, const BlockCells& cells,
                           double spreadLimit, cv::Mat& heights) {
  const PixelMap pixels(records, cells, heights);
  ForEachCell<Samples>(cells, heights, [&](Samples& values, int x, int y, double, double, double& height) {
    values.clear();
    for (size_t r = 0; r < records.size(); ++r) {
      int px, py;
      if (pixels.Pixel(r, x, y, px, py) && records[r].At(px, py) != kNoDataHeight)
        values.push_back(records[r].At(px, py));
    }
    return FuseSingleValues(values, spreadLimit, height);
  });
}

}  // namespace quivane::clouds
