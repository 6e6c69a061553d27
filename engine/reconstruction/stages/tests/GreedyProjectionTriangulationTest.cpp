/*
 * Checks the triangulation of a point cloud into a mesh: which points and triangles come out, how
 * colours and vertex cells follow, how a radius of 0 is resolved and when the result is null. The
 * first two tests share one cloud whose lone point comes last, and the check on triangle corners
 * relies on that position. The CAreaVorler member runs on the same input as the free function and
 * must give the same triangle count, or null as well.
 */
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include <cmath>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/stages/GreedyProjectionTriangulation.h"
#include "engine/reconstruction/stages/tests/TestClouds.h"

namespace {

using stage_tests::AddIndexColours;
using stage_tests::MakeCloud;
using stage_tests::PolyDataPtr;
using stage_tests::Xyz;

// A gently curved 15 x 15 height field (1-unit spacing) and, last, one point far from it.
std::vector<Xyz> SurfaceAndLonePoint() {
  std::vector<Xyz> points;
  for (int j = 0; j < 15; ++j)
    for (int i = 0; i < 15; ++i)
      points.push_back({i + 0.1 * std::sin(j), j + 0.1 * std::cos(i), 0.05 * i * j});
  // Must stay last: it gets index 225 of 226, the index the triangle check looks for.
  points.push_back({300, 300, 300});
  return points;
}

}  // namespace

TEST(GreedyProjectionTriangulation, MeshesTheSurfaceAndKeepsEveryPoint) {
  const std::vector<Xyz> points = SurfaceAndLonePoint();
  auto cloud = MakeCloud(points);
  PolyDataPtr mesh(GreedyProjectionTriangulation(cloud, 3.0, 0));
  ASSERT_TRUE(mesh);
  PolyDataPtr member(CAreaVorler::GreedyProjectionTriangulation(cloud, 3.0, 0));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->GetNumberOfPolys(), mesh->GetNumberOfPolys());
  ASSERT_EQ(mesh->GetNumberOfPoints(), static_cast<vtkIdType>(points.size()));
  EXPECT_EQ(mesh->GetPoints()->GetDataType(), VTK_DOUBLE);
  // The expected value goes through float because the cloud holds single precision while the mesh
  // stores doubles; 0.1 * sin(1) would not compare equal otherwise. Comparing index by index also
  // fixes the point order.
  for (size_t i = 0; i < points.size(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(mesh->GetPoint(static_cast<vtkIdType>(i))[c],
                static_cast<double>(static_cast<float>(points[i][c])));
  // A 15 x 15 grid has 392 triangles; greedy projection finds most of them.
  EXPECT_GT(mesh->GetNumberOfPolys(), 300);
  EXPECT_EQ(mesh->GetNumberOfVerts(), 0);
  EXPECT_EQ(mesh->GetPointData()->GetArray("RGB"), nullptr);

  vtkIdType size = 0;
  const vtkIdType* ids = nullptr;
  mesh->GetPolys()->InitTraversal();
  while (mesh->GetPolys()->GetNextCell(size, ids)) {
    ASSERT_EQ(size, 3);
    // The lone point lies hundreds of units from the grid, far beyond the radius of 3, so no
    // triangle may use it although it stays in the mesh.
    for (int k = 0; k < 3; ++k) EXPECT_NE(ids[k], static_cast<vtkIdType>(points.size()) - 1);
  }
}

TEST(GreedyProjectionTriangulation, ColoursVerticesAndAutomaticRadius) {
  auto cloud = MakeCloud(SurfaceAndLonePoint());
  AddIndexColours(cloud);
  PolyDataPtr mesh(GreedyProjectionTriangulation(cloud, 0.0, 1));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetNumberOfVerts(), mesh->GetNumberOfPoints());
  vtkDataArray* rgb = mesh->GetPointData()->GetArray("RGB");
  ASSERT_TRUE(rgb);
  EXPECT_EQ(mesh->GetPointData()->GetScalars(), rgb);
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
    // With 226 points the first channel never wraps, while the second starts again at 0 from point
    // 128.
    EXPECT_EQ(rgb->GetComponent(i, 0), i % 256);
    EXPECT_EQ(rgb->GetComponent(i, 1), (2 * i) % 256);
  }
  // Radius 0 is 1.1 x the bounding-box diagonal.
  double b[6];
  cloud->GetBounds(b);
  const double diagonal = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) +
                                    (b[5] - b[4]) * (b[5] - b[4]));
  PolyDataPtr explicitRadius(GreedyProjectionTriangulation(cloud, 1.1 * diagonal, 1));
  ASSERT_TRUE(explicitRadius);
  EXPECT_EQ(mesh->GetNumberOfPolys(), explicitRadius->GetNumberOfPolys());
}

TEST(GreedyProjectionTriangulation, NothingToTriangulateGivesNull) {
  EXPECT_EQ(GreedyProjectionTriangulation(nullptr, 1.0, 0), nullptr);
  auto empty = MakeCloud({});
  EXPECT_EQ(GreedyProjectionTriangulation(empty, 1.0, 0), nullptr);
  // The closest two points are 100 apart, so a radius of 1 joins nothing and the result is null,
  // not a mesh without triangles.
  auto scattered = MakeCloud({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {50, 50, 400}});
  EXPECT_EQ(GreedyProjectionTriangulation(scattered, 1.0, 0), nullptr);
  EXPECT_EQ(CAreaVorler::GreedyProjectionTriangulation(scattered, 1.0, 0), nullptr);
}
