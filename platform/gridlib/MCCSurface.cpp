// The interpolated and smoothed surface of one iteration of the multiscale curvature
// classification.
#include "platform/gridlib/MCCSurface.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace gridlib {

namespace {

// Points are bucketed by cell once in BuildCellIndex, and the resulting index can serve repeated
// calls of ComputeSmoothedSurface while the ground flags change. Each such call runs three passes
// over the shared buffers: cell means of the ground points, spline values for empty cells near
// them, then the smoothing. SampleSurface reads the finished raster back at a position. NaN marks
// a cell without a height throughout, and the passes that read heights skip it and work with what
// remains. The z and ground arrays must follow the point order of the x and y the index was built
// from.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kNearCells = 2;       // the 3 x 3 mean and the bilinear sample reach two cells
constexpr int kMaxRing = 6;         // rings searched for spline samples around an empty cell
constexpr int kWantedSamples = 12;  // a ring is completed once this many samples were found
constexpr int kMaxSamples = 24;     // the nearest ones are kept beyond this
constexpr double kSplineSmoothing = 0.5;

using SplineMatrix =
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, kMaxSamples + 3, kMaxSamples + 3>;
using SplineVector = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, kMaxSamples + 3, 1>;

// Taking the squared distance d saves a square root, since r^2 log r = 0.5 d log d; d = 4 gives 2
// log 4 = 4 log 2. Zero needs its own branch because 0 times log 0 would be NaN, while the limit
// is 0.
double Kernel(double squaredDistance) {
  return squaredDistance > 0.0 ? 0.5 * squaredDistance * std::log(squaredDistance) : 0.0;  // r^2 log r
}

double InverseDistanceMean(const std::vector<float>& dx, const std::vector<float>& dy,
                           const std::vector<double>& z) {
  double weights = 0.0, sum = 0.0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    // Samples at distances 1 and 2 with heights 10 and 20 weigh 1 and 0.25, giving 15 / 1.25 = 12.
    // The floor keeps a sample at offset zero from dividing by zero.
    const double w = 1.0 / std::max(1e-12, double(dx[i]) * dx[i] + double(dy[i]) * dy[i]);
    weights += w;
    sum += w * z[i];
  }
  return weights > 0.0 ? sum / weights : std::numeric_limits<double>::quiet_NaN();
}

// Samples for an empty cell: the occupied cells of the rings around it, ring by ring until enough
// were found; the nearest kMaxSamples of them.
void GatherSamples(const MccRaster& raster, const std::vector<float>& heights, int column, int row,
                   std::vector<float>& dx, std::vector<float>& dy, std::vector<double>& z) {
  dx.clear(), dy.clear(), z.clear();
  // The count is tested only between rings, so a started ring is finished and no side of the cell
  // is favoured. Ring 1 has just 8 cells, so ring 2 is searched too.
  for (int ring = 1; ring <= kMaxRing && static_cast<int>(z.size()) < kWantedSamples; ++ring) {
    for (int r = row - ring; r <= row + ring; ++r) {
      if (r < 0 || r >= raster.rows) continue;
      const bool edgeRow = r == row - ring || r == row + ring;
      // The top and bottom rows of a ring visit every column, the rows between only the two end
      // columns. Ring 2 thus has 5 + 5 + 3 x 2 = 16 cells.
      for (int c = column - ring; c <= column + ring; c += edgeRow ? 1 : 2 * ring) {
        if (c < 0 || c >= raster.columns) continue;
        const float value = heights[static_cast<std::size_t>(r) * raster.columns + c];
        if (std::isnan(value)) continue;
        dx.push_back(static_cast<float>(c - column));
        dy.push_back(static_cast<float>(r - row));
        z.push_back(value);
      }
    }
  }
  // The cut to kMaxSamples is also what lets the spline system fit its fixed-capacity matrices.
  if (z.size() <= kMaxSamples) return;
  std::vector<int> order(z.size());
  std::iota(order.begin(), order.end(), 0);
  std::nth_element(order.begin(), order.begin() + kMaxSamples, order.end(), [&](int a, int b) {
    const float da = dx[a] * dx[a] + dy[a] * dy[a], db = dx[b] * dx[b] + dy[b] * dy[b];
    // Equal distances are common on a grid; breaking ties by index makes the chosen set well
    // defined.
    return da < db || (da == db && a < b);
  });
  order.resize(kMaxSamples);
  std::vector<float> keptX, keptY;
  std::vector<double> keptZ;
  for (int i : order) keptX.push_back(dx[i]), keptY.push_back(dy[i]), keptZ.push_back(z[i]);
  dx.swap(keptX), dy.swap(keptY), z.swap(keptZ);
}

