// The tie-point fit of a tile cloud (AdjustPointCloudOnTiePoints).
#include <gtest/gtest.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <vector>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"

namespace {

// Tile step 0.5: tie points pair with cloud points up to 1.5 away across and in height. The tie
// points are handed over as a set-up hands them (its tie-point locator built as the set-up builds it).
void SetUpTies(CAreaVorler& area, const std::vector<Wml::Point3<double>>& ties) {
  Reconstruction_Parameters params;
  params.step = 0.5;
  area.SetReconstructionParameters(params);
  CArray<Wml::Point3<double>> points;
  for (const Wml::Point3<double>& tie : ties) points.Add(tie);
  AreaSetupOptions setup;
  setup.tiePoints = &points;
  CAreaVorlerTestAccess::SetUpWithoutImages(area, setup, {0.0, 1.0, 0.0, 1.0}, 1.0);
}

const double kOffset[3] = {1000.0, 2000.0, 100.0};

// A tilted grid of points 2 apart over 40 x 40 (relative to the offset), z = 5 + 0.05 x, with
// colours; double precision so that distances come out exact.
vtkSmartPointer<vtkPolyData> TiltedCloud() {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  for (int i = 0; i <= 20; ++i)
    for (int j = 0; j <= 20; ++j) {
      points->InsertNextPoint(2.0 * i, 2.0 * j, 5.0 + 0.1 * i);
      const unsigned char rgb[3] = {static_cast<unsigned char>(i), static_cast<unsigned char>(j), 7};
      colours->InsertNextTypedTuple(rgb);
    }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->GetPointData()->SetScalars(colours);
  return cloud;
}

// Tie points (absolute) above cloud points (i, j) of the grid, `dz` off the cloud's height.
std::vector<Wml::Point3<double>> Ties(const std::vector<std::pair<int, int>>& at, double dz,
                                      const double* offset = kOffset) {
  std::vector<Wml::Point3<double>> ties;
  for (const auto& [i, j] : at)
    ties.emplace_back(2.0 * i + offset[0], 2.0 * j + offset[1], 5.0 + 0.1 * i + dz + offset[2]);
  return ties;
}

const std::vector<std::pair<int, int>> kFive = {{2, 2}, {18, 3}, {10, 10}, {3, 17}, {17, 18}};

TEST(AdjustPointCloudOnTiePoints, MovesACloudShiftedInHeightOntoTheTiePoints) {
  const auto cloud = TiltedCloud();
  for (const double* offset : {kOffset, static_cast<const double*>(nullptr)}) {
    const double zero[3] = {0, 0, 0};
    CAreaVorler area;
    SetUpTies(area, Ties(kFive, -0.7, offset ? offset : zero));
    vtkPolyData* adjusted = area.AdjustPointCloudOnTiePoints(cloud, offset);
    ASSERT_NE(adjusted, nullptr);
    ASSERT_EQ(adjusted->GetNumberOfPoints(), cloud->GetNumberOfPoints());
    for (vtkIdType id = 0; id < cloud->GetNumberOfPoints(); id += 37) {
      double before[3], after[3];
      cloud->GetPoint(id, before);
      adjusted->GetPoint(id, after);
      EXPECT_NEAR(after[0], before[0], 1e-6);
      EXPECT_NEAR(after[1], before[1], 1e-6);
      EXPECT_NEAR(after[2], before[2] - 0.7, 1e-6);
    }
    // Colours pass through; the input stays as it was.
    ASSERT_NE(adjusted->GetPointData()->GetArray("RGB"), nullptr);
    EXPECT_EQ(adjusted->GetPointData()->GetArray("RGB")->GetTuple3(22)[0], 1.0);
    EXPECT_EQ(cloud->GetPoint(0)[2], 5.0);
    adjusted->Delete();
  }
}

TEST(AdjustPointCloudOnTiePoints, NeedsFivePairsWithinThreeTileSteps) {
  const auto cloud = TiltedCloud();
  // Four tie points on the cloud and a fifth off the edge point (0, 20) of the grid: out across
  // (to the west, where no other point is nearer) or up. The limit is 3 x 0.5 = 1.5, inclusive.
  const struct {
    const char* name;
    double dx, dz;
    bool adjusted;
  } cases[] = {
      {"on its point", 0.0, 0.0, true},
      {"1.5 across", -1.5, 0.0, true},
      {"beyond 1.5 across", -1.5 - 1e-9, 0.0, false},
      {"1.5 above", 0.0, 1.5, true},
      {"beyond 1.5 above", 0.0, 1.5 + 1e-9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Wml::Point3<double>> ties = Ties({{2, 2}, {18, 3}, {10, 10}, {3, 17}}, 0.0);
    Wml::Point3<double> fifth = Ties({{0, 10}}, c.dz)[0];
    fifth.X() += c.dx;
    ties.push_back(fifth);
    CAreaVorler area;
    SetUpTies(area, ties);
    vtkPolyData* adjusted = area.AdjustPointCloudOnTiePoints(cloud, kOffset);
    EXPECT_EQ(adjusted != nullptr, c.adjusted);
    if (adjusted) adjusted->Delete();
  }
}

TEST(AdjustPointCloudOnTiePoints, RefusesWithoutTiePointsOrCloud) {
  const auto cloud = TiltedCloud();
  CAreaVorler none;
  SetUpTies(none, {});
  EXPECT_EQ(none.AdjustPointCloudOnTiePoints(cloud, kOffset), nullptr);
  CAreaVorler four;
  SetUpTies(four, Ties({{2, 2}, {18, 3}, {10, 10}, {3, 17}}, -0.7));
  EXPECT_EQ(four.AdjustPointCloudOnTiePoints(cloud, kOffset), nullptr);
  CAreaVorler five;
  SetUpTies(five, Ties(kFive, -0.7));
  EXPECT_EQ(five.AdjustPointCloudOnTiePoints(nullptr, kOffset), nullptr);
  // Tie points outside the sphere around the cloud's box are not looked at.
  CAreaVorler far;
  SetUpTies(far, Ties(kFive, -0.7, std::vector<double>{kOffset[0] + 500, kOffset[1], kOffset[2]}.data()));
  EXPECT_EQ(far.AdjustPointCloudOnTiePoints(cloud, kOffset), nullptr);
}

}  // namespace
