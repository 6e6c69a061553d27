/*
 * Checks the gridding of point clouds through tiles, from splitting the cloud and blending block
 * seams to the finished GeoTIFF. The tests build a synthetic cloud of known surface, write or grid
 * it in a temporary folder, then read the files back and compare them with that surface. The
 * shortest route goes through BuildTiled, which takes a cloud in memory; one test writes the tiles
 * itself and hands their file names to PolyDatasToGrid_Tiled. The preview counter is static and
 * shared, so a test that reads it must reset it first.
 */
#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "SyntheticClouds.h"
#include "engine/clouds/CGridProgress.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "engine/clouds/CloudTiling.h"
#include "engine/clouds/SeamWeights.h"
#include "platform/mfc/CProfileFile.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::CGridProgress;
using quivane::clouds::CloudTile;
using quivane::clouds::SeamWeights;
using quivane::clouds::WriteCloudTiles;
using quivane::clouds::testing::GdalGrid;
using quivane::clouds::testing::ReadBytes;
using quivane::clouds::testing::ReadGdalGrid;
using quivane::testing::TemporaryFolder;

// A plane is easy to check at any cell centre: it is 200 at (1000, 3000) and 200 + 24 - 9 = 215 at
// (1600, 3300).
double Slope(double x, double y) { return 200 + 0.04 * (x - 1000) - 0.03 * (y - 3000); }

// Random points over [1000, 1000 + width] x [3000, 3000 + height] plus the four corners, so that
// the cloud's bounds are exactly that rectangle.
vtkSmartPointer<vtkPolyData> Cloud(double width, double height, int count, double (*z)(double, double)) {
  // The fixed seed gives the same points on every run, so the thresholds on valid cells don't vary
  // by chance.
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto points = vtkSmartPointer<vtkPoints>::New();
  // vtkPoints stores floats by default, which near 3000 are about 0.0002 apart; doubles keep the
  // random coordinates and the heights computed from them in step.
  points->SetDataTypeToDouble();
  for (double cx : {0.0, width}) {
    for (double cy : {0.0, height}) points->InsertNextPoint(1000 + cx, 3000 + cy, z(1000 + cx, 3000 + cy));
  }
  for (int i = 0; i < count; ++i) {
    const double x = 1000 + unit(generator) * width;
    const double y = 3000 + unit(generator) * height;
    points->InsertNextPoint(x, y, z(x, y));
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

// Returns an empty string when the file can't be opened, so a missing file shows up as a failed
// search or comparison in the caller.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tiles are 200 cells wide, so 450 x 250 gives 3 columns and 2 rows. The second number in a name
// runs on across rows: row 1 starts at 3, not 0.
TEST(CloudTiling, NamesTilesByRowAndNumberAndGivesEdgePointsToTheLaterTile) {
  TemporaryFolder folder("tiles");
  auto cloud = Cloud(450, 250, 2000, Slope);
  // The cloud shares this vtkPoints object, so the insertion reaches it. The point lies inside the
  // rectangle and leaves the bounds unchanged.
  cloud->GetPoints()->InsertNextPoint(1200, 3100, 7);  // on the edge shared by tiles 0 and 1
  CGridProgress progress(nullptr, nullptr);
  std::vector<CloudTile> tiles;
  ASSERT_TRUE(WriteCloudTiles(cloud, 1.0, folder.Path(), progress, tiles));
  std::vector<std::string> names;
  for (const CloudTile& tile : tiles) names.push_back(tile.file.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"DTM_0-0.vtp", "DTM_0-1.vtp", "DTM_0-2.vtp", "DTM_1-3.vtp",
                                             "DTM_1-4.vtp", "DTM_1-5.vtp"}));
  EXPECT_DOUBLE_EQ(tiles[2].bounds.MinX, 1400);
  EXPECT_DOUBLE_EQ(tiles[2].bounds.MaxX, 1450);  // the last column is 50 cells wide
  EXPECT_DOUBLE_EQ(tiles[3].bounds.MaxY, 3250);

  const std::string profile = ReadText(tiles[1].profile);
  // The offset is the tile's lower left corner, which must be added to the stored points to get
  // ground coordinates.
  EXPECT_NE(profile.find("[PolyData Offset]\nX=1200.000000\nY=3000.000000\n"), std::string::npos) << profile;
  EXPECT_NE(profile.find(
                "[PolyData Bounds]\nMinX=1200.000000\nMaxX=1400.000000\nMinY=3000.000000\nMaxY=3200.000000"),
            std::string::npos)
      << profile;

  // The edge point lies in DTM_0-1 at relative x 0, and in no other tile.
  auto holds = [&](const CloudTile& tile, double x, double y) {
    vtkNew<vtkXMLPolyDataReader> reader;
    reader->SetFileName(tile.file.c_str());
    reader->Update();
    for (vtkIdType i = 0; i < reader->GetOutput()->GetNumberOfPoints(); ++i) {
      const double* p = reader->GetOutput()->GetPoint(i);
      // Exact comparison works here because 0 + 1200 and 100 + 3000 have no rounding, even if the
      // file holds floats.
      if (p[0] + tile.bounds.MinX == x && p[1] + tile.bounds.MinY == y) return true;
    }
    return false;
  };
  EXPECT_TRUE(holds(tiles[1], 1200, 3100));
  EXPECT_FALSE(holds(tiles[0], 1200, 3100));
}

