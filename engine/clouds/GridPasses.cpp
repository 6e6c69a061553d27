/*
 * Turns a point cloud into a height grid by way of several random thinnings. PrepareGridPasses
 * checks the arguments and fills the input that the passes share; RunGridPass then thins,
 * triangulates and rasterises into the grid it is given, and FusePassGrids reduces the grids of
 * the passes to one image by a clipped mean per cell. The shared input points into the caller's
 * coordinate vector, which must therefore outlive the passes and not be resized meanwhile. A pass
 * depends on that input and its index, not on other passes.
 */
#include "engine/clouds/GridPasses.h"

#include <omp.h>
#include <opencv2/core/core_c.h>
#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "engine/clouds/GridTypes.h"
#include "engine/common/ImageRows.h"
#include "platform/delaunay/DLVDelaunay2D.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

namespace {

constexpr int kOnRatio = 2;         // without a binding limit a pass keeps about every second point
constexpr double kLineReach = 1e6;  // heights beyond +-1e6 are not intersections of the cell's line
constexpr int kTrianglesPerPump = 4096;

// An extent of 0.3 with cells of 0.1 divides to 2.9999999999999996; the margin lifts it to 3
// before truncation, while 2.9 still gives 2.
bool CellCountFits(double extent, double cellSize, int& count) {
  // Truncated, with a margin for rounding so that an extent of exactly k cells gives k cells.
  const double cells = std::trunc(extent / cellSize * (1 + 1e-12) + 1e-9);
  // Written as a negation so that NaN is refused along with extents below one cell.
  if (!(cells >= 1) || cells > std::numeric_limits<int>::max()) return false;
  count = static_cast<int>(cells);
  return true;
}

vtkSmartPointer<vtkPolyData> SamplePolyData(const GridPassInput& input,
                                            const std::vector<std::int64_t>& sample) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  // vtkPoints holds floats by default; without this the cast to vtkDoubleArray below would give
  // null.
  points->SetDataTypeToDouble();
  points->SetNumberOfPoints(static_cast<vtkIdType>(sample.size()));
  double* out = vtkDoubleArray::SafeDownCast(points->GetData())->GetPointer(0);
  for (size_t i = 0; i < sample.size(); ++i) std::copy_n(input.xyz + 3 * sample[i], 3, out + 3 * i);
  auto verts = vtkSmartPointer<vtkCellArray>::New();
  for (vtkIdType i = 0; i < static_cast<vtkIdType>(sample.size()); ++i) verts->InsertNextCell(1, &i);
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetVerts(verts);
  return polyData;
}

std::vector<double> TriangulateDelaunay2D(vtkPolyData* sample) {
  // Take adopts the returned reference without adding one, so the mesh is released when this
  // function returns.
  const auto mesh = vtkSmartPointer<vtkPolyData>::Take(DLV_Delaunay2D(sample, 0.0, 0));
  if (!mesh) return {};
  return TriangleCorners(mesh);
}

}  // namespace

std::vector<double> TriangleCorners(vtkPolyData* mesh) {
  std::vector<double> triangles;
  vtkCellArray* polys = mesh->GetPolys();
  if (polys == nullptr || mesh->GetPoints() == nullptr) return triangles;
  auto ids = vtkSmartPointer<vtkIdList>::New();
  triangles.reserve(static_cast<size_t>(polys->GetNumberOfCells()) * 9);
  // The traversal position is kept in the cell array itself, so two threads must not walk the same
  // mesh at once.
  for (polys->InitTraversal(); polys->GetNextCell(ids);) {
    if (ids->GetNumberOfIds() != 3) continue;
    for (int corner = 0; corner < 3; ++corner) {
      double xyz[3];
      mesh->GetPoints()->GetPoint(ids->GetId(corner), xyz);
      triangles.insert(triangles.end(), xyz, xyz + 3);
    }
  }
  return triangles;
}

