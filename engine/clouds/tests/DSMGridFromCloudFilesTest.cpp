// CGridder::DSMGridFromCloudFiles on synthetic cloud files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CGridLogLines.h"
#include "SyntheticClouds.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/CGridder.h"
#include "engine/common/NoDataHeight.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::testing::CGridLogLines;
using quivane::clouds::testing::GdalGrid;
using quivane::clouds::testing::ReadGdalGrid;
using quivane::clouds::testing::TiledCloudLayout;
using quivane::clouds::testing::ToStringArray;
using quivane::clouds::testing::WriteTiledCloud;
using quivane::testing::TemporaryFolder;

// Lower-left corner of the synthetic layout. Tests write areas and holes as offsets from it, so
// they can be read in layout units.
constexpr double kX0 = 5000, kY0 = 20000;

// A gentle plane: over the 160 x 120 units of the fixture it rises from 40 to 44.4. The heights
// stay positive, which matters because negative ones never reach the grid.
double Surface(double x, double y) { return 40 + 0.02 * (x - kX0) + 0.01 * (y - kY0); }

// 2 x 2 files of 80 x 60 units, 3 points per square unit, cells of 1 unit.
class DSMGridFromCloudFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TiledCloudLayout layout;
    layout.xmin = kX0;
    layout.ymin = kY0;
    layout.tileWidth = 80;
    layout.tileHeight = 60;
    layout.columns = layout.rows = 2;
    layout.density = 3;
    m_paths = WriteTiledCloud(m_folder.Path(), layout, Surface);
    // The expected extent comes from the headers of the written files, not from the layout, so the
    // checks hold wherever the outermost points happen to fall. The bounds are ordered xmin, xmax,
    // ymin, ymax.
    for (const fs::path& path : m_paths) {
      double bounds[6];
      int count = 0;
      ASSERT_EQ(CCloud::ReadCloudProp(path.c_str(), bounds, count), 1);
      m_xmin = std::min(m_xmin, bounds[0]);
      m_xmax = std::max(m_xmax, bounds[1]);
      m_ymin = std::min(m_ymin, bounds[2]);
      m_ymax = std::max(m_ymax, bounds[3]);
    }
  }

  // Grids all the fixture's files with cells of 1 unit. The string list is built anew for each
  // call, so no call sees a list that an earlier one has handled.
  int Build(const fs::path& output, CArray<Wml::Point2<double>>* area = nullptr,
            CArray<CArray<Wml::Point2<double>>*>* holes = nullptr) {
    CStringArray files = ToStringArray(m_paths);
    return CGridder::DSMGridFromCloudFiles(&files, output.c_str(), 1.0, area, holes, 1, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
  }

  TemporaryFolder m_folder{"dsmclouds"};
  std::vector<fs::path> m_paths;
  // Inverted extremes, so that the first file's bounds replace them whatever their values.
  double m_xmin = 1e300, m_xmax = -1e300, m_ymin = 1e300, m_ymax = -1e300;
};

TEST_F(DSMGridFromCloudFilesTest, GridsTheFilesOverTheirUnionAndWritesTheWorldFile) {
  // The upper-case extension is deliberate: it has to be accepted just as ".gtif" is.
  const fs::path output = m_folder / "dsm.GTIF";
  ASSERT_EQ(Build(output), 1);
  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  // With cells of 1 unit the size is the extent in whole units, its fraction dropped: 159.9 units
  // would give 159 columns.
  EXPECT_EQ(grid.width, static_cast<int>(m_xmax - m_xmin));
  EXPECT_EQ(grid.height, static_cast<int>(m_ymax - m_ymin));
  EXPECT_DOUBLE_EQ(grid.geoTransform[0], m_xmin);
  EXPECT_DOUBLE_EQ(grid.geoTransform[3], m_ymax);

  // Counts the cells that hold a height, and those of them within 0.1 of the plane. A shift of one
  // cell in both x and y changes the plane by at most 0.02 + 0.01 = 0.03, well inside that
  // tolerance.
  int heights = 0, close = 0;
  for (int row = 0; row < grid.height; ++row) {
    for (int column = 0; column < grid.width; ++column) {
      const float v = grid.At(column, row);
      if (v == kNoDataHeight) continue;
      ++heights;
      // A file's cells are placed from its own corner, up to one cell off the grid's lattice.
      close += std::fabs(v - Surface(m_xmin + column + 0.5, m_ymax - row - 0.5)) < 0.1;
    }
  }
  // Some cells may receive no point, so a tenth may stay empty: of 160 x 120 = 19200 cells, more
  // than 17280 must be filled. The accuracy bound below is taken from the filled cells alone.
  EXPECT_GT(heights, grid.width * grid.height * 9 / 10);
  EXPECT_GT(close, heights * 95 / 100);

  // The world file has a fixed name beside the output, whatever the output is called. Its last two
  // lines are expected to be the upper-left corner of the union itself, compared as text with six
  // decimals.
  std::ifstream world(m_folder / "grid.tfw");
  std::vector<std::string> lines;
  for (std::string line; std::getline(world, line);) lines.push_back(line);
  char corner[2][64];
  std::snprintf(corner[0], sizeof corner[0], "%.6lf", m_xmin);
  std::snprintf(corner[1], sizeof corner[1], "%.6lf", m_ymax);
  const std::vector<std::string> expected{"1.000000",  "0.000000", "0.000000",
                                          "-1.000000", corner[0],  corner[1]};
  EXPECT_EQ(lines, expected);
}

