/*
 * Grids random points taken from known surfaces and checks that the surfaces come back, then tests
 * the fusing of passes, the point-in-polygon rule and the rasterising of triangles on their own.
 * Cloud supplies repeatable points, PolyDataToGrid turns them into an image, and Compare measures
 * that image against the surface at the cell centres. Two results serve as references for others:
 * the serial grid for the parallel one, and the cell-by-cell ReferenceRasterise for
 * RasteriseTriangle. Rows run south from the upper y limit throughout, so row r has its centre at
 * ymax - (r + 0.5) * cellSize.
 */
#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/core/core_c.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "engine/clouds/GridPasses.h"
#include "engine/clouds/GridTypes.h"
#include "engine/clouds/PolyDataToGrid.h"
#include "engine/common/ImageRows.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace {

using quivane::clouds::GridGeometry;
using quivane::clouds::PointInPolygonXY;
using quivane::clouds::RasteriseTriangle;

// n random points over [0, 100] x [0, 100] with z = height(x, y); the same points for a given seed.
vtkSmartPointer<vtkPolyData> Cloud(int n, const std::function<double(double, double)>& height,
                                   unsigned seed = 7) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> coordinate(0.0, 100.0);
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  for (int i = 0; i < n; ++i) {
    // Drawn in two statements to fix the order: as arguments of one call, x and y could be drawn
    // in either order and the points would depend on the compiler.
    const double x = coordinate(generator);
    const double y = coordinate(generator);
    points->InsertNextPoint(x, y, height(x, y));
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

// Takes the column before the row, the reverse of cv::Mat::at.
float Cell(const IplImage* grid, int column, int row) { return quivane::FloatRow(grid, row)[column]; }

// inner counts the cells looked at and valid those with a height; maximum and mean cover the valid
// ones alone. A grid with holes can thus show small errors, and callers must check valid too.
struct Errors {
  int valid = 0;
  int inner = 0;
  double maximum = 0;
  double mean = 0;
};

// Compares the grid's cells with the surface at their centres over [0, 100]^2 with cells of 1.
Errors Compare(const IplImage* grid, const std::function<double(double, double)>& height) {
  Errors errors;
  for (int r = 1; r < grid->height - 1; ++r) {
    for (int c = 1; c < grid->width - 1; ++c) {
      ++errors.inner;
      const float value = Cell(grid, c, r);
      if (value == kNoDataHeight) continue;
      // Row 0 lies at y = 100: cell (1, 1) is compared with the height at (1.5, 98.5).
      const double error = std::fabs(value - height(c + 0.5, 100 - (r + 0.5)));
      errors.maximum = std::max(errors.maximum, error);
      errors.mean += error;
      ++errors.valid;
    }
  }
  // A grid without any height keeps a mean of 0 instead of dividing by zero.
  if (errors.valid > 0) errors.mean /= errors.valid;
  return errors;
}

double Plane(double x, double y) { return 0.3 * x - 0.2 * y + 50; }
double Paraboloid(double x, double y) { return ((x - 50) * (x - 50) + (y - 50) * (y - 50)) / 100; }

TEST(PolyDataToGrid, RecoversPlanesAndParaboloidsInEveryMode) {
  double bounds[4] = {0, 100, 0, 100};
  struct Case {
    const char* name;
    double (*height)(double, double);
    int mode;
    double maximum;
    double mean;
  };
  for (const Case& c :
       {Case{"plane, Delaunay", Plane, 2, 1e-3, 1e-4}, Case{"plane, greedy", Plane, 1, 1e-3, 1e-4},
        // the bounding triangles of vtkDelaunay2D reach a little into the hull's edge cells
        Case{"plane, vtkDelaunay2D", Plane, 0, 0.5, 1e-3},
        Case{"paraboloid, Delaunay", Paraboloid, 2, 0.15, 0.03},
        Case{"paraboloid, greedy", Paraboloid, 1, 0.15, 0.03}}) {
    SCOPED_TRACE(c.name);
    const auto cloud = Cloud(6000, c.height);
    ImagePtr grid(PolyDataToGrid(cloud, bounds, 1.0, 8, 2.0, nullptr, c.mode, 0, 0));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->width, 100);
    ASSERT_EQ(grid->height, 100);
    const Errors errors = Compare(grid.get(), c.height);
    // The inner cells number 98 * 98 = 9604, and the integer division gives 9123, so at least 9124
    // cells need a height.
    EXPECT_GT(errors.valid, errors.inner * 95 / 100);
    EXPECT_LT(errors.maximum, c.maximum);
    EXPECT_LT(errors.mean, c.mean);
    for (int i = 0; i < 100; ++i) {  // the outermost rows and columns are never written
      EXPECT_EQ(Cell(grid.get(), i, 0), kNoDataHeight);
      EXPECT_EQ(Cell(grid.get(), 0, i), kNoDataHeight);
      EXPECT_EQ(Cell(grid.get(), i, 99), kNoDataHeight);
      EXPECT_EQ(Cell(grid.get(), 99, i), kNoDataHeight);
    }
  }
}

