/*
 * Checks three filters that thin a point cloud, by neighbours within a radius, by a percentage to
 * drop and by a statistical limit, and the comparison that orders neighbour counts. Most tests run
 * a filter and trace its output back to input indices by coordinates, so one comparison covers
 * both the selection and its order. The radius filter is held against a brute-force count on a
 * random cloud, the other two mainly against grids with planted far points. The last test runs the
 * CAreaVorler members beside the free functions.
 */
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include <cmath>
#include <random>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/stages/OutlierRemoval.h"
#include "engine/reconstruction/stages/tests/TestClouds.h"

namespace {

using stage_tests::AddIndexColours;
using stage_tests::GridPoints;
using stage_tests::MakeCloud;
using stage_tests::PolyDataPtr;
using stage_tests::Xyz;

// Index of the input point at each output point, found by exact coordinates (all inputs distinct).
std::vector<int> SourceIndices(vtkPolyData* input, vtkPolyData* output) {
  std::vector<int> indices;
  for (vtkIdType k = 0; k < output->GetNumberOfPoints(); ++k) {
    double o[3];
    output->GetPoint(k, o);
    // Stays -1 when no input point matches, so a filter that altered a coordinate shows up as an
    // index no expectation contains.
    int found = -1;
    for (vtkIdType i = 0; i < input->GetNumberOfPoints() && found < 0; ++i) {
      double p[3];
      input->GetPoint(i, p);
      if (p[0] == o[0] && p[1] == o[1] && p[2] == o[2]) found = static_cast<int>(i);
    }
    indices.push_back(found);
  }
  return indices;
}

// A 2.5-D cloud: a noisy surface sampled at random places, a dense cluster and scattered outliers.
std::vector<Xyz> RandomCloud(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> plan(0.0, 20.0), noise(-0.3, 0.3), far(-200.0, 200.0);
  std::vector<Xyz> points;
  // 3000 surface points and 30 scattered ones make the 3030 that the last test uses as its upper
  // limit.
  for (int i = 0; i < 3000; ++i) {
    const double x = plan(random), y = plan(random);
    points.push_back({x, y, 0.2 * x + std::sin(y) + noise(random)});
  }
  // Braced values are evaluated left to right, which fixes the order of the three draws; arguments
  // of an ordinary function call would leave it open.
  for (int i = 0; i < 30; ++i) points.push_back({far(random), far(random), far(random)});
  return points;
}

// Compares squared distances, so a point exactly on the radius counts. Point i meets itself at
// distance 0, which makes the result at least 1. Each call walks the whole cloud.
int64_t BruteForceCount(const std::vector<Xyz>& points, size_t i, double radius) {
  int64_t count = 0;
  for (const Xyz& q : points) {
    // The filters see the cloud's single-precision coordinates.
    const double dx = static_cast<float>(q[0]) - static_cast<double>(static_cast<float>(points[i][0]));
    const double dy = static_cast<float>(q[1]) - static_cast<double>(static_cast<float>(points[i][1]));
    const double dz = static_cast<float>(q[2]) - static_cast<double>(static_cast<float>(points[i][2]));
    if (dx * dx + dy * dy + dz * dz <= radius * radius) ++count;
  }
  return count;
}

// The radius is given in cells: 16 cells of 0.25 are 4 units. A minNeighbours of -1 or 0 asks for
// the automatic minimum, and expectedMinimum then holds the value it must resolve to.
struct RadiusCase {
  double cellSize;
  int cleanRadius;
  int minNeighbours;
  int64_t expectedMinimum;  // the minimum the filter must apply
};

class CleanOutliersAgainstBruteForce : public testing::TestWithParam<RadiusCase> {};

}  // namespace

