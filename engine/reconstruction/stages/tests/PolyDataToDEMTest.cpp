#include <gtest/gtest.h>
#include <vtkCellArray.h>

#include <cmath>
#include <functional>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/stages/PolyDataToDEM.h"
#include "engine/reconstruction/stages/tests/TestClouds.h"

namespace {

using stage_tests::MakeCloud;
using stage_tests::Xyz;

// A cloud of the points with the given cells (each a list of point ids) as polygons or lines.
vtkSmartPointer<vtkPolyData> Mesh(const std::vector<Xyz>& points,
                                  const std::vector<std::vector<vtkIdType>>& polygons,
                                  const std::vector<std::vector<vtkIdType>>& lines = {}) {
  auto cloud = MakeCloud(points);
  vtkNew<vtkCellArray> polys, lineCells;
  for (const auto& cell : polygons) polys->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
  for (const auto& cell : lines) lineCells->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
  cloud->SetPolys(polys);
  cloud->SetLines(lineCells);
  return cloud;
}

float Cell(const IplImage* grid, int column, int row) {
  return reinterpret_cast<const float*>(grid->imageData + row * grid->widthStep)[column];
}

// Grid bounds 0..20 x 0..10 with 1-unit cells: 20 x 10 cells, centres at (c + 0.5, 9.5 - r).
constexpr double kBounds[4] = {0.0, 20.0, 0.0, 10.0};

double CentreX(int column) { return kBounds[0] + column + 0.5; }
double CentreY(int row) { return kBounds[3] - row - 0.5; }

void ForEachCell(const IplImage* grid, const std::function<void(int, int, float)>& visit) {
  for (int row = 0; row < grid->height; ++row)
    for (int column = 0; column < grid->width; ++column) visit(column, row, Cell(grid, column, row));
}

}  // namespace

TEST(PolyDataToDEM, GridSizeAndEmptyBounds) {
  auto cloud = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  ImagePtr grid(PolyDataToDEM(cloud, 0.5, kBounds));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->width, 40);
  EXPECT_EQ(grid->height, 20);
  EXPECT_EQ(grid->depth, IPL_DEPTH_32F);
  EXPECT_EQ(grid->nChannels, 1);

  const double narrow[4] = {0.0, 0.9, 0.0, 10.0};
  const double low[4] = {0.0, 10.0, 3.0, 3.5};
  EXPECT_EQ(PolyDataToDEM(cloud, 1.0, narrow), nullptr);
  EXPECT_EQ(PolyDataToDEM(cloud, 1.0, low), nullptr);
  EXPECT_EQ(PolyDataToDEM(nullptr, 1.0, kBounds), nullptr);
  EXPECT_EQ(PolyDataToDEM(cloud, 0.0, kBounds), nullptr);
}

// A triangle larger than the grid gives its plane's height at every cell centre except the ring.
TEST(PolyDataToDEM, LargeTriangleFillsAllButTheOuterRing) {
  auto plane = [](double x, double y) { return 0.5 * x - 0.25 * y + 3.0; };
  auto cloud =
      Mesh({{-50, -50, plane(-50, -50)}, {80, -50, plane(80, -50)}, {-50, 80, plane(-50, 80)}}, {{0, 1, 2}});
  ImagePtr grid(PolyDataToDEM(cloud, 1.0, kBounds));
  ASSERT_TRUE(grid);
  ForEachCell(grid.get(), [&](int column, int row, float value) {
    const bool ring = column == 0 || row == 0 || column == grid->width - 1 || row == grid->height - 1;
    if (ring)
      EXPECT_EQ(value, kNoDataHeight) << column << "," << row;
    else
      EXPECT_NEAR(value, plane(CentreX(column), CentreY(row)), 1e-4) << column << "," << row;
  });
}

TEST(PolyDataToDEM, HorizontalTriangleGivesItsHeightExactly) {
  const float height = 123.456f;
  auto cloud = Mesh({{2, 1, height}, {17, 2, height}, {9, 9, height}}, {{0, 1, 2}});
  ImagePtr grid(PolyDataToDEM(cloud, 1.0, kBounds));
  ASSERT_TRUE(grid);
  int written = 0;
  ForEachCell(grid.get(), [&](int, int, float value) {
    if (value == kNoDataHeight) return;
    EXPECT_EQ(value, height);
    ++written;
  });
  EXPECT_GT(written, 40);
}

// Only cells whose centres lie in the triangle's plan box are written; inside it, cells within two
// cells of the triangle take the plane's extrapolated height.
TEST(PolyDataToDEM, WritesThePlanBoxOfTheEnlargedTriangle) {
  auto plane = [](double x, double y) { return 2.0 * x + y; };
  const Xyz a{5, 2, plane(5, 2)}, b{15, 2, plane(15, 2)}, c{5, 8, plane(5, 8)};
  auto cloud = Mesh({a, b, c}, {{0, 1, 2}});
  ImagePtr grid(PolyDataToDEM(cloud, 1.0, kBounds));
  ASSERT_TRUE(grid);
  bool extrapolated = false;
  ForEachCell(grid.get(), [&](int column, int row, float value) {
    const double x = CentreX(column), y = CentreY(row);
    const bool inBox = x >= 5 && x <= 15 && y >= 2 && y <= 8;
    if (!inBox) {
      EXPECT_EQ(value, kNoDataHeight) << column << "," << row;
      return;
    }
    // Inside the box: the hypotenuse runs from (15, 2) to (5, 8).
    const double beyond = (x - 5) / 10.0 + (y - 2) / 6.0 - 1.0;  // > 0 outside the triangle
    if (beyond < 0.0) {
      EXPECT_NEAR(value, plane(x, y), 1e-4) << column << "," << row;
    } else if (value != kNoDataHeight) {
      EXPECT_NEAR(value, plane(x, y), 1e-4) << column << "," << row;
      extrapolated = true;
    }
  });
  EXPECT_TRUE(extrapolated);
  // The far corner of the box lies well beyond the enlargement.
  EXPECT_EQ(Cell(grid.get(), 14, 2), kNoDataHeight);
}