TEST(PolyDataToGrid, ParallelResultEqualsTheSerialOneAtEveryThreadCount) {
  const auto cloud = Cloud(5000, Paraboloid);
  // Cells of 0.5 give 161 columns and 180 rows, and the rectangle lies inside the cloud's area.
  double bounds[4] = {10, 90.5, 5, 95};
  ImagePtr serial(PolyDataToGrid(cloud, bounds, 0.5, 12, 3.0, nullptr, 2, 0, 0));
  ASSERT_NE(serial, nullptr);
  // The thread count set below stays in force after the loop, so the former one is kept and put
  // back for the tests that follow.
  const int saved = omp_get_max_threads();
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    ImagePtr parallel(PolyDataToGrid_Parallel(cloud, bounds, 0.5, 12, 3.0, nullptr, 2, 0, 0));
    ASSERT_NE(parallel, nullptr);
    const cv::Mat a = cv::cvarrToMat(serial.get());
    const cv::Mat b = cv::cvarrToMat(parallel.get());
    ASSERT_EQ(a.size(), b.size());
    // Compares bytes, without a tolerance: the order in which threads finish may not change even
    // the last bit of a height.
    EXPECT_EQ(std::memcmp(a.data, b.data, a.total() * a.elemSize()), 0);
  }
  omp_set_num_threads(saved);
}

TEST(PolyDataToGrid, RefusesWhatItCannotGrid) {
  double bounds[4] = {0, 10.9, 0, 10};
  const auto seven = Cloud(7, Plane);
  // The same seed makes its first seven points those of the other cloud, so the two differ only by
  // one point. With 8 as the fourth argument, seven points are refused and eight are accepted.
  const auto eight = Cloud(8, Plane);
  EXPECT_EQ(PolyDataToGrid(nullptr, bounds, 1.0, 8, 1.0, nullptr, 2, 0, 0), nullptr);
  EXPECT_EQ(PolyDataToGrid(seven, bounds, 1.0, 8, 1.0, nullptr, 2, 0, 0), nullptr);
  EXPECT_EQ(PolyDataToGrid_Parallel(seven, bounds, 1.0, 8, 1.0, nullptr, 2, 0, 0), nullptr);
  ImagePtr grid(PolyDataToGrid(eight, bounds, 1.0, 8, 1.0, nullptr, 2, 0, 0));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->width, 10);  // 10.9 cells: the partial column is dropped
  EXPECT_EQ(grid->height, 10);

  double tiny[4] = {0, 0.5, 0, 10};
  EXPECT_EQ(PolyDataToGrid(eight, tiny, 1.0, 8, 1.0, nullptr, 2, 0, 0), nullptr);  // no column
  EXPECT_EQ(PolyDataToGrid(eight, bounds, 0.0, 8, 1.0, nullptr, 2, 0, 0), nullptr);
  EXPECT_EQ(PolyDataToGrid(eight, bounds, 1.0, 8, 0.0, nullptr, 2, 0, 0), nullptr);
  // A thinning limit beyond the int range: M = (10.9 / 1e-5) * (10 / 1e-5) is refused.
  EXPECT_EQ(PolyDataToGrid(eight, bounds, 1.0, 8, 1e-5, nullptr, 2, 0, 0), nullptr);
  // The product is 1.09e6 * 1e6, about 1.09e12, while an int ends at 2147483647. The parallel form
  // has to refuse it as well.
  EXPECT_EQ(PolyDataToGrid_Parallel(eight, bounds, 1.0, 8, 1e-5, nullptr, 2, 0, 0), nullptr);
  EXPECT_EQ(PolyDataToGrid(eight, bounds, 1.0, 0, 1.0, nullptr, 2, 0, 0), nullptr);
}

// Modes 0, 1 and 2 are the ones used above. Another mode is not refused with a null pointer as bad
// arguments are: the caller gets a grid of the full size with no-data in every cell.
TEST(PolyDataToGrid, UnknownModeGivesAnEmptyGrid) {
  double bounds[4] = {0, 100, 0, 100};
  ImagePtr grid(PolyDataToGrid(Cloud(500, Plane), bounds, 1.0, 8, 2.0, nullptr, 3, 0, 0));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(cv::countNonZero(cv::cvarrToMat(grid.get()) != kNoDataHeight), 0);
}