// The kept points are exactly those with enough neighbours within the radius, itself included, in
// reverse input order; the automatic minimum is (R^2 pi / c^2) x 0.35 truncated.
TEST_P(CleanOutliersAgainstBruteForce, KeepsExactlyThePointsWithEnoughNeighbours) {
  const RadiusCase c = GetParam();
  const std::vector<Xyz> points = RandomCloud(7);
  auto cloud = MakeCloud(points);
  PolyDataPtr kept(CleanOutliers(cloud, c.cellSize, c.cleanRadius, c.minNeighbours, 0));

  std::vector<int> expected;
  const double radius = c.cleanRadius * c.cellSize;
  // Runs from the last index down because the filter returns its points in reverse input order;
  // the vectors are compared element by element.
  for (int i = static_cast<int>(points.size()) - 1; i >= 0; --i)
    if (BruteForceCount(points, static_cast<size_t>(i), radius) >= c.expectedMinimum) expected.push_back(i);
  // Together with the next check this makes sure the case really divides the cloud; a case that
  // keeps or drops everything would prove little.
  ASSERT_FALSE(expected.empty());
  EXPECT_LT(expected.size(), points.size());
  ASSERT_TRUE(kept);
  EXPECT_EQ(SourceIndices(cloud, kept.get()), expected);
  EXPECT_EQ(kept->GetNumberOfCells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Radii, CleanOutliersAgainstBruteForce,
                         testing::Values(RadiusCase{1.0, 2, 5, 5}, RadiusCase{0.5, 2, 25, 25},
                                         // automatic: 9 pi 0.35 = 9.90 -> 9; 256 pi 0.35 = 281.5 -> 281
                                         RadiusCase{0.5, 3, -1, 9}, RadiusCase{0.25, 16, 0, 281},
                                         RadiusCase{2.0, 1, 12, 12}));

TEST(CleanOutliers, MinimumOneOrRadiusZeroKeepsEveryPointInReverseOrder) {
  auto cloud = MakeCloud({{0, 0, 0}, {100, 0, 0}, {0, 100, 5}, {7, 7, 7}});
  // In the first pair the radius is 16 x 0.5 = 8 units and the nearest two points are about 12
  // apart, so each point has only itself, which meets a minimum of 1. In the second the automatic
  // minimum for radius 0 works out at 0.
  for (const auto& [radius, minimum] : {std::pair<int, int>{16, 1}, {0, -1}}) {
    PolyDataPtr kept(CleanOutliers(cloud, 0.5, radius, minimum, 0));
    ASSERT_TRUE(kept);
    EXPECT_EQ(SourceIndices(cloud, kept.get()), (std::vector<int>{3, 2, 1, 0}));
  }
}

TEST(CleanOutliers, NullInputOrNothingLeftGivesNull) {
  EXPECT_EQ(CleanOutliers(nullptr, 1.0, 16, 1, 0), nullptr);
  auto sparse = MakeCloud({{0, 0, 0}, {100, 0, 0}});
  // Each point finds only itself within 2 units, one short of the minimum of 2.
  EXPECT_EQ(CleanOutliers(sparse, 1.0, 2, 2, 0), nullptr);
  auto empty = MakeCloud({});
  EXPECT_EQ(CleanOutliers(empty, 1.0, 2, 1, 0), nullptr);
}

TEST(CleanOutliers, ParametersOverloadUsesRadiusAndMinimum) {
  std::vector<Xyz> points = GridPoints(11, 11, 1.0);
  points.push_back({100, 100, 0});
  auto cloud = MakeCloud(points);
  Reconstruction_Parameters params;
  params.outlierRadius = 2;
  params.outlierMinPoints = 5;  // grid corners have 6 points within 2 cells, the lone point 1
  PolyDataPtr kept(CleanOutliers(cloud, 1.0, params, 0));
  ASSERT_TRUE(kept);
  // 121 is the whole 11 x 11 grid, so only the lone point has gone.
  EXPECT_EQ(kept->GetNumberOfPoints(), 121);
}

TEST(StatisticalOutlierRemoval_Perc, DropsTheShareWithFewestNeighbours) {
  // 98 points of a dense 14 x 7 grid (1 cell apart) and two lone points 1000 cells away.
  std::vector<Xyz> points = GridPoints(14, 7, 1.0);
  // One lone point goes into the middle, at index 10, and the other ends up at index 99, so a
  // filter that merely cut off the end of the input would fail.
  points.insert(points.begin() + 10, Xyz{1000, 0, 0});
  points.push_back({0, 1000, 0});
  auto cloud = MakeCloud(points);
  // 2 % of 100 points is 2, exactly the number of lone points.
  PolyDataPtr kept(StatisticalOutlierRemoval_Perc(cloud, 1.0, 2.0, 0));
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->GetNumberOfPoints(), 98);
  for (int index : SourceIndices(cloud, kept.get())) EXPECT_TRUE(index != 10 && index != 99) << index;

  // Output ordered by neighbour count, largest first.
  std::vector<int64_t> counts;
  // Counts again by brute force, within 10 units of each kept point; the comparison adds 0 or 1.
  for (int index : SourceIndices(cloud, kept.get())) {
    int64_t count = 0;
    for (const Xyz& q : points)
      count += std::hypot(q[0] - points[static_cast<size_t>(index)][0],
                          q[1] - points[static_cast<size_t>(index)][1]) <= 10.0;
    counts.push_back(count);
  }
  // Ascending when read backwards means descending when read forwards; equal counts may follow
  // each other.
  EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()));
}

