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

// Where a record's pixels are coarser than the block's cells (tiles computed at the images' ground
// sample distance under a finer DSM), the pixels around each cell's point and the point's place
// between their centres, so that the robust rule can interpolate instead of repeating a pixel's
// height over the cells that fall in it.
struct Interpolation {
  std::vector<char> finer;                      // per record
  std::vector<std::vector<int>> columns, rows;  // per record: the pixel west (north) of the point
  std::vector<std::vector<double>> fx, fy;      // and the point's share of the way to the next one

  Interpolation(const std::vector<TileBandRecord>& records, const BlockCells& cells, const cv::Mat& heights)
      : finer(records.size()),
        columns(records.size()),
        rows(records.size()),
        fx(records.size()),
        fy(records.size()) {
    for (size_t r = 0; r < records.size(); ++r) {
      const double* g = records[r].geoTransform;
      finer[r] =
          std::fabs(g[1]) > cells.cellSize * (1 + 1e-9) || std::fabs(g[5]) > cells.cellSize * (1 + 1e-9);
      if (!finer[r]) continue;
      Along(
          heights.cols, [&](int x) { return (cells.left + x * cells.cellSize - g[0]) / g[1]; }, columns[r],
          fx[r]);
      Along(
          heights.rows, [&](int y) { return (cells.top - y * cells.cellSize - g[3]) / g[5]; }, rows[r],
          fy[r]);
    }
  }

  // Pixel centres stand at index + 0.5 of the raster's continuous position.
  template <typename Position>
  static void Along(int count, Position position, std::vector<int>& pixels, std::vector<double>& shares) {
    pixels.resize(static_cast<size_t>(count));
    shares.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const double t = position(i) - 0.5, pixel = std::floor(t);
      pixels[i] = static_cast<int>(pixel);
      shares[i] = t - pixel;
    }
  }
};

// The weighted window means of the four pixels around the cell's point that hold a height,
// bilinear; the own pixel's mean when none of them weighs anything.
double InterpolatedWindowMean(const TileBandRecord& record, const Interpolation& interpolation, size_t r,
                              int x, int y, int px, int py) {
  const int column = interpolation.columns[r][x], row = interpolation.rows[r][y];
  const double fx = interpolation.fx[r][x], fy = interpolation.fy[r][y];
  double sum = 0, weights = 0;
  for (int b = 0; b < 2; ++b) {
    for (int a = 0; a < 2; ++a) {
      const double weight = (a ? fx : 1 - fx) * (b ? fy : 1 - fy);
      const int qx = column + a, qy = row + b;
      if (weight <= 0 || qx < 0 || qx >= record.width || qy < record.firstRow || qy > record.lastRow)
        continue;
      if (record.At(qx, qy) == kNoDataHeight) continue;
      sum += weight * WeightedWindowMean(record, qx, qy);
      weights += weight;
    }
  }
  return weights > 0 ? sum / weights : WeightedWindowMean(record, px, py);
}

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
  const Interpolation interpolation(records, cells, heights);
  ForEachCell<Candidates>(
      cells, heights, [&](Candidates& candidates, int x, int y, double cx, double cy, double& height) {
        candidates.clear();
        for (size_t r = 0; r < records.size(); ++r) {
          int px, py;
          if (!pixels.Pixel(r, x, y, px, py) || records[r].At(px, py) == kNoDataHeight) continue;
          const double mean = interpolation.finer[r]
                                  ? InterpolatedWindowMean(records[r], interpolation, r, x, y, px, py)
                                  : WeightedWindowMean(records[r], px, py);
          candidates.push_back({mean, CentreWeight(records[r], cx, cy)});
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