TEST(FusePassGrids, KeepsTheValuesWithinTwoSigmaOfTheMean) {
  // One cell's values in the passes, the 10 lying at the given number of sigma from their mean.
  const struct {
    std::vector<float> values;
    double sigmas;  // of the 10, for the reader
    float fused;
  } cases[] = {
      {{0, 0, 0, 10}, 1.73, 2.5f},                     // kept
      {{0, 0, 0, 0, 0, 6.83f, 10}, 1.95, 16.83f / 7},  // kept
      {{0, 0, 0, 0, 10}, 2.0, 2.0f},                   // kept on the limit
      {{0, 0, 0, 0, 0, 6, 10}, 2.05, 1.0f},            // dropped
      {{0, 0, 0, 0, 0, 10}, 2.24, 0.0f},               // dropped
  };
  // Sigma divides by the number of values: for 0, 0, 0, 0, 10 the mean is 2 and sigma 4, which
  // puts the 10 exactly at 2 sigma. Values are dropped in one round. Without the 10, the fourth
  // case has mean 1 and sigma 2.24, and a second round would drop the 6 and give 0 instead of 1.
  for (const auto& c : cases) {
    std::vector<std::vector<float>> passes;
    for (float v : c.values) passes.push_back({v});
    GridGeometry geometry;
    geometry.columns = geometry.rows = 1;
    geometry.cellSize = 1;
    ImagePtr fused(quivane::clouds::FusePassGrids(passes, geometry, 1));
    ASSERT_TRUE(fused);
    EXPECT_NEAR(Cell(fused.get(), 0, 0), c.fused, 1e-5) << c.sigmas << " sigma";
  }
}

TEST(PointInPolygonXY, LowerAndLeftEdgesAreInsideUpperAndRightOnesOutside) {
  const double xs[4] = {0, 1, 1, 0};
  const double ys[4] = {0, 0, 1, 1};
  // Half-open edges give a point on a shared edge to one polygon: (1, 0.5) is refused here, and a
  // square adjoining on the right would take it as its left edge.
  EXPECT_EQ(PointInPolygonXY(4, xs, ys, 0.0, 0.5), 1);
  EXPECT_EQ(PointInPolygonXY(4, xs, ys, 0.5, 0.0), 1);
  EXPECT_EQ(PointInPolygonXY(4, xs, ys, 1.0, 0.5), 0);
  EXPECT_EQ(PointInPolygonXY(4, xs, ys, 0.5, 1.0), 0);
  EXPECT_EQ(PointInPolygonXY(4, xs, ys, 0.5, 0.5), 1);
  EXPECT_EQ(PointInPolygonXY(4, xs, ys, 1.5, 0.5), 0);
}

class RasteriseTriangleTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture and so starts with no-data in all 400 cells; within a test, the
  // triangles add up in the same cells.
  RasteriseTriangleTest() : m_cells(20 * 20, kNoDataHeight) {
    m_grid.xmin = 0;
    m_grid.xmax = 20;
    m_grid.ymin = 0;
    m_grid.ymax = 20;
    m_grid.cellSize = 1;
    m_grid.columns = 20;
    m_grid.rows = 20;
  }
  float At(int column, int row) const { return m_cells[row * 20 + column]; }
  int Written() const {
    int count = 0;
    for (float v : m_cells) count += v != kNoDataHeight;
    return count;
  }
  GridGeometry m_grid;
  std::vector<float> m_cells;
};

TEST_F(RasteriseTriangleTest, WritesThePlaneInsideTheBoxAndTwoCellsBeyondTheEdges) {
  // z = 5 + 0.01 x over (2, 2), (14.4, 2), (2, 14.4): inside where x + y <= 16.4. Moving each corner
  // two cells away from the centroid moves that edge out to x + y = 17.29. Rows run south from y = 20.
  auto z = [](double x) { return static_cast<float>(5 + 0.01 * x); };
  // Corners are stored as x, y, z one after another. The largest x, 14.4, rounds to column 14,
  // which is the excluded end of the box, so column 13 is the last one written.
  const double corners[9] = {2, 2, z(2), 14.4, 2, z(14.4), 2, 14.4, z(2)};
  RasteriseTriangle(corners, m_grid, m_cells.data());
  EXPECT_FLOAT_EQ(At(4, 15), z(4.5));    // centre (4.5, 4.5): inside
  EXPECT_FLOAT_EQ(At(13, 17), z(13.5));  // (13.5, 2.5): inside
  EXPECT_FLOAT_EQ(At(8, 11), z(8.5));    // (8.5, 8.5): outside by 0.4 cells, extrapolated
  EXPECT_EQ(At(9, 11), kNoDataHeight);   // (9.5, 8.5): beyond the enlarged triangle
  EXPECT_EQ(At(14, 17), kNoDataHeight);  // (14.5, 2.5): inside the enlarged triangle, beyond the box
}