bool PrepareGridPasses(vtkPolyData* cloud, const double* bounds, double cellSize, int passCount,
                       double thinningSpacing, int mode, double tuning1, double tuning2,
                       std::vector<double>& coordinates, GridPassInput& input) {
  if (cloud == nullptr || bounds == nullptr || passCount < 1 || cloud->GetPoints() == nullptr) return false;
  const vtkIdType pointCount = cloud->GetNumberOfPoints();
  if (pointCount < passCount) return false;
  // The negated comparisons refuse NaN as well as zero and negative sizes. From here on a refusal
  // can leave input partly filled, so it is of use only after true.
  if (!(cellSize > 0) || !(thinningSpacing > 0)) return false;

  GridGeometry& grid = input.grid;
  grid.xmin = bounds[0];
  grid.xmax = bounds[1];
  grid.ymin = bounds[2];
  grid.ymax = bounds[3];
  grid.cellSize = cellSize;
  if (!CellCountFits(grid.xmax - grid.xmin, cellSize, grid.columns)) return false;
  if (!CellCountFits(grid.ymax - grid.ymin, cellSize, grid.rows)) return false;

  // One point per square of thinningSpacing: an extent of 100 by 50 with a spacing of 0.5 allows
  // 200 * 100 = 20000 points. An area smaller than one such square gives 0, and the passes then
  // keep no points.
  const double limit =
      std::trunc((grid.xmax - grid.xmin) / thinningSpacing * ((grid.ymax - grid.ymin) / thinningSpacing));
  if (!(limit <= std::numeric_limits<int>::max())) return false;
  input.thinningLimit = static_cast<std::int64_t>(limit);

  coordinates.resize(static_cast<size_t>(pointCount) * 3);
  vtkDataArray* data = cloud->GetPoints()->GetData();
  // GetTuple converts to double whatever type the cloud stores its points in.
  for (vtkIdType i = 0; i < pointCount; ++i) data->GetTuple(i, &coordinates[3 * i]);
  input.xyz = coordinates.data();
  input.pointCount = pointCount;
  input.mode = mode;
  input.tuning1 = tuning1;
  input.tuning2 = tuning2;
  return true;
}

std::vector<std::int64_t> ThinningSample(std::int64_t pointCount, std::int64_t limit, int passIndex) {
  std::vector<std::int64_t> sample;
  if (limit <= 0 || pointCount <= 0) return sample;
  // The cap makes the mean jump about pointCount / limit, so that the sample spans the whole cloud
  // instead of its start. For 1000 points and a limit of 100 it is 19: jumps run from 1 to 19 and
  // average 10. The other branch gives 3, hence jumps of 1 to 3 that average 2.
  const double cap = static_cast<double>(pointCount) / kOnRatio > static_cast<double>(limit)
                         ? 2.0 * static_cast<double>(pointCount) / static_cast<double>(limit) - 1
                         : 2.0 * kOnRatio - 1;
  std::seed_seq seed{0x9d2c5680u, static_cast<unsigned>(passIndex)};
  std::mt19937_64 generator(seed);
  sample.reserve(static_cast<size_t>(std::min(limit, pointCount)));
  // Point 0 is kept in every sample. Short jumps can reach the limit before the cloud's end, and
  // long ones can reach the end with fewer points than the limit.
  for (std::int64_t id = 0; id < pointCount && static_cast<std::int64_t>(sample.size()) < limit;) {
    sample.push_back(id);
    // The top 53 of the 64 bits fit a double exactly, so no rounding can bring u up to 1.
    const double u = static_cast<double>(generator() >> 11) * 0x1.0p-53;  // portable uniform in [0, 1)
    id += 1 + static_cast<std::int64_t>(u * cap);
  }
  return sample;
}

std::vector<double> TriangulateSample(const GridPassInput& input, const std::vector<std::int64_t>& sample) {
  if (sample.empty()) return {};
  vtkSmartPointer<vtkPolyData> polyData = SamplePolyData(input, sample);
  switch (input.mode) {
    case 0:
      return TriangulateVtkDelaunay(polyData, input.tuning1, input.tuning2);
    case 1:
      // Without a positive tuning1 the radius follows the grid: cells of 0.5 give 12.5.
      return TriangulateGreedyProjection(polyData,
                                         input.tuning1 > 0 ? input.tuning1 : 25 * input.grid.cellSize);
    case 2:
      return TriangulateDelaunay2D(polyData);
    default:
      // An unknown mode gives no triangles, so its pass stays without heights.
      return {};
  }
}