// The least enlargement (each vertex moved that far from the centroid) that takes (x, y) into the
// triangle.
double EnlargementReaching(const Xyz (&t)[3], double x, double y) {
  const double gx = (t[0][0] + t[1][0] + t[2][0]) / 3, gy = (t[0][1] + t[1][1] + t[2][1]) / 3;
  const auto inside = [&](double e) {
    double vx[3], vy[3];
    for (int k = 0; k < 3; ++k) {
      const double length = std::hypot(t[k][0] - gx, t[k][1] - gy);
      vx[k] = gx + (t[k][0] - gx) * (length + e) / length;
      vy[k] = gy + (t[k][1] - gy) * (length + e) / length;
    }
    bool positive = false, negative = false;
    for (int k = 0; k < 3; ++k) {
      const int n = (k + 1) % 3;
      const double cross = (vx[n] - vx[k]) * (y - vy[k]) - (vy[n] - vy[k]) * (x - vx[k]);
      positive = positive || cross > 0;
      negative = negative || cross < 0;
    }
    return !(positive && negative);
  };
  double low = 0, high = 20;
  for (int i = 0; i < 50; ++i) (inside((low + high) / 2) ? high : low) = (low + high) / 2;
  return high;
}

TEST(PolyDataToDEM, TrianglesAreEnlargedByTwoCells) {
  // Cells of the plan box beyond the hypotenuse are written exactly when the triangle enlarged by
  // two cells (1 unit) reaches their centres: one that needs 1.5 cells is written, one that needs
  // 2.5 is not.
  const Xyz t[3] = {{5, 2, 7}, {15, 2, 7}, {5, 8, 7}};
  auto cloud = Mesh({t[0], t[1], t[2]}, {{0, 1, 2}});
  ImagePtr grid(PolyDataToDEM(cloud, 1.0, kBounds));
  ASSERT_TRUE(grid);
  int nearWritten = 0, farEmpty = 0;
  ForEachCell(grid.get(), [&](int column, int row, float value) {
    const double x = CentreX(column), y = CentreY(row);
    if (!(x >= 5 && x <= 15 && y >= 2 && y <= 8)) return;
    const double needed = EnlargementReaching(t, x, y);
    if (std::fabs(needed - 2.0) < 0.05) return;  // on the enlarged edge: either way
    EXPECT_EQ(value != kNoDataHeight, needed < 2.0) << column << "," << row << " needs " << needed;
    nearWritten += value != kNoDataHeight && needed > 1.0;
    farEmpty += value == kNoDataHeight && needed < 3.0;
  });
  EXPECT_GT(nearWritten, 0);
  EXPECT_GT(farEmpty, 0);
}

TEST(PolyDataToDEM, LaterTriangleWinsAlongASharedEdge) {
  // Two triangles of the square (2, 2)-(18, 8) sharing its diagonal, at heights 10 and 20.
  auto cloud = Mesh({{2, 2, 10}, {18, 2, 10}, {18, 8, 10}, {2, 2, 20}, {18, 8, 20}, {2, 8, 20}},
                    {{0, 1, 2}, {3, 4, 5}});
  ImagePtr grid(PolyDataToDEM(cloud, 1.0, kBounds));
  ASSERT_TRUE(grid);
  // Column 6 (x 6.5): the diagonal passes y = 3.69; row 6 (y 3.5) lies just below it, in the
  // first triangle, but within the second one's enlargement.
  EXPECT_EQ(Cell(grid.get(), 6, 6), 20.0f);
  EXPECT_EQ(Cell(grid.get(), 16, 7), 10.0f);  // (16.5, 2.5): far from the diagonal
  EXPECT_EQ(Cell(grid.get(), 3, 2), 20.0f);   // (3.5, 7.5)
}

TEST(PolyDataToDEM, IgnoresOtherCellsAndTrianglesWithoutPlanArea) {
  // A quadrilateral, a line and a vertical triangle: nothing to rasterise.
  auto cloud = Mesh({{2, 2, 1}, {18, 2, 1}, {18, 8, 1}, {2, 8, 1}, {5, 5, 0}, {15, 5, 0}, {10, 5, 50}},
                    {{0, 1, 2, 3}, {4, 5, 6}}, {{0, 2}});
  ImagePtr grid(PolyDataToDEM(cloud, 1.0, kBounds));
  ASSERT_TRUE(grid);
  ForEachCell(grid.get(), [&](int column, int row, float value) {
    EXPECT_EQ(value, kNoDataHeight) << column << "," << row;
  });
}