void MeanHeights(const MccCellIndex& index, const double* z, const std::uint8_t* ground,
                 MccSurfaceBuffers& buffers) {
  const std::size_t cells = index.raster.CellCount();
  buffers.heights.assign(cells, kNaN);
  buffers.occupied.assign(cells, 0);
#pragma omp parallel for schedule(static)
  // Each pass of the loop writes only its own cell, so the threads need no locking.
  for (long long i = 0; i < static_cast<long long>(cells); ++i) {
    double sum = 0.0;
    int count = 0;
    for (std::uint32_t k = index.first[i]; k < index.first[i + 1]; ++k) {
      const std::uint32_t point = index.order[k];
      if (!ground[point]) continue;
      sum += z[point];
      ++count;
    }
    if (count == 0) continue;
    buffers.heights[i] = static_cast<float>(sum / count);
    buffers.occupied[i] = 255;
  }
}

void FillNearEmptyCells(const MccRaster& raster, MccSurfaceBuffers& buffers) {
  buffers.near.resize(buffers.occupied.size());
  const cv::Mat occupied(raster.rows, raster.columns, CV_8U, buffers.occupied.data());
  cv::Mat near(raster.rows, raster.columns, CV_8U, buffers.near.data());
  // Both matrices wrap the vectors' memory, so near must have its size before this. The 5 x 5
  // square of ones also reaches diagonally.
  cv::dilate(occupied, near, cv::Mat::ones(2 * kNearCells + 1, 2 * kNearCells + 1, CV_8U));
  buffers.filled = buffers.heights;
#pragma omp parallel
  {
    std::vector<float> dx, dy;
    std::vector<double> z;
#pragma omp for schedule(dynamic, 8)
    for (int row = 0; row < raster.rows; ++row) {
      for (int column = 0; column < raster.columns; ++column) {
        const std::size_t i = static_cast<std::size_t>(row) * raster.columns + column;
        if (!buffers.near[i] || buffers.occupied[i]) continue;
        // Samples come from heights, not from filled, so interpolated cells never feed other
        // splines and the order of the threads doesn't matter.
        GatherSamples(raster, buffers.heights, column, row, dx, dy, z);
        if (!z.empty()) buffers.filled[i] = static_cast<float>(ThinPlateSplineAtOrigin(dx, dy, z));
      }
    }
  }
}

}  // namespace

std::size_t MccRaster::CellOf(double x, double y) const {
  // Clamping assigns a position outside the raster to the nearest edge cell.
  const int column = std::clamp(static_cast<int>(std::floor((x - x0) / cell)), 0, columns - 1);
  const int row = std::clamp(static_cast<int>(std::floor((y1 - y) / cell)), 0, rows - 1);
  return static_cast<std::size_t>(row) * columns + column;
}

bool BuildCellIndex(const double* x, const double* y, std::size_t count, double cell, std::size_t maxCells,
                    MccCellIndex& index) {
  if (count == 0 || !(cell > 0.0)) return false;
  double xmin = x[0], xmax = x[0], ymin = y[0], ymax = y[0];
  for (std::size_t i = 1; i < count; ++i) {
    xmin = std::min(xmin, x[i]), xmax = std::max(xmax, x[i]);
    ymin = std::min(ymin, y[i]), ymax = std::max(ymax, y[i]);
  }
  // The extra cell holds the points on the far edge: a span of 10 with cells of 2.5 gives 4 + 1 =
  // 5 columns.
  const double columns = std::floor((xmax - xmin) / cell) + 1.0;
  const double rows = std::floor((ymax - ymin) / cell) + 1.0;
  // The product is formed in double, before the casts to int, and the negated test also refuses
  // NaN.
  if (!(columns * rows <= static_cast<double>(maxCells))) return false;
  MccRaster& raster = index.raster;
  raster.x0 = xmin, raster.y1 = ymax, raster.cell = cell;
  raster.columns = static_cast<int>(columns), raster.rows = static_cast<int>(rows);
  // A counting sort by cell.
  index.first.assign(raster.CellCount() + 1, 0);
  // Counts go one slot to the right so that the running sum yields start positions: counts 2, 0, 3
  // are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
  for (std::size_t i = 0; i < count; ++i) ++index.first[raster.CellOf(x[i], y[i]) + 1];
  std::partial_sum(index.first.begin(), index.first.end(), index.first.begin());
  // A separate write cursor per cell leaves the start positions intact.
  std::vector<std::uint32_t> next(index.first.begin(), index.first.end() - 1);
  index.order.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    index.order[next[raster.CellOf(x[i], y[i])]++] = static_cast<std::uint32_t>(i);
  return true;
}