void RasteriseTriangle(const double corners[9], const GridGeometry& geometry, float* grid) {
  const double* p[3] = {corners, corners + 3, corners + 6};
  double centroid[3];
  for (int axis = 0; axis < 3; ++axis) centroid[axis] = (p[0][axis] + p[1][axis] + p[2][axis]) / 3.0;

  // Plane normal from the corners as read; the plane passes through the centroid.
  const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const double normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  // The tilt is tested relative to the normal's length, so the outcome does not depend on the
  // triangle's size.
  if (!(length > 0) || !(std::fabs(normal[2]) > 1e-12 * length)) return;  // degenerate or vertical
  // The slopes follow from the normal being perpendicular to the plane. Corners (0,0,0), (1,0,1)
  // and (0,1,0) give the normal (-1,0,1), hence slopeX 1 and slopeY 0.
  const double slopeX = -normal[0] / normal[2];
  const double slopeY = -normal[1] / normal[2];

  // The inside test uses the triangle enlarged by two cells about its centroid.
  double xs[3];
  double ys[3];
  for (int i = 0; i < 3; ++i) {
    const double dx = p[i][0] - centroid[0];
    const double dy = p[i][1] - centroid[1];
    const double dz = p[i][2] - centroid[2];
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(distance > 0)) return;
    // Each corner moves two cells away from the centroid, measured in space: at distance 4 with
    // cells of 1 the scale is 1.5. On a steep triangle much of that shift is vertical, so the
    // outline grows less in x and y.
    const double scale = (distance + 2 * geometry.cellSize) / distance;
    xs[i] = centroid[0] + dx * scale;
    ys[i] = centroid[1] + dy * scale;
  }

  // The box comes from the corners as read, not the enlarged ones, so the enlargement cannot carry
  // heights more than half a cell beyond it.
  const double minX = std::min({p[0][0], p[1][0], p[2][0]});
  const double maxX = std::max({p[0][0], p[1][0], p[2][0]});
  const double minY = std::min({p[0][1], p[1][1], p[2][1]});
  const double maxY = std::max({p[0][1], p[1][1], p[2][1]});
  const double cs = geometry.cellSize;
  // Rounded to nearest, halves to even; clamped to the inner cells, the only ones ever written.
  auto window = [](double value, int lowest, int highest) {
    const double rounded = std::nearbyint(value);
    return static_cast<int>(std::clamp(rounded, static_cast<double>(lowest), static_cast<double>(highest)));
  };
  // c1 and r1 are exclusive ends. Corners from 3.4 to 7.6 cells give 3 and 8, so columns 3 to 7; a
  // triangle from 3.6 to 4.4 gives 4 twice and writes nothing.
  const int c0 = window((minX - geometry.xmin) / cs, 1, geometry.columns - 1);
  const int c1 = window((maxX - geometry.xmin) / cs, 1, geometry.columns - 1);
  // Rows count downwards from ymax, so the largest y gives the first row.
  const int r0 = window((geometry.ymax - maxY) / cs, 1, geometry.rows - 1);
  const int r1 = window((geometry.ymax - minY) / cs, 1, geometry.rows - 1);

  for (int r = r0; r < r1; ++r) {
    const double y = geometry.ymax - (r + 0.5) * cs;
    // The crossings of the row's line with the enlarged edges, by the rule of PointInPolygonXY:
    // a cell centre x lies inside exactly when low <= x < high.
    double crossings[2];
    int found = 0;
    for (int i = 0, j = 2; i < 3; j = i++) {
      // The half-open comparison counts a corner lying on the line once where the outline passes
      // through it, so a triangle has 0 or 2 crossings. A horizontal edge meets neither condition,
      // which keeps the division free of a zero divisor.
      if ((ys[i] <= y && y < ys[j]) || (ys[j] <= y && y < ys[i])) {
        if (found < 2) crossings[found] = (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i];
        ++found;
      }
    }
    if (found != 2) continue;
    const double low = std::min(crossings[0], crossings[1]);
    const double high = std::max(crossings[0], crossings[1]);
    // The run of centres in [low, high): estimated, then settled by the exact test at both ends.
    auto centre = [&](int c) { return geometry.xmin + (c + 0.5) * cs; };
    auto firstAtOrAfter = [&](double edge) {
      // With xmin 0 and cells of 1, an edge at 3.2 gives column 3, whose centre is 3.5. A high
      // edge at 5.5 gives 5 as the exclusive end, so the centre at 5.5 stays out.
      const double estimate = std::ceil((edge - geometry.xmin) / cs - 0.5);
      // A result of c1 means that no centre in the window reaches the edge. The clamp needs c0 <=
      // c1, which holds because both ends are rounded and clamped alike.
      int c = static_cast<int>(std::clamp(estimate, static_cast<double>(c0), static_cast<double>(c1)));
      while (c > c0 && centre(c - 1) >= edge) --c;
      while (c < c1 && centre(c) < edge) ++c;
      return c;
    };
    const int first = firstAtOrAfter(low);
    const int end = firstAtOrAfter(high);
    float* row = grid + static_cast<size_t>(r) * static_cast<size_t>(geometry.columns);
    const double zRow = centroid[2] + slopeY * (y - centroid[1]);
    for (int c = first; c < end; ++c) {
      const double z = zRow + slopeX * (centre(c) - centroid[0]);
      // Enlarged triangles overlap their neighbours; where they do, the later one in the list
      // overwrites the earlier.
      if (std::fabs(z) <= kLineReach) row[c] = static_cast<float>(z);
    }
  }
}

