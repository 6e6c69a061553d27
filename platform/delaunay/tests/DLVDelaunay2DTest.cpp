/*
 * Checks the triangulation by its defining properties and not against stored meshes. Helpers build
 * a point cloud, turn the resulting polygon cells into plain id triples and compute orientation,
 * circumcircle and edge length on their own, apart from the CGAL code under test. The tests then
 * cover random sets at two origins, the edge limit, degenerate input and the passing on of point
 * data. Meshes go through Owned, so that their single reference is released when the test ends.
 */
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "platform/delaunay/DLVDelaunay2D.h"

namespace {

using Triangle = std::array<vtkIdType, 3>;

// Doubles are needed because vtkPoints stores floats by default, and near 4180000 a float can only
// step by 0.25, which would shift and merge points.
vtkSmartPointer<vtkPolyData> MakeCloud(const std::vector<std::array<double, 3>>& xyz) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  for (const auto& p : xyz) points->InsertNextPoint(p.data());
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

// A fixed seed gives the same points for the same mt19937 sequence, so a failure can be repeated.
// The offsets move x and y only; z stays between 0 and 100.
std::vector<std::array<double, 3>> RandomPoints(int count, unsigned seed, double x0 = 0.0, double y0 = 0.0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<std::array<double, 3>> xyz(count);
  for (auto& p : xyz) p = {x0 + u(rng), y0 + u(rng), u(rng)};
  return xyz;
}

// Keeps the corner order of the cells, on which the orientation check depends. A cell without
// exactly three ids is reported here.
std::vector<Triangle> Triangles(vtkPolyData* mesh) {
  std::vector<Triangle> result;
  auto ids = vtkSmartPointer<vtkIdList>::New();
  vtkCellArray* polys = mesh->GetPolys();
  for (polys->InitTraversal(); polys->GetNextCell(ids);) {
    EXPECT_EQ(ids->GetNumberOfIds(), 3);
    result.push_back({ids->GetId(0), ids->GetId(1), ids->GetId(2)});
  }
  return result;
}

struct Xy {
  double x, y;
};

Xy At(vtkPolyData* mesh, vtkIdType id) {
  double p[3];
  mesh->GetPoint(id, p);
  return {p[0], p[1]};
}

// Twice the signed area: positive for counter-clockwise a, b, c.
double Orientation(Xy a, Xy b, Xy c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Positive when d lies inside the circumcircle of the counter-clockwise triangle a, b, c.
double InCircle(Xy a, Xy b, Xy c, Xy d) {
  // Moving d to the origin first keeps the products small at large coordinates. For (0, 0), (1,
  // 0), (0, 1) the point (0.5, 0.5) gives 0.5, and (1, 1), which lies on the circle, gives 0.
  const double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
  return (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
         (cx * cx + cy * cy) * (ax * by - bx * ay);
}

double LongestEdge(vtkPolyData* mesh, const Triangle& t) {
  double longest = 0.0;
  for (int i = 0; i < 3; ++i) {
    const Xy a = At(mesh, t[i]), b = At(mesh, t[(i + 1) % 3]);
    longest = std::max(longest, std::hypot(a.x - b.x, a.y - b.y));
  }
  return longest;
}

// Takes over the one reference of a mesh DLV_Delaunay2D returns.
vtkSmartPointer<vtkPolyData> Owned(vtkPolyData* mesh) { return vtkSmartPointer<vtkPolyData>::Take(mesh); }

}  // namespace

TEST(DLVDelaunay2D, RandomSetsHaveEmptyCircumcirclesAndCoverTheHull) {
  // Small and large coordinates (a projected system far from its origin) alike.
  for (const Xy origin : {Xy{0.0, 0.0}, Xy{512000.0, 4180000.0}}) {
    auto cloud = MakeCloud(RandomPoints(1500, 7, origin.x, origin.y));
    const auto mesh = Owned(DLV_Delaunay2D(cloud, 0.0, 0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPoints(), cloud->GetPoints());
    const std::vector<Triangle> triangles = Triangles(mesh.Get());
    // Euler: a triangulation of n points with h on the hull has 2n - 2 - h triangles.
    EXPECT_GT(triangles.size(), 2u * 1500 - 2 - 100);
    const vtkIdType n = cloud->GetNumberOfPoints();
    int violations = 0;
    for (const Triangle& t : triangles) {
      const Xy a = At(mesh.Get(), t[0]), b = At(mesh.Get(), t[1]), c = At(mesh.Get(), t[2]);
      // Stops the test on a clockwise or flat triangle, since the sign of InCircle means nothing
      // for those.
      ASSERT_GT(Orientation(a, b, c), 0.0);
      // Relative to the triangle's own scale, so that the tolerance means the same at both origins.
      const double scale = std::pow(std::max({std::abs(b.x - a.x), std::abs(b.y - a.y), 1.0}), 4);
      for (vtkIdType id = 0; id < n; ++id) {
        // The triangle's own corners lie on its circle, so only rounding would decide their sign.
        if (id == t[0] || id == t[1] || id == t[2]) continue;
        if (InCircle(a, b, c, At(mesh.Get(), id)) > 1e-9 * scale) ++violations;
      }
    }
    EXPECT_EQ(violations, 0) << "origin " << origin.x;
  }
}

TEST(DLVDelaunay2D, EdgeLimitDropsExactlyTheTrianglesWithALongerEdge) {
  // Two dense clusters 50 units apart: the unlimited triangulation bridges the gap, the limited one
  // must not, and must keep every triangle whose edges all fit.
  std::vector<std::array<double, 3>> xyz = RandomPoints(400, 3);
  // Moves x from 0 to 50 into 0 to 25, and x from 50 to 100 into 100 to 125, so a triangle that
  // joins both clusters has an edge far above the limit of 10.
  for (auto& p : xyz) p[0] = p[0] < 50.0 ? p[0] * 0.5 : p[0] * 0.5 + 75.0;
  auto cloud = MakeCloud(xyz);
  const double limit = 10.0;
  const auto full = Owned(DLV_Delaunay2D(cloud, 0.0, 0));
  const auto limited = Owned(DLV_Delaunay2D(cloud, limit, 0));
  ASSERT_NE(full, nullptr);
  ASSERT_NE(limited, nullptr);

  std::set<Triangle> expected;
  // Works out the expected result from the unlimited mesh with a separate edge measure, using the
  // same "not longer than" rule as the limit.
  for (const Triangle& t : Triangles(full.Get())) {
    if (LongestEdge(full.Get(), t) <= limit) expected.insert(t);
  }
  const std::vector<Triangle> kept = Triangles(limited.Get());
  // Makes sure that the limit dropped something; otherwise the comparison below could pass without
  // testing it.
  EXPECT_LT(kept.size(), Triangles(full.Get()).size());
  // Corner order counts in this comparison, so both calls have to list a triangle from the same
  // starting corner.
  EXPECT_EQ(std::set<Triangle>(kept.begin(), kept.end()), expected);
  for (const Triangle& t : kept) EXPECT_LE(LongestEdge(limited.Get(), t), limit);
}

TEST(DLVDelaunay2D, DegenerateInputsGiveNoTrianglesButAResult) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> xyz;
    size_t triangles;
  };
  // In the duplicates case points 3 and 4 repeat the x and y of points 0 and 1 with another z,
  // which leaves three distinct places and one triangle.
  const std::vector<Case> cases = {
      {"empty", {}, 0},
      {"two points", {{0, 0, 0}, {1, 0, 0}}, 0},
      {"collinear", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, 0},
      {"duplicates of a triangle", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 5}, {1, 0, 7}}, 1},
      {"non-finite points ignored", {{0, 0, 0}, {nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1},
  };
  for (const Case& c : cases) {
    auto cloud = MakeCloud(c.xyz);
    const auto mesh = Owned(DLV_Delaunay2D(cloud, 0.0, 0));
    ASSERT_NE(mesh, nullptr) << c.name;
    // Unused points are kept in the result: the duplicates case still has 5 points and the
    // non-finite case 4.
    EXPECT_EQ(mesh->GetNumberOfPoints(), static_cast<vtkIdType>(c.xyz.size())) << c.name;
    const std::vector<Triangle> triangles = Triangles(mesh.Get());
    EXPECT_EQ(triangles.size(), c.triangles) << c.name;
    for (const Triangle& t : triangles) {
      // Shows that the ids were not renumbered after the skipped point: an id shifted to 1 would
      // fetch the NaN.
      for (vtkIdType id : t) EXPECT_TRUE(std::isfinite(At(mesh.Get(), id).x)) << c.name;
    }
  }
  EXPECT_EQ(DLV_Delaunay2D(nullptr, 0.0, 0), nullptr);
}

TEST(DLVDelaunay2D, PointDataTravelsWithThePoints) {
  auto cloud = MakeCloud({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}});
  auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
  rgb->SetName("RGB");
  rgb->SetNumberOfComponents(3);
  for (unsigned char i = 0; i < 4; ++i) rgb->InsertNextTuple3(i, i, i);
  cloud->GetPointData()->SetScalars(rgb);
  const auto mesh = Owned(DLV_Delaunay2D(cloud, 0.0, 0));
  ASSERT_NE(mesh, nullptr);
  // The four corners lie on one circle, so either diagonal is valid; the count is 2 both ways,
  // which is why no particular triangles are expected.
  EXPECT_EQ(Triangles(mesh.Get()).size(), 2u);
  ASSERT_NE(mesh->GetPointData()->GetArray("RGB"), nullptr);
  EXPECT_EQ(mesh->GetPointData()->GetArray("RGB")->GetNumberOfTuples(), 4);
}