// Indices are row, then column. Row 200 is well past the 64-cell overlap at the top, so the
// samples at columns 20 to 45 see the left fade alone.
TEST(SeamWeights, FullAlongTheTopAndLeftFadingToNothingInside) {
  const cv::Mat weights = SeamWeights(256, 256, 64);
  ASSERT_EQ(weights.size(), cv::Size(256, 256));
  EXPECT_EQ(weights.at<unsigned char>(0, 200), 255);
  EXPECT_EQ(weights.at<unsigned char>(200, 0), 255);
  EXPECT_EQ(weights.at<unsigned char>(200, 200), 0);
  EXPECT_EQ(weights.at<unsigned char>(100, 100), 0);
  // Across the overlap the weight falls from full to nothing.
  EXPECT_GT(weights.at<unsigned char>(200, 20), 200);
  // This bound mirrors the one above: 255 - 200 = 55, with the steepest part expected between the
  // two samples.
  EXPECT_LT(weights.at<unsigned char>(200, 45), 55);
  EXPECT_GT(weights.at<unsigned char>(200, 32), weights.at<unsigned char>(200, 33));
}

// The callback is a plain function pointer and cannot carry a test's own state, hence the static
// counter.
struct Previews {
  static inline int count = 0;
  static void Record(IplImage*, int*, int, int) { ++count; }
};

// Grids with 1 m cells and counts previews; returns 1 on success and 0 on refusal.
int BuildTiled(vtkPolyData* cloud, const fs::path& output, int passes = 8, double spacing = 2.0) {
  return PolyDataToGrid_Tiled(cloud, output.c_str(), 1.0, passes, spacing, nullptr, nullptr, 0, nullptr,
                              nullptr, Previews::Record, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0, nullptr, 2, 0, 0);
}

// Blocks start at every multiple of 192 inside the grid: columns 0, 192, 384 and 576, rows 0 and
// 192, which makes the 8 previews expected below.
TEST(PolyDataToGridTiled, GridsALargeCloudAndCleansUpItsTiles) {
  TemporaryFolder folder("tiled");
  const auto cloud = Cloud(600, 300, 60000, Slope);
  const fs::path output = folder / "grid.gtif";
  Previews::count = 0;
  ASSERT_EQ(BuildTiled(cloud, output), 1);
  EXPECT_FALSE(fs::exists(folder / "DTM"));
  EXPECT_TRUE(fs::exists(folder / "grid.log"));
  // Blocks of 256 cells at a stride of 192 over 601 x 301 cells: 2 rows of 4.
  EXPECT_EQ(Previews::count, 8);

  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  EXPECT_EQ(grid.width, 601);
  EXPECT_EQ(grid.height, 301);
  ASSERT_EQ(grid.overviewWidths.size(), 0u);
  int valid = 0;
  double worst = 0;
  for (int r = 0; r < grid.height; ++r) {
    for (int c = 0; c < grid.width; ++c) {
      if (grid.At(c, r) == -9999) continue;
      ++valid;
      // Row 0 is the top row. The grid's upper edge is 3000 + 301 = 3301, so the centre of row 0
      // is at y = 3300.5 and that of row 300 at 3000.5.
      worst = std::max(worst, std::fabs(grid.At(c, r) - Slope(1000 + c + 0.5, 3301 - r - 0.5)));
    }
  }
  EXPECT_GT(valid, 601 * 301 * 95 / 100);
  EXPECT_LT(worst, 1e-3);

  // A second run starts from the first block again, replaces the output and appends to the log.
  const std::vector<unsigned char> first = ReadBytes(output);
  const std::string firstLog = ReadText(folder / "grid.log");
  ASSERT_EQ(BuildTiled(cloud, output), 1);
  EXPECT_EQ(ReadBytes(output), first);
  // Equality with the doubled text also requires that the log hold nothing that changes between
  // runs, such as a time.
  EXPECT_EQ(ReadText(folder / "grid.log"), firstLog + firstLog);
}