void RunGridPass(const GridPassInput& input, int passIndex, float* grid) {
  // Clearing first lets a pass without sample or triangles count as no-data in every cell, which
  // the fusion skips.
  std::fill(grid, grid + input.grid.CellCount(), kNoDataHeight);
  const std::vector<std::int64_t> sample = ThinningSample(input.pointCount, input.thinningLimit, passIndex);
  GRV_PumpMessages();
  const std::vector<double> triangles = TriangulateSample(input, sample);
  GRV_PumpMessages();
  const size_t triangleCount = triangles.size() / 9;
  for (size_t t = 0; t < triangleCount; ++t) {
    if (t % kTrianglesPerPump == 0) GRV_PumpMessages();
    RasteriseTriangle(&triangles[9 * t], input.grid, grid);
  }
}

namespace {

// The mean of the values within 2 sigma of the mean of one cell's valid values, or no-data.
float FuseCell(const std::vector<std::vector<float>>& passes, size_t cell, std::vector<float>& values) {
  // values is scratch space with room for one entry per pass. Only its first count entries belong
  // to this cell, so it needs no clearing between cells.
  size_t count = 0;
  double sum = 0;
  for (const std::vector<float>& pass : passes) {
    if (pass[cell] != kNoDataHeight) {
      values[count++] = pass[cell];
      sum += pass[cell];
    }
  }
  if (count == 0) return kNoDataHeight;
  const float mean = static_cast<float>(sum / static_cast<double>(count));
  double squares = 0;
  for (size_t i = 0; i < count; ++i) squares += static_cast<double>(values[i] - mean) * (values[i] - mean);
  // The divisor is count, not count - 1, so a deviation is at most sqrt(count - 1) sigmas: apart
  // from rounding, clipping takes six values or more. Five values of 10 and one of 20 have mean
  // 11.67 and sigma 3.73; the 20 lies 8.33 away, beyond 7.45, and the result is 10.
  const float sigma =
      squares == 0 ? 0.0f : static_cast<float>(std::sqrt(squares / static_cast<double>(count)));
  double keptSum = 0;
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    // The comparison must admit equality: with identical values sigma is 0 and so is each
    // deviation.
    if (std::fabs(static_cast<double>(values[i] - mean)) <= 2.0 * sigma) {
      keptSum += values[i];
      ++kept;
    }
  }
  return kept == 0 ? kNoDataHeight : static_cast<float>(keptSum / static_cast<double>(kept));
}

}  // namespace

IplImage* FusePassGrids(const std::vector<std::vector<float>>& passes, const GridGeometry& geometry,
                        int threads) {
  // The caller owns the image and releases it with cvReleaseImage.
  IplImage* result = cvCreateImage(cvSize(geometry.columns, geometry.rows), IPL_DEPTH_32F, 1);
  if (result == nullptr) return nullptr;
    // Cells are fused independently, so the rows may be shared among threads without changing a bit.
#pragma omp parallel num_threads(std::max(threads, 1))
  {
    // Declared inside the parallel region, so each thread has its own buffer.
    std::vector<float> values(passes.size());
    // Thread 0 of an OpenMP team is the thread that entered the region.
    const bool callingThread = omp_get_thread_num() == 0;
#pragma omp for schedule(static)
    for (int r = 0; r < geometry.rows; ++r) {
      if (callingThread && r % 10 == 0) GRV_PumpMessages();
      float* out = FloatRow(result, r);
      for (int c = 0; c < geometry.columns; ++c) {
        out[c] = FuseCell(passes, static_cast<size_t>(r) * geometry.columns + c, values);
      }
    }
  }
  return result;
}

int PointInPolygonXY(int n, const double* xs, const double* ys, double x, double y) {
  int inside = 0;
  // j trails i and starts at the last vertex, which closes the polygon; with n of 0 the loop is
  // skipped and the result is 0.
  for (int i = 0, j = n - 1; i < n; j = i++) {
    if ((ys[i] <= y && y < ys[j]) || (ys[j] <= y && y < ys[i])) {
      // Each crossing to the right of the point flips the result. In the unit square at y = 0.5, x
      // = 0 has one crossing to its right, at 1, and is inside; x = 1 has none and is outside.
      // RasteriseTriangle relies on the same rule, so the two must change together.
      if ((xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i] > x) inside = !inside;
    }
  }
  return inside;
}

}  // namespace quivane::clouds
