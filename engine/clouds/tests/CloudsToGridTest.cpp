#include <gtest/gtest.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <filesystem>

#include "SyntheticClouds.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::testing::GdalGrid;
using quivane::clouds::testing::ReadGdalGrid;
using quivane::clouds::testing::ToStringArray;
using quivane::testing::TemporaryFolder;

double Plane(double x, double y) { return 10 + 0.05 * x - 0.02 * y; }

// Points every `spacing` units over exactly [x0, x0 + width] x [y0, y0 + height].
fs::path WriteRegularCloud(const fs::path& path, double x0, double y0, double width, double height,
                           double spacing) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
  rgb->SetName("RGB");
  rgb->SetNumberOfComponents(3);
  for (double y = 0; y <= height + 1e-9; y += spacing) {
    for (double x = 0; x <= width + 1e-9; x += spacing) {
      points->InsertNextPoint(x0 + x, y0 + y, Plane(x, y));
      const unsigned char colour[3] = {1, 2, 3};
      rgb->InsertNextTypedTuple(colour);
    }
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->GetPointData()->AddArray(rgb);
  CCloud::WritePolyDataToCloud(cloud, path.c_str(), nullptr);
  return path;
}

struct Previews {
  static inline std::vector<std::pair<int, int>> seen;
  static void Record(IplImage*, int*, int index, int total) { seen.emplace_back(index, total); }
};

// A cloud of exactly 600 x 300 units with cells of 1: XR = xmin + 601, YT = ymin + 301; blocks of
// 256 with a stride of 240 centred at x = 128 and 368, y = 128 only.
TEST(CloudsToGrid, LaysWholeBlocksFromTheLowerLeftCorner) {
  TemporaryFolder folder("grid");
  const fs::path cloud = WriteRegularCloud(folder / "a.cloud", 1000, 2000, 600, 300, 3);
  CStringArray files = ToStringArray({cloud, folder / "missing.cloud"});
  const fs::path output = folder / "plain.gtif";
  int cancel = 1;  // not read: the grid is still completed
  Previews::seen.clear();
  ASSERT_EQ(
      CloudsToGrid(&files, output.c_str(), 1.0, nullptr, nullptr, 0, nullptr, &cancel, Previews::Record), 1);
  EXPECT_EQ(files.GetSize(), 1);
  EXPECT_FALSE(fs::exists(folder / "DTM.log"));
  ASSERT_EQ(Previews::seen.size(), 2u);
  EXPECT_EQ(Previews::seen[0], std::make_pair(0, 2));
  EXPECT_EQ(Previews::seen[1], std::make_pair(1, 2));

  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  ASSERT_EQ(grid.width, 601);
  ASSERT_EQ(grid.height, 301);
  EXPECT_DOUBLE_EQ(grid.geoTransform[3], 2301);
  // Rows are counted from the top (y = 2301): the blocks cover y 2000 ... 2256, rows 45 ... 300,
  // and x 1000 ... 1496, columns 0 ... 495 (inner cells only).
  EXPECT_EQ(grid.At(300, 40), -9999);   // above the blocks
  EXPECT_EQ(grid.At(550, 200), -9999);  // right of the blocks
  double worst = 0;
  int valid = 0;
  for (int r = 47; r < 299; ++r) {
    for (int c = 2; c < 494; ++c) {
      if (grid.At(c, r) == -9999) continue;
      ++valid;
      worst = std::max(worst, std::fabs(grid.At(c, r) - Plane(c + 0.5, 2301 - r - 0.5 - 2000)));
    }
  }
  EXPECT_GT(valid, 252 * 492 * 95 / 100);
  EXPECT_LT(worst, 1e-3);
}

TEST(CloudsToGrid, AnExtentBelowOneBlockGivesAnEmptyGridAndReplacesTheOldOne) {
  TemporaryFolder folder("grid");
  const fs::path cloud = WriteRegularCloud(folder / "small.cloud", 0, 0, 200, 100, 2);
  CStringArray files = ToStringArray({cloud});
  const fs::path output = folder / "plain.gtif";
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(CloudsToGrid(&files, output.c_str(), 1.0, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 1);
    GdalGrid grid;
    ASSERT_TRUE(ReadGdalGrid(output, grid));
    EXPECT_EQ(grid.width, 201);
    for (float value : grid.cells) ASSERT_EQ(value, -9999);
  }
}

}  // namespace