TEST_F(DSMGridFromCloudFilesTest, CutsToTheAreaMinusTheHolesAtTheCellsCorners) {
  // The area: the east half (from x = kX0 + 80.5); a hole: a square of 10 units in it.
  CArray<Wml::Point2<double>> area;
  // The half units keep the edges off whole coordinates: a cell corner at kX0 + 80 is outside and
  // one at kX0 + 81 inside. The other three sides lie beyond the data, so only the west edge cuts.
  area.Add(Wml::Point2<double>(kX0 + 80.5, kY0 - 5));
  area.Add(Wml::Point2<double>(kX0 + 200, kY0 - 5));
  area.Add(Wml::Point2<double>(kX0 + 200, kY0 + 200));
  area.Add(Wml::Point2<double>(kX0 + 80.5, kY0 + 200));
  CArray<Wml::Point2<double>> hole;
  hole.Add(Wml::Point2<double>(kX0 + 120.5, kY0 + 50.5));
  hole.Add(Wml::Point2<double>(kX0 + 130.5, kY0 + 50.5));
  hole.Add(Wml::Point2<double>(kX0 + 130.5, kY0 + 60.5));
  hole.Add(Wml::Point2<double>(kX0 + 120.5, kY0 + 60.5));
  CArray<CArray<Wml::Point2<double>>*> holes;
  // The list holds a pointer, so the hole must outlive the call to Build.
  holes.Add(&hole);
  const fs::path output = m_folder / "cut.gtif";
  ASSERT_EQ(Build(output, &area, &holes), 1);
  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  for (int row = 0; row < grid.height; ++row) {
    for (int column = 0; column < grid.width; ++column) {
      // Row 0 is the top, so y falls as the row grows.
      const double x = grid.geoTransform[0] + column, y = grid.geoTransform[3] - row;  // upper-left corner
      const bool inHole = x > kX0 + 120.5 && x < kX0 + 130.5 && y > kY0 + 50.5 && y < kY0 + 60.5;
      if (x < kX0 + 80.5 || inHole) {
        EXPECT_EQ(grid.At(column, row), kNoDataHeight) << column << "," << row;
      }
    }
  }
  // The loop would also pass on an empty grid, so one cell must hold a height. In a grid of 160 x
  // 120 it is column 140, row 60, at x = kX0 + 140: inside the area and east of the hole.
  EXPECT_NE(grid.At(grid.width - 20, grid.height / 2), kNoDataHeight);
}

TEST_F(DSMGridFromCloudFilesTest, RefusesOtherExtensionsAndListsWithoutAReadableFile) {
  EXPECT_EQ(Build(m_folder / "dsm.tif"), 0);
  EXPECT_FALSE(fs::exists(m_folder / "dsm.tif"));

  // A list whose one file is missing must fail without leaving a grid or a world file behind.
  CStringArray unreadable = ToStringArray({m_folder / "missing.cloud"});
  EXPECT_EQ(CGridder::DSMGridFromCloudFiles(&unreadable, (m_folder / "none.gtif").c_str(), 1.0, nullptr,
                                            nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_FALSE(fs::exists(m_folder / "none.gtif"));
  EXPECT_FALSE(fs::exists(m_folder / "grid.tfw"));
  EXPECT_EQ(CGridder::DSMGridFromCloudFiles(nullptr, (m_folder / "none.gtif").c_str(), 1.0, nullptr, nullptr,
                                            0, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
}

TEST_F(DSMGridFromCloudFilesTest, ARunThatDoesNotCompleteSaysWhyInTheGridLog) {
  const struct {
    const char* name;
    const char* output;
    std::vector<fs::path> files;
    const char* reason;
  } cases[] = {
      {"not a .gtif", "dsm.tif", m_paths, "does not end in \".gtif\""},
      {"no readable file", "dsm.gtif", {m_folder / "missing.cloud"}, "no cloud file's header can be read"},
      {"no such folder", "missing/dsm.gtif", m_paths, "cannot be created"}};
  // The cases share the fixture's folder, and the log lines are told apart by the full output path
  // at their start.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = m_folder / c.output;
    CStringArray files = ToStringArray(c.files);
    CGridLogLines log;
    EXPECT_EQ(CGridder::DSMGridFromCloudFiles(&files, output.c_str(), 1.0, nullptr, nullptr, 0, nullptr,
                                              nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(CGridLogLines::Count(output.string() + " not completed", c.reason), 1)
        << ::testing::PrintToString(CGridLogLines::lines);
  }
}

// A cloud lying wholly at -4 still gives a completed run, but each cell of its grid stays without
// a height.
TEST(DSMGridFromCloudFiles, NegativeHeightsAreNeverRasterised) {
  TemporaryFolder folder("dsmclouds");
  TiledCloudLayout layout;
  layout.xmin = kX0;
  layout.ymin = kY0;
  layout.tileWidth = layout.tileHeight = 30;
  layout.columns = layout.rows = 1;
  layout.density = 2;
  CStringArray files =
      ToStringArray(WriteTiledCloud(folder.Path(), layout, [](double, double) { return -4.0; }));
  const fs::path output = folder / "below.gtif";
  ASSERT_EQ(CGridder::DSMGridFromCloudFiles(&files, output.c_str(), 1.0, nullptr, nullptr, 0, nullptr,
                                            nullptr, nullptr, nullptr, nullptr),
            1);
  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  // ASSERT stops at the first wrong cell, where EXPECT could report some 900 of them.
  for (float v : grid.cells) ASSERT_EQ(v, kNoDataHeight);
}

}  // namespace