TEST(StatisticalOutlierRemoval_Perc, DropCountsAndRefusals) {
  auto hundred = MakeCloud(GridPoints(10, 10, 1.0));
  struct Case {
    double percentage;
    int expectedPoints;  // -1: null
  };
  // At 0 and at -5 one point is still dropped, hence 99. At 99.5 one point survives, so the
  // fraction of a point is not dropped. At 100 nothing is left and the result is null.
  for (const Case c :
       {Case{2.0, 98}, Case{0.0, 99}, Case{-5.0, 99}, Case{50.0, 50}, Case{99.5, 1}, Case{100.0, -1}}) {
    PolyDataPtr kept(StatisticalOutlierRemoval_Perc(hundred, 1.0, c.percentage, 0));
    if (c.expectedPoints < 0) {
      EXPECT_FALSE(kept) << c.percentage;
    } else {
      ASSERT_TRUE(kept) << c.percentage;
      EXPECT_EQ(kept->GetNumberOfPoints(), c.expectedPoints) << c.percentage;
    }
  }
  auto four = MakeCloud(GridPoints(2, 2, 1.0));
  // Four points are refused outright, although dropping a single one would leave three. A cell
  // size of 0 and a null cloud give null as well.
  EXPECT_EQ(StatisticalOutlierRemoval_Perc(four, 1.0, 2.0, 0), nullptr);
  EXPECT_EQ(StatisticalOutlierRemoval_Perc(hundred, 0.0, 2.0, 0), nullptr);
  EXPECT_EQ(StatisticalOutlierRemoval_Perc(nullptr, 1.0, 2.0, 0), nullptr);
}

TEST(StatisticalOutlierRemoval, RemovesFarPointsAndKeepsInputOrder) {
  std::vector<Xyz> points = GridPoints(12, 12, 1.0);
  points.insert(points.begin() + 5, Xyz{500, 500, 500});
  points.push_back({-400, 300, 90});
  auto cloud = MakeCloud(points);
  PolyDataPtr kept(StatisticalOutlierRemoval(cloud, 2.0, 0));
  ASSERT_TRUE(kept);
  std::vector<int> expected;
  // Ascending, unlike the radius filter's expectation: this filter keeps the input order. The
  // planted points sit at index 5 and at the last index, 145.
  for (int i = 0; i < static_cast<int>(points.size()); ++i)
    if (i != 5 && i != static_cast<int>(points.size()) - 1) expected.push_back(i);
  EXPECT_EQ(SourceIndices(cloud, kept.get()), expected);
  EXPECT_EQ(kept->GetPoints()->GetDataType(), VTK_DOUBLE);

  // A multiplier of 0 behaves as 1.0.
  PolyDataPtr zero(StatisticalOutlierRemoval(cloud, 0.0, 0));
  PolyDataPtr one(StatisticalOutlierRemoval(cloud, 1.0, 0));
  ASSERT_TRUE(zero && one);
  EXPECT_EQ(SourceIndices(cloud, zero.get()), SourceIndices(cloud, one.get()));

  auto four = MakeCloud(GridPoints(2, 2, 1.0));
  EXPECT_EQ(StatisticalOutlierRemoval(four, 2.0, 0), nullptr);
  EXPECT_EQ(StatisticalOutlierRemoval(nullptr, 2.0, 0), nullptr);
}

