/*
 * Runs CloudsToDTMGrid on nine synthetic clouds of a known plane and checks the GeoTIFF it writes,
 * the masking by polygons, resuming after a cancel and the refusal of bad arguments. SetUp writes
 * the clouds and gathers their header bounds, from which the tests derive the raster size they
 * expect. Most runs go through Build, which passes PreviewRecorder::Preview as the callback. Its
 * static members carry the wish to cancel into a run and the previews out of it, so they are reset
 * before each test. Finished outputs are judged by reading them back, as a grid or byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "SyntheticClouds.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::testing::DeviationFromSurface;
using quivane::clouds::testing::GdalGrid;
using quivane::clouds::testing::ReadBytes;
using quivane::clouds::testing::ReadGdalGrid;
using quivane::clouds::testing::SurfaceDeviation;
using quivane::clouds::testing::TiledCloudLayout;
using quivane::clouds::testing::ToStringArray;
using quivane::clouds::testing::WriteTiledCloud;
using quivane::testing::TemporaryFolder;

// A plane, 100 at (5000, 20000): at (5100, 20050) it gives 100 + 2 + 0.5 = 102.5. It both shapes
// the clouds and serves as the expected height, so the two cannot drift apart.
double Terrain(double x, double y) { return 100 + 0.02 * (x - 5000) + 0.01 * (y - 20000); }

CPgon Rectangle(double x0, double y0, double x1, double y1) {
  // The corners run counter-clockwise and the first is not repeated at the end.
  const Wml::Point2<double> corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return CPgon(corners, 4);
}

// Cancels the run after the preview of a given tile; records the previews it saw.
struct PreviewRecorder {
  // Static because the callback receives no pointer to user data. The default of -1 matches no
  // block index, so such a run is not cancelled.
  static inline int cancelAfter = -1;
  static inline std::vector<std::pair<int, int>> seen;
  static void Preview(IplImage* block, int* cancel, int index, int total) {
    ASSERT_NE(block, nullptr);
    seen.emplace_back(index, total);
    // The flag is only ever set here, so a test that runs twice with the same variable must clear
    // it itself.
    if (index == cancelAfter && cancel != nullptr) *cancel = 1;
  }
};

// Nine cloud files of 370 x 50 units over a tilted plane: a raster of about 1111 x 151 cells of 1.
class CloudsToDTMGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clouds = WriteTiledCloud(m_folder.Path(), TiledCloudLayout(), Terrain);
    // Start values beyond any real coordinate and the wrong way round, so that the first cloud
    // replaces all four.
    m_bounds[0] = m_bounds[2] = 1e300;
    m_bounds[1] = m_bounds[3] = -1e300;
    for (const fs::path& path : m_clouds) {
      double bounds[6];
      int count = 0;
      ASSERT_EQ(CCloud::ReadCloudProp(path.c_str(), bounds, count), 1);
      // Even entries are minima and odd ones maxima; the last two of the six values are not needed
      // for the raster's extent.
      for (int i = 0; i < 4; ++i)
        m_bounds[i] = (i % 2 == 0) ? std::min(m_bounds[i], bounds[i]) : std::max(m_bounds[i], bounds[i]);
    }
    PreviewRecorder::cancelAfter = -1;
    PreviewRecorder::seen.clear();
  }

  // Runs with cells of 1 and returns the result of CloudsToDTMGrid. That function drops unusable
  // clouds from the list it is given, so without a caller's list it gets a throwaway copy and
  // m_clouds stays whole for the next run. A test that wants to see which clouds remain passes its
  // own list.
  int Build(const fs::path& output, CPgon* area = nullptr, CPgon* holes = nullptr, int* cancel = nullptr,
            CStringArray* list = nullptr, CProgressCtrl* progress = nullptr) {
    CStringArray files = ToStringArray(m_clouds);
    return CloudsToDTMGrid(list != nullptr ? list : &files, output.c_str(), 1.0, area, holes, 1, progress,
                           cancel, PreviewRecorder::Preview, nullptr, nullptr);
  }

  TemporaryFolder m_folder{"dtm"};
  std::vector<fs::path> m_clouds;
  double m_bounds[4];  // union of the clouds' header bounds: xmin, xmax, ymin, ymax
};

TEST_F(CloudsToDTMGridTest, WritesATiledGeoTiffOfTheTerrain) {
  const fs::path output = m_folder / "Area_TempDTM.gtif";
  TProgressTimeToComplete bar;
  // A value no clock would give, so any change proves that the run restarted the bar.
  bar.m_startTime = -123456;
  ASSERT_EQ(Build(output, nullptr, nullptr, nullptr, nullptr, &bar), 1);
  EXPECT_NE(bar.m_startTime, -123456);  // the bar's clock restarts with each range
  EXPECT_EQ(bar.GetPos(), 0);
  EXPECT_FALSE(fs::exists(m_folder / "DTM.log"));

  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  // The extent is cut to whole cells and one is added, so a remainder still gets a column: an
  // extent of 1110.4 gives 1111.
  const int width = static_cast<int>((m_bounds[1] - m_bounds[0]) / 1.0) + 1;
  const int height = static_cast<int>((m_bounds[3] - m_bounds[2]) / 1.0) + 1;
  EXPECT_EQ(grid.width, width);
  EXPECT_EQ(grid.height, height);
  EXPECT_DOUBLE_EQ(grid.geoTransform[0], m_bounds[0]);
  EXPECT_DOUBLE_EQ(grid.geoTransform[1], 1.0);
  // The raster is anchored at ymin and grows upwards by whole cells, so its top edge is ymin +
  // height and not ymax.
  EXPECT_DOUBLE_EQ(grid.geoTransform[3], m_bounds[2] + height);
  EXPECT_DOUBLE_EQ(grid.geoTransform[5], -1.0);
  EXPECT_EQ(grid.geoTransform[2], 0.0);
  EXPECT_EQ(grid.geoTransform[4], 0.0);
  EXPECT_TRUE(grid.hasNoData);
  EXPECT_EQ(grid.noData, -9999);
  EXPECT_EQ(grid.blockWidth, 128);
  EXPECT_EQ(grid.blockHeight, 128);
  EXPECT_TRUE(grid.projection.empty());
  ASSERT_EQ(grid.overviewWidths.size(), 1u);  // 1111 cells: one halving stays above 512
  // Halving rounds up: 1111 columns give 556.
  EXPECT_EQ(grid.overviewWidths[0], (width + 1) / 2);
  const std::vector<unsigned char> bytes = ReadBytes(output);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
            (std::vector<unsigned char>{'I', 'I', 42, 0}));  // a classic TIFF: BIGTIFF only if needed

  // The heights of the plane at the cell centres, wherever the triangles reached.
  const SurfaceDeviation deviation = DeviationFromSurface(grid, Terrain);
  EXPECT_GT(deviation.valid, grid.width * grid.height * 7 / 10);
  // A triangle between points of a plane lies in that plane, so interpolation adds no error of its
  // own and the tolerance can be tight.
  EXPECT_LT(deviation.worst, 1e-3);
  // The preview saw every block with the number of blocks to do.
  ASSERT_FALSE(PreviewRecorder::seen.empty());
  EXPECT_EQ(PreviewRecorder::seen.front().first, 0);
  for (const auto& [index, total] : PreviewRecorder::seen) EXPECT_EQ(total, 6);
}

TEST_F(CloudsToDTMGridTest, MasksCellsByTheirUpperLeftCornerAndFitsTheArea) {
  // Holes from x = xmin + 500.3 to xmin + 600.3: the corner of column 500 lies before them (its
  // centre inside), the corner of column 600 inside them (its centre after).
  const double x0 = m_bounds[0];
  // The extra 10 units below and above make the holes span the full height, so the middle row
  // tested below surely crosses them.
  CPgon holes = Rectangle(x0 + 500.3, m_bounds[2] - 10, x0 + 600.3, m_bounds[3] + 10);
  // The area leaves out the third column of tiles (x beyond 5740) wholly.
  CPgon area = Rectangle(4000, 19000, 5700, 21000);
  CStringArray files = ToStringArray(m_clouds);
  const fs::path output = m_folder / "masked.gtif";
  ASSERT_EQ(Build(output, &area, &holes, nullptr, &files), 1);
  // Three columns of three tiles, less the column outside the area.
  EXPECT_EQ(files.GetSize(), 6);
  for (INT_PTR i = 0; i < files.GetSize(); ++i) EXPECT_EQ(files[i].Find("2_"), -1) << files[i].GetString();

  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  // The area cuts the raster on the right only; its left side at 4000 lies before the data, so the
  // raster still starts at xmin.
  EXPECT_EQ(grid.width, static_cast<int>(5700 - x0) + 1);
  const int row = grid.height / 2;
  EXPECT_NE(grid.At(499, row), -9999);
  EXPECT_NE(grid.At(500, row), -9999);
  // The corner of column 501 is at xmin + 501, past 500.3, and that of column 601 is past 600.3,
  // so exactly columns 501 to 600 are masked.
  EXPECT_EQ(grid.At(501, row), -9999);
  EXPECT_EQ(grid.At(600, row), -9999);
  EXPECT_NE(grid.At(601, row), -9999);
}

TEST_F(CloudsToDTMGridTest, CancelThenResumeEqualsAnUninterruptedRun) {
  // Each run has its own folder because DTM.log has a fixed name beside the output.
  const fs::path whole = m_folder / "whole" / "grid.gtif";
  const fs::path resumed = m_folder / "resumed" / "grid.gtif";
  fs::create_directories(whole.parent_path());
  fs::create_directories(resumed.parent_path());
  ASSERT_EQ(Build(whole), 1);

  int cancel = 0;
  // The block whose preview cancels is still finished and logged, so three blocks are done.
  PreviewRecorder::cancelAfter = 2;
  EXPECT_EQ(Build(resumed, nullptr, nullptr, &cancel), 0);
  ASSERT_TRUE(fs::exists(resumed.parent_path() / "DTM.log"));
  std::ifstream logFile(resumed.parent_path() / "DTM.log");
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  // The inputs as they are on disk, then one line per block done.
  EXPECT_EQ(log.rfind("inputs 9\ninput ", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.find("\n0 - ")), "\n0 - done\n1 - done\n2 - done");

  cancel = 0;
  PreviewRecorder::cancelAfter = -1;
  PreviewRecorder::seen.clear();
  ASSERT_EQ(Build(resumed, nullptr, nullptr, &cancel), 1);
  ASSERT_EQ(PreviewRecorder::seen.size(), 3u);  // blocks 3, 4 and 5 of 3 still to do
  // The index keeps its place in the whole grid while the total counts only the remaining blocks.
  EXPECT_EQ(PreviewRecorder::seen.front(), std::make_pair(3, 3));
  EXPECT_FALSE(fs::exists(resumed.parent_path() / "DTM.log"));
  // Equal bytes also cover the file's layout and metadata, not just its heights.
  EXPECT_EQ(ReadBytes(resumed), ReadBytes(whole));
}

TEST_F(CloudsToDTMGridTest, StartsAfreshWhenTheOutputOrTheLogIsNotThisRuns) {
  const fs::path reference = m_folder / "reference" / "grid.gtif";
  fs::create_directories(reference.parent_path());
  ASSERT_EQ(Build(reference), 1);
  const std::vector<unsigned char> expected = ReadBytes(reference);

  struct Case {
    const char* name;
    bool oldOutput;  // an output of another extent
    const char* log;
  };
  // Each case leaves remains that must not be taken for progress of this run; if any block were
  // skipped, the bytes would differ from the reference.
  for (const Case& c : {Case{"foreign output and a log", true, "\n0 - done\n1 - done"},
                        Case{"stale log without output", false, "\n0 - done\n1 - done\n2 - done\n3"},
                        Case{"log beyond the block count", false, "\n40 - done"},
                        Case{"output without log", true, nullptr}}) {
    SCOPED_TRACE(c.name);
    const fs::path folder = m_folder / c.name;
    fs::create_directories(folder);
    const fs::path output = folder / "grid.gtif";
    if (c.oldOutput) {
      const fs::path other = m_folder / "other" / "grid.gtif";
      fs::create_directories(other.parent_path());
      // Two of the nine clouds give a smaller extent, hence a valid grid that does not fit this
      // run.
      CStringArray two = ToStringArray({m_clouds[0], m_clouds[1]});
      ASSERT_EQ(CloudsToDTMGrid(&two, other.c_str(), 1.0, nullptr, nullptr, 1, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
                1);
      fs::copy_file(other, output, fs::copy_options::overwrite_existing);
    }
    // The temporary stream closes at the end of the statement, so the log is on disk before Build
    // looks for it.
    if (c.log != nullptr) std::ofstream(folder / "DTM.log") << c.log;
    ASSERT_EQ(Build(output), 1);
    EXPECT_EQ(ReadBytes(output), expected);
  }
}

TEST_F(CloudsToDTMGridTest, RefusesBadArgumentsWithoutWriting) {
  const fs::path output = m_folder / "grid.gtif";
  CStringArray files = ToStringArray(m_clouds);
  CStringArray empty;
  CStringArray missing = ToStringArray({m_folder / "none.cloud"});
  CPgon farAway = Rectangle(0, 0, 10, 10);
  EXPECT_EQ(CloudsToDTMGrid(&files, (m_folder / "grid.tif").c_str(), 1.0, nullptr, nullptr, 1, nullptr,
                            nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(CloudsToDTMGrid(nullptr, output.c_str(), 1.0, nullptr, nullptr, 1, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            0);
  EXPECT_EQ(CloudsToDTMGrid(&empty, output.c_str(), 1.0, nullptr, nullptr, 1, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            0);
  EXPECT_EQ(CloudsToDTMGrid(&missing, output.c_str(), 1.0, nullptr, nullptr, 1, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            0);
  // A cloud that cannot be found is taken out of the caller's list.
  EXPECT_EQ(missing.GetSize(), 0);
  for (double cell : {0.0, -1.0, 0.003}) {  // below 0.004 a block holds no cell
    EXPECT_EQ(CloudsToDTMGrid(&files, output.c_str(), cell, nullptr, nullptr, 1, nullptr, nullptr, nullptr,
                              nullptr, nullptr),
              0)
        << cell;
  }
  // No cloud reaches this area, which leaves the list empty, so this call comes after the others
  // that share it: they would otherwise be refused merely for an empty list.
  EXPECT_EQ(CloudsToDTMGrid(&files, output.c_str(), 1.0, &farAway, nullptr, 1, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            0);
  EXPECT_EQ(files.GetSize(), 0);
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(fs::exists(m_folder / "DTM.log"));
  // An upper-case extension is accepted.
  CStringArray again = ToStringArray(m_clouds);
  // Runs after the checks for absent files, since this call does write an output.
  EXPECT_EQ(CloudsToDTMGrid(&again, (m_folder / "GRID.GTIF").c_str(), 2.0, nullptr, nullptr, 1, nullptr,
                            nullptr, nullptr, nullptr, nullptr),
            1);
}

}  // namespace