void ComputeSmoothedSurface(const MccCellIndex& index, const double* z, const std::uint8_t* ground,
                            MccSurfaceBuffers& buffers, std::vector<float>& smoothed) {
  const MccRaster& raster = index.raster;
  // The order matters: the filling reads heights and occupied from this step, and the smoothing
  // below reads near and filled from the filling.
  MeanHeights(index, z, ground, buffers);
  FillNearEmptyCells(raster, buffers);
  smoothed.assign(raster.CellCount(), kNaN);
#pragma omp parallel for schedule(static)
  for (int row = 0; row < raster.rows; ++row) {
    for (int column = 0; column < raster.columns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row) * raster.columns + column;
      if (!buffers.near[i]) continue;
      double sum = 0.0;
      int count = 0;
      for (int r = std::max(0, row - 1); r <= std::min(raster.rows - 1, row + 1); ++r) {
        for (int c = std::max(0, column - 1); c <= std::min(raster.columns - 1, column + 1); ++c) {
          // Reading filled while writing smoothed keeps already averaged values out of the
          // neighbours' means.
          const float value = buffers.filled[static_cast<std::size_t>(r) * raster.columns + c];
          if (std::isnan(value)) continue;
          sum += value;
          ++count;
        }
      }
      if (count) smoothed[i] = static_cast<float>(sum / count);
    }
  }
}

double SampleSurface(const MccRaster& raster, const std::vector<float>& smoothed, double x, double y) {
  // Subtracting half a cell puts whole numbers at cell centres. With x0 = 0 and cell 2, x = 4
  // gives 1.5, halfway between columns 1 and 2.
  const double fx = (x - raster.x0) / raster.cell - 0.5;
  const double fy = (raster.y1 - y) / raster.cell - 0.5;
  const int c0 = static_cast<int>(std::floor(fx)), r0 = static_cast<int>(std::floor(fy));
  const double tx = fx - c0, ty = fy - r0;
  double weights = 0.0, sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    // Bit 0 of k picks the column and bit 1 the row. At x = x0 the left column is -1, and both
    // columns clamp to 0, which holds the edge value constant outward.
    const int c = std::clamp(c0 + (k & 1), 0, raster.columns - 1);
    const int r = std::clamp(r0 + (k >> 1), 0, raster.rows - 1);
    const float value = smoothed[static_cast<std::size_t>(r) * raster.columns + c];
    if (std::isnan(value)) continue;
    const double w = ((k & 1) ? tx : 1.0 - tx) * ((k >> 1) ? ty : 1.0 - ty);
    weights += w;
    sum += w * value;
  }
  // With four weights of 0.25 and one cell missing, the sum is divided by 0.75. NaN results when
  // no cell with a height carries weight.
  return weights > 0.0 ? sum / weights : std::numeric_limits<double>::quiet_NaN();
}

double ThinPlateSplineAtOrigin(const std::vector<float>& dx, const std::vector<float>& dy,
                               const std::vector<double>& z) {
  const int n = static_cast<int>(z.size());
  if (n < 3) return InverseDistanceMean(dx, dy, z);
  // Samples on one line leave the spline's plane undetermined.
  Eigen::Matrix3d moments = Eigen::Matrix3d::Zero();
  for (int i = 0; i < n; ++i) {
    const Eigen::Vector3d p(1.0, dx[i], dy[i]);
    moments += p * p.transpose();
  }
  // The determinant vanishes for samples on one line. For whole-cell offsets it is otherwise at
  // least 1, so the limit only absorbs rounding.
  if (std::abs(moments.determinant()) < 1e-6) return InverseDistanceMean(dx, dy, z);

  // Solving for deviations from the mean keeps large elevations out of the system; the mean is
  // added back to the result.
  const double mean = std::accumulate(z.begin(), z.end(), 0.0) / n;
  SplineMatrix system = SplineMatrix::Zero(n + 3, n + 3);
  SplineVector rhs = SplineVector::Zero(n + 3);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      const double ddx = dx[i] - dx[j], ddy = dy[i] - dy[j];
      system(i, j) = system(j, i) = Kernel(ddx * ddx + ddy * ddy);
    }
    // A positive diagonal lets the spline miss its samples slightly instead of passing through
    // each one.
    system(i, i) = kSplineSmoothing;
    system(i, n) = system(n, i) = 1.0;
    system(i, n + 1) = system(n + 1, i) = dx[i];
    system(i, n + 2) = system(n + 2, i) = dy[i];
    rhs(i) = z[i] - mean;
  }
  // The last three diagonal entries are zero, so the elimination needs pivoting.
  const SplineVector solution = system.partialPivLu().solve(rhs);
  // At the origin the plane's two slope terms vanish and only its constant remains.
  double value = mean + solution(n);
  for (int i = 0; i < n; ++i) value += solution(i) * Kernel(double(dx[i]) * dx[i] + double(dy[i]) * dy[i]);
  if (!std::isfinite(value)) return InverseDistanceMean(dx, dy, z);
  const auto [low, high] = std::minmax_element(z.begin(), z.end());
  // Heights from 10 to 14 allow results from 8 to 16; equal heights leave no margin and return
  // that height.
  const double margin = 0.5 * (*high - *low);
  return std::clamp(value, *low - margin, *high + margin);
}

}  // namespace gridlib