// Every filter carries the kept points' colours (or none) and makes vertex cells on request.
TEST(OutlierFilters, CarryColoursAndMakeVertexCells) {
  auto coloured = MakeCloud(GridPoints(10, 10, 1.0));
  AddIndexColours(coloured);
  auto plain = MakeCloud(GridPoints(10, 10, 1.0));
  using Filter = vtkPolyData* (*)(vtkPolyData*, int);
  // The lambdas capture nothing, so they convert to plain function pointers and filters with
  // different parameters can share one loop.
  const Filter filters[] = {
      [](vtkPolyData* c, int v) { return CleanOutliers(c, 1.0, 2, 3, v); },
      [](vtkPolyData* c, int v) { return StatisticalOutlierRemoval_Perc(c, 1.0, 10.0, v); },
      [](vtkPolyData* c, int v) { return StatisticalOutlierRemoval(c, 3.0, v); },
  };
  for (Filter filter : filters) {
    PolyDataPtr out(filter(coloured, 1));
    ASSERT_TRUE(out);
    vtkDataArray* rgb = out->GetPointData()->GetArray("RGB");
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->GetDataType(), VTK_UNSIGNED_CHAR);
    EXPECT_EQ(out->GetPointData()->GetScalars(), rgb);
    // The filters drop and reorder points, so each colour is checked against the index its point
    // had in the input, not against its place in the output.
    const std::vector<int> sources = SourceIndices(coloured, out.get());
    for (size_t k = 0; k < sources.size(); ++k) {
      EXPECT_EQ(rgb->GetComponent(static_cast<vtkIdType>(k), 0), sources[k] % 256);
      EXPECT_EQ(rgb->GetComponent(static_cast<vtkIdType>(k), 1), (2 * sources[k]) % 256);
      EXPECT_EQ(rgb->GetComponent(static_cast<vtkIdType>(k), 2), 7);
    }
    EXPECT_EQ(out->GetNumberOfVerts(), out->GetNumberOfPoints());

    PolyDataPtr bare(filter(plain, 0));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetPointData()->GetArray("RGB"), nullptr);
    EXPECT_EQ(bare->GetNumberOfCells(), 0);
  }
}

TEST(ComparePointNeighbourCount, OrdersByCountDescendingThenId) {
  // The sign works as for qsort: a negative result puts the first argument first. Between a and c
  // the count of 10 goes before 3; a and b tie on 10, so 2 goes before 4.
  const PointNeighbourCount a{4, 10}, b{2, 10}, c{9, 3};
  EXPECT_LT(ComparePointNeighbourCount(&a, &c), 0);
  EXPECT_GT(ComparePointNeighbourCount(&c, &a), 0);
  EXPECT_GT(ComparePointNeighbourCount(&a, &b), 0);
  EXPECT_EQ(ComparePointNeighbourCount(&a, &a), 0);
}

// The reconstructor's members give what the stages give.
TEST(CAreaVorlerCleaningMembers, ForwardToTheStages) {
  vtkSmartPointer<vtkPolyData> cloud = MakeCloud(RandomCloud(11));
  Reconstruction_Parameters params;
  params.outlierRadius = 2;
  params.outlierMinPoints = 5;
  // Takes over both raw results. ASSERT_TRUE returns without a value on failure, so the lambda has
  // to return void. The limit of 3030 shows that the filter dropped something.
  const auto sameCount = [](vtkPolyData* member, vtkPolyData* stage) {
    const PolyDataPtr a(member), b(stage);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
    EXPECT_LT(a->GetNumberOfPoints(), 3030);
  };
  // Each of the first two calls compares one overload of the member with the other overload of the
  // free function, so the params form and the explicit form are checked against each other too.
  sameCount(CAreaVorler::CleanOutliers(cloud, 0.5, params, 0), CleanOutliers(cloud, 0.5, 2, 5, 0));
  sameCount(CAreaVorler::CleanOutliers(cloud, 0.5, 2, 5, 1), CleanOutliers(cloud, 0.5, params, 1));
  sameCount(CAreaVorler::StatisticalOutlierRemoval(cloud, 2.0, 0), StatisticalOutlierRemoval(cloud, 2.0, 0));
  sameCount(CAreaVorler::StatisticalOutlierRemoval_Perc(cloud, 0.5, 2.0, 0),
            StatisticalOutlierRemoval_Perc(cloud, 0.5, 2.0, 0));
}
