// The surface of one iteration of the multiscale curvature classification (CMCCGroundFilter): a
// raster of square cells laid over the points, the points ordered by cell, the interpolated
// surface of the points still taken as ground, its 3 x 3 mean, and its height under a point.
// Internal to the grid library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gridlib {

// The cells over the points' bounds: column c, row r (rows from the north) covers
// [x0 + c cell, x0 + (c + 1) cell) x (y1 - (r + 1) cell, y1 - r cell]; its value stands for its
// centre.
struct MccRaster {
  double x0 = 0.0;
  double y1 = 0.0;
  double cell = 1.0;
  int columns = 0;
  int rows = 0;

  std::size_t CellCount() const { return static_cast<std::size_t>(columns) * rows; }
  std::size_t CellOf(double x, double y) const;
};

// The points sorted by the cell they fall in: the points of cell i are order[first[i]] to
// order[first[i + 1] - 1].
struct MccCellIndex {
  MccRaster raster;
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> first;
};

// Lays cells of the given size over the points and sorts them by cell. false when the raster would
// need more than maxCells cells.
bool BuildCellIndex(const double* x, const double* y, std::size_t count, double cell, std::size_t maxCells,
                    MccCellIndex& index);

// Work images of ComputeSmoothedSurface, kept from one iteration to the next.
struct MccSurfaceBuffers {
  std::vector<float> heights;          // mean height of a cell's ground points, NaN for none
  std::vector<float> filled;           // the heights with the empty cells near ground interpolated
  std::vector<std::uint8_t> occupied;  // 255 where a cell holds a ground point
  std::vector<std::uint8_t> near;      // 255 within two cells of an occupied cell
};

// The smoothed surface of the ground points (ground[i] != 0) for one iteration, rows from the
// north: every cell within two cells of a ground point gets the mean height of its ground points,
// or, when it holds none, the thin-plate spline through the nearest cells that hold some (about a
// dozen within six rings); then each of those cells takes the mean of its 3 x 3 neighbourhood.
// Cells farther from the ground points are NaN. Runs in parallel over rows (OpenMP).
void ComputeSmoothedSurface(const MccCellIndex& index, const double* z, const std::uint8_t* ground,
                            MccSurfaceBuffers& buffers, std::vector<float>& smoothed);

// The smoothed surface under (x, y): bilinear between the four nearest cell centres, the edge
// cells extended outward; NaN cells count as missing and the rest are reweighted.
double SampleSurface(const MccRaster& raster, const std::vector<float>& smoothed, double x, double y);

// The thin-plate spline with a little smoothing through samples at cell offsets (dx, dy) with
// heights z, evaluated at offset (0, 0) and kept within the samples' range widened by half of it.
// Fewer than three samples, or samples on one line, give the inverse-square-distance mean.
double ThinPlateSplineAtOrigin(const std::vector<float>& dx, const std::vector<float>& dy,
                               const std::vector<double>& z);

}  // namespace gridlib