TEST_F(RasteriseTriangleTest, DegenerateAndVerticalTrianglesWriteNothing) {
  const double collinear[9] = {2, 2, 1, 8, 8, 2, 14, 14, 3};
  const double vertical[9] = {2, 5, 0, 14, 5, 0, 8, 5, 20};
  const double point[9] = {5, 5, 1, 5, 5, 1, 5, 5, 1};
  // The upward part of the normal is about 12 * 1e-14 here, tiny but not zero. A test for exactly
  // zero would let the triangle through, with heights changing by some 2e15 per unit of y.
  const double sliver[9] = {2, 5, 0, 14, 5, 0, 8, 5 + 1e-14, 20};
  for (const double* corners : {collinear, vertical, point, sliver})
    RasteriseTriangle(corners, m_grid, m_cells.data());
  // One count is enough for the four triangles, since whatever any of them wrote would still be in
  // the cells.
  EXPECT_EQ(Written(), 0);
}

}  // namespace

namespace {

// The rule as stated cell by cell: every inner cell of the triangle's rounded bounding window whose
// centre the crossing-number test finds inside the triangle enlarged by two cells gets the height
// of the triangle's plane there.
void ReferenceRasterise(const double corners[9], const GridGeometry& g, std::vector<float>& cells) {
  const double* p[3] = {corners, corners + 3, corners + 6};
  double centroid[3];
  for (int a = 0; a < 3; ++a) centroid[a] = (p[0][a] + p[1][a] + p[2][a]) / 3;
  double xs[3], ys[3];
  for (int i = 0; i < 3; ++i) {
    const double d[3] = {p[i][0] - centroid[0], p[i][1] - centroid[1], p[i][2] - centroid[2]};
    // The length includes z, so a steep triangle grows by less than two cells in plan. With an
    // offset of (3, 0, 4) and cells of 1, the length goes from 5 to 7 and x from 3 to 4.2.
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    xs[i] = centroid[0] + d[0] / length * (length + 2 * g.cellSize);
    ys[i] = centroid[1] + d[1] / length * (length + 2 * g.cellSize);
  }
  const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  // Cross product of two edges, the normal of the triangle's plane. Its z part is the divisor
  // below, so the corners must not lie in a vertical plane.
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const int c0 =
      static_cast<int>(std::nearbyint((std::min({p[0][0], p[1][0], p[2][0]}) - g.xmin) / g.cellSize));
  const int c1 =
      static_cast<int>(std::nearbyint((std::max({p[0][0], p[1][0], p[2][0]}) - g.xmin) / g.cellSize));
  // The largest y gives the first row, because rows run south.
  const int r0 =
      static_cast<int>(std::nearbyint((g.ymax - std::max({p[0][1], p[1][1], p[2][1]})) / g.cellSize));
  const int r1 =
      static_cast<int>(std::nearbyint((g.ymax - std::min({p[0][1], p[1][1], p[2][1]})) / g.cellSize));
  // The clamps leave the outermost rows and columns unwritten and keep the index inside the array
  // for triangles that reach over the grid. The upper ends are excluded.
  for (int r = std::max(r0, 1); r < std::min(r1, g.rows - 1); ++r) {
    for (int c = std::max(c0, 1); c < std::min(c1, g.columns - 1); ++c) {
      const double x = g.xmin + (c + 0.5) * g.cellSize;
      const double y = g.ymax - (r + 0.5) * g.cellSize;
      if (!PointInPolygonXY(3, xs, ys, x, y)) continue;
      cells[r * g.columns + c] =
          static_cast<float>(centroid[2] - (n[0] * (x - centroid[0]) + n[1] * (y - centroid[1])) / n[2]);
    }
  }
}

TEST_F(RasteriseTriangleTest, MatchesTheCellByCellRuleOnRandomTriangles) {
  std::mt19937 generator(17);
  // Corners reach 3 cells beyond the grid on every side, so cut triangles are tested too.
  std::uniform_real_distribution<double> coordinate(-3.0, 23.0);
  std::uniform_real_distribution<double> height(0.0, 10.0);
  std::vector<float> reference(m_cells.size(), kNoDataHeight);
  for (int t = 0; t < 2000; ++t) {
    double corners[9];
    for (int i = 0; i < 3; ++i) {
      corners[3 * i] = coordinate(generator);
      corners[3 * i + 1] = coordinate(generator);
      corners[3 * i + 2] = height(generator);
    }
    // Both sides take the triangles in the same order, which matters because a later triangle
    // overwrites the heights of an earlier one.
    RasteriseTriangle(corners, m_grid, m_cells.data());
    ReferenceRasterise(corners, m_grid, reference);
  }
  // At most 18 * 18 = 324 inner cells can be written. Asking for more than 300 keeps the
  // comparison from passing on two nearly empty grids.
  ASSERT_GT(Written(), 300);
  for (size_t i = 0; i < m_cells.size(); ++i) EXPECT_NEAR(m_cells[i], reference[i], 1e-3) << i;
}

}  // namespace