TEST(PolyDataToGridTiled, AFlatCloudIsGriddedAtItsHeight) {
  TemporaryFolder folder("tiled");
  // All heights are equal, so the height range is zero; -12.5 is exact in a float.
  const auto cloud = Cloud(300, 200, 20000, [](double, double) { return -12.5; });
  const fs::path output = folder / "flat.gtif";
  ASSERT_EQ(BuildTiled(cloud, output), 1);
  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  int valid = 0;
  for (float value : grid.cells) {
    if (value == -9999) continue;
    ++valid;
    // The fatal form stops at the first wrong cell instead of reporting up to 60501 of them.
    ASSERT_NEAR(value, -12.5f, 1e-4);
  }
  EXPECT_GT(valid, 301 * 201 * 9 / 10);
}

// Removing the offsets loses no information: the bounds section stays, and its MinX and MinY hold
// the same corner.
TEST(PolyDataToGridTiled, ProfilesWithoutTheirOffsetSectionGridTheSame) {
  TemporaryFolder folder("tiled");
  const auto cloud = Cloud(300, 200, 20000, Slope);
  CGridProgress progress(nullptr, nullptr);
  std::vector<CloudTile> tiles;
  fs::create_directories(folder / "DTM");
  ASSERT_TRUE(WriteCloudTiles(cloud, 1.0, folder / "DTM", progress, tiles));
  // The list is built anew for each call, so both runs start from the same tiles. EXPECT is used
  // because a fatal assertion can't stand in a lambda that returns a value.
  auto grid = [&](const char* name) {
    CStringArray files;
    for (const CloudTile& tile : tiles) files.Add(CString(tile.file.c_str()));
    const fs::path output = folder / name;
    EXPECT_EQ(PolyDatasToGrid_Tiled(&files, output.c_str(), 1.0, 8, 2.0, 256, 64, nullptr, nullptr, 0,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, 0, nullptr, 2, 0, 0),
              1);
    return ReadBytes(output);
  };
  // This run must come before the loop, which rewrites the profiles on disk.
  const std::vector<unsigned char> withOffsets = grid("a.gtif");
  for (const CloudTile& tile : tiles) {
    CProfileFile profile;
    ASSERT_TRUE(profile.Load(tile.profile.c_str()));
    ASSERT_TRUE(profile.RemoveSection("PolyData Offset"));
    ASSERT_TRUE(profile.Save(tile.profile.c_str()));
  }
  EXPECT_EQ(grid("b.gtif"), withOffsets);
}

// Each refusal must return 0 and leave neither an output nor a tile folder; the calls share one
// path, so the checks at the end cover them all.
TEST(PolyDataToGridTiled, RefusesWhatItCannotGrid) {
  TemporaryFolder folder("tiled");
  const fs::path output = folder / "grid.gtif";
  EXPECT_EQ(BuildTiled(nullptr, output), 0);
  auto noPoints = vtkSmartPointer<vtkPolyData>::New();
  EXPECT_EQ(BuildTiled(noPoints, output), 0);
  EXPECT_FALSE(fs::exists(folder / "DTM"));

  const auto cloud = Cloud(300, 200, 5000, Slope);
  EXPECT_EQ(BuildTiled(cloud, output, 0), 0);
  EXPECT_EQ(BuildTiled(cloud, output, 8, 0.0), 0);
  EXPECT_EQ(BuildTiled(cloud, output, 8, 1e-4), 0);  // (256 / 1e-4)^2 points a pass: beyond an int
  const auto narrow = Cloud(0.5, 200, 100, Slope);   // less than one cell wide: no tile
  EXPECT_EQ(BuildTiled(narrow, output), 0);
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(fs::exists(folder / "DTM"));
}

}  // namespace
