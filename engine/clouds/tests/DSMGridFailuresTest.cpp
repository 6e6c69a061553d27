// "Build DSM" (R5ToDSMGrid_2) when writes fail, runs are interrupted, or its inputs change or are
// damaged: a failure is never reported as a completed grid, and a later run completes it exactly.
#include <gdal.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CGridLogLines.h"
#include "SyntheticClouds.h"
#include "SyntheticR5Tiles.h"
#include "engine/clouds/R5ToDSMGrid.h"
#include "engine/clouds/TileInfoFile.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/CLoopbackListener.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::testing::CGridLogLines;
using quivane::clouds::testing::R5TileSet;
using quivane::clouds::testing::ReadBytes;
using quivane::clouds::testing::ToStringArray;
using quivane::clouds::testing::WriteR5Tiles;
using quivane::testing::CFileSizeLimit;
using quivane::testing::CLoopbackListener;
using quivane::testing::CSmallFileSystem;
using quivane::testing::TemporaryFolder;
using quivane::testing::VrtWithSource;

double Plane(double x, double y) { return 50 + 0.02 * (x - 4000) - 0.01 * (y - 9000); }

// Cancels a run through the preview of the block loop once block `cancelAt` is written.
struct Interruption {
  static inline int cancel = 0;
  static inline int cancelAt = -1;
  static void Preview(IplImage*, int* flag, int index, int) {
    if (index == cancelAt) *flag = 1;
  }
};

int BuildDsm(CStringArray& tiles, const fs::path& output, CPgon* area = nullptr, int cancelAt = -1) {
  Interruption::cancel = 0;
  Interruption::cancelAt = cancelAt;
  return R5ToDSMGrid_2(&tiles, output.c_str(), 0.5, 0.1, area, nullptr, 1, 1.0, nullptr,
                       &Interruption::cancel, Interruption::Preview, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, 0, 8.0, 1, 7, 1.25, 2.5, 1, 0, 9, 1, 1, "");
}

// Four one-band tiles in a row, each `tileCells` cells square.
R5TileSet FourTilesInARow(int tileCells) {
  R5TileSet set;
  set.tileCells = tileCells;
  set.tilesX = 4;
  set.tilesY = 1;
  set.bands = 1;
  return set;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Four tiles in a row: a grid of 1041 x 261 cells, whose one overview level (2) needs about a
// quarter of the grid's file again.
class DSMGridFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    m_paths = WriteR5Tiles(m_tiles.Path(), FourTilesInARow(260), Plane);
    CStringArray tiles = ToStringArray(m_paths);
    ASSERT_EQ(BuildDsm(tiles, m_tiles / "whole.gtif"), 1);
    m_whole = ReadBytes(m_tiles / "whole.gtif");
  }

  TemporaryFolder m_tiles{"dsmfail"};
  std::vector<fs::path> m_paths;
  std::vector<unsigned char> m_whole;
};

TEST_F(DSMGridFailures, AFailedOverviewBuildReturns0AndTheResumeCompletesTheGridExactly) {
  TemporaryFolder out("dsmout");
  const fs::path output = out / "dsm.gtif";
  CStringArray tiles = ToStringArray(m_paths);
  {
    // Room for the grid but not for its overviews.
    CFileSizeLimit limit(m_whole.size() - 200000);
    ASSERT_TRUE(limit.Active());
    EXPECT_EQ(BuildDsm(tiles, output), 0);
  }
  const std::string log = ReadText(out / "DSM.log");
  EXPECT_NE(log.find("\nfinishing - done"), std::string::npos) << log;
  EXPECT_EQ(log.find("overviews - done"), std::string::npos) << log;

  EXPECT_EQ(BuildDsm(tiles, output), 1);
  EXPECT_FALSE(fs::exists(out / "DSM.log"));
  EXPECT_EQ(ReadBytes(output), m_whole);
}

// A kill during the overview build leaves the overview levels in the file with stale cells, and
// a log without "overviews - done": the resume rebuilds them (it once saw the levels and kept them).
TEST_F(DSMGridFailures, AResumeAfterAKillDuringTheOverviewBuildRebuildsTheOverviews) {
  TemporaryFolder out("dsmout");
  const fs::path output = out / "dsm.gtif";
  CStringArray tiles = ToStringArray(m_paths);
  {
    CFileSizeLimit limit(m_whole.size() - 200000);
    ASSERT_TRUE(limit.Active());
    ASSERT_EQ(BuildDsm(tiles, output), 0);
  }
  {
    // What the killed build left: its one level present, its cells not yet the grid's.
    GDALDatasetH grid = GDALOpen(quivane::clouds::testing::PartialGrid(output).c_str(), GA_Update);
    ASSERT_NE(grid, nullptr);
    const GDALDatasetUniquePtr closer(GDALDataset::FromHandle(grid));
    GDALRasterBandH band = GDALGetRasterBand(grid, 1);
    if (GDALGetOverviewCount(band) == 0) {
      int level = 2;
      ASSERT_EQ(GDALBuildOverviews(grid, "NEAREST", 1, &level, 0, nullptr, nullptr, nullptr), CE_None);
    }
    ASSERT_EQ(GDALGetOverviewCount(band), 1);
    EXPECT_EQ(GDALFillRaster(GDALGetOverview(band, 0), 1234.0, 0.0), CE_None);
  }
  ASSERT_EQ(ReadText(out / "DSM.log").find("overviews - done"), std::string::npos);

  EXPECT_EQ(BuildDsm(tiles, output), 1);
  GDALDatasetH grid = GDALOpen(output.c_str(), GA_ReadOnly);
  ASSERT_NE(grid, nullptr);
  const GDALDatasetUniquePtr closer(GDALDataset::FromHandle(grid));
  GDALRasterBandH band = GDALGetRasterBand(grid, 1);
  ASSERT_EQ(GDALGetOverviewCount(band), 1);
  double range[2] = {0, 0};
  ASSERT_EQ(GDALComputeRasterMinMax(GDALGetOverview(band, 0), FALSE, range), CE_None);
  EXPECT_LT(range[1], 1000.0) << "stale overview cells kept";
}

TEST_F(DSMGridFailures, OnAFullFileSystemBuildDsmReturns0AndCompletesOnceThereIsRoom) {
  CSmallFileSystem disk(m_whole.size() - 200000);
  if (!disk.Mounted()) GTEST_SKIP() << "no permission to mount a small tmpfs";
  const fs::path output = disk / "dsm.gtif";
  CStringArray tiles = ToStringArray(m_paths);
  EXPECT_EQ(BuildDsm(tiles, output), 0);
  EXPECT_TRUE(fs::exists(disk / "DSM.log"));

  ASSERT_TRUE(disk.Resize(4 * m_whole.size()));
  EXPECT_EQ(BuildDsm(tiles, output), 1);
  EXPECT_FALSE(fs::exists(disk / "DSM.log"));
  EXPECT_EQ(ReadBytes(output), m_whole);
}

// A link planted at the output's name (a project received from someone else can carry one, at the
// application's <area>_TempDSM.gtif say): the grid is built inside the folder and replaces the link,
// and the file the link points to stays as it was.
TEST_F(DSMGridFailures, APlantedLinkAtTheOutputTakesNoWriteOutsideTheFolder) {
  TemporaryFolder out("dsmout"), outside("outside");
  std::ofstream(outside / "kept.tif") << "not a grid";
  const fs::path output = out / "area_TempDSM.gtif";
  fs::create_symlink(outside / "kept.tif", output);
  CStringArray tiles = ToStringArray(m_paths);
  EXPECT_EQ(BuildDsm(tiles, output), 1);
  EXPECT_EQ(ReadText(outside / "kept.tif"), "not a grid");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
  EXPECT_EQ(ReadBytes(output), m_whole);
}

// A run that returns 0 says why in the grid log, naming its output.
TEST_F(DSMGridFailures, ARunThatDoesNotCompleteSaysWhyInTheGridLog) {
  struct Case {
    const char* name;
    const char* output;  // in a fresh folder
    bool missingTiles;   // the list names only files that do not exist
    int cancelAt;        // -1: no cancel
    bool roomForGridOnly;
    const char* reason;
  };
  const Case cases[] = {
      {"not a .gtif", "dsm.tif", false, -1, false, "does not end in \".gtif\""},
      {"no such folder", "missing/dsm.gtif", false, -1, false, "cannot be created"},
      {"no usable tile", "dsm.gtif", true, -1, false, "none of the inputs can be used"},
      {"cancelled", "dsm.gtif", false, 0, false, "cancelled"},
      {"no room for the overviews", "dsm.gtif", false, -1, true, "overviews"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder out("dsmwhy");
    const fs::path output = out / c.output;
    CStringArray tiles = ToStringArray(c.missingTiles ? std::vector<fs::path>{out / "none.tif"} : m_paths);
    CGridLogLines log;
    {
      std::unique_ptr<CFileSizeLimit> limit;
      if (c.roomForGridOnly) limit = std::make_unique<CFileSizeLimit>(m_whole.size() - 200000);
      EXPECT_EQ(BuildDsm(tiles, output, nullptr, c.cancelAt), 0);
    }
    EXPECT_EQ(CGridLogLines::Count(output.string() + " not completed", c.reason), 1)
        << ::testing::PrintToString(CGridLogLines::lines);
  }
}

TEST(DSMGridResume, AResumeWithChangedTilesStartsAfresh) {
  // Four tiles of 100 cells: two blocks, the first over tile 0, where a cancelled run stops.
  const R5TileSet set = FourTilesInARow(100);
  TemporaryFolder original("dsmtiles");
  TemporaryFolder other("dsmother");
  const auto tiles = WriteR5Tiles(original.Path(), set, Plane);
  const auto raised = WriteR5Tiles(other.Path(), set, [](double x, double y) { return Plane(x, y) + 5; });
  ASSERT_EQ(tiles.size(), 4u);
  ASSERT_EQ(raised.size(), 4u);

  struct Case {
    const char* name;
    bool rewriteInPlace;  // else the list names another file in place of tile 0
  };
  for (const Case& c : {Case{"tile 0 rewritten", true}, Case{"tile 0 replaced in the list", false}}) {
    SCOPED_TRACE(c.name);
    TemporaryFolder out("dsmout");
    std::vector<fs::path> paths;
    for (const fs::path& tile : tiles) {  // a private copy of the tiles, since one is rewritten
      paths.push_back(out / tile.filename());
      fs::copy_file(tile, paths.back());
      fs::copy_file(fs::path(tile).replace_extension("dsmi"),
                    fs::path(paths.back()).replace_extension("dsmi"));
    }
    CStringArray before = ToStringArray(paths);
    ASSERT_EQ(BuildDsm(before, out / "dsm.gtif", nullptr, 0), 0);
    ASSERT_TRUE(fs::exists(out / "DSM.log"));

    if (c.rewriteInPlace) {
      fs::copy_file(raised[0], paths[0], fs::copy_options::overwrite_existing);
    } else {
      paths[0] = raised[0];
    }
    CStringArray after = ToStringArray(paths);
    ASSERT_EQ(BuildDsm(after, out / "dsm.gtif"), 1);
    CStringArray fresh = ToStringArray(paths);
    ASSERT_EQ(BuildDsm(fresh, out / "fresh.gtif"), 1);
    EXPECT_EQ(ReadBytes(out / "dsm.gtif"), ReadBytes(out / "fresh.gtif"));
    // The stopped run's partial grid, which no log names any more, was swept.
    for (const auto& entry : fs::directory_iterator(out.Path()))
      EXPECT_FALSE(IsMarkedTemporaryName(entry.path().filename().string())) << entry.path();
  }
}

// The four fusions of per-tile rasters, each on the same tiles (one band, so that the single-band
// mosaic reads them too).
using Fusion = int (*)(CStringArray& tiles, const fs::path& output, CPgon* area);

int Fusion2(CStringArray& tiles, const fs::path& output, CPgon* area) {
  return R5ToDSMGrid_2(&tiles, output.c_str(), 0.5, 0.1, area, nullptr, 1, 1.0, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 8.0, 1, 7,
                       1.25, 2.5, 1, 0, 9, 1, 1, "");
}
int Fusion3(CStringArray& tiles, const fs::path& output, CPgon* area) {
  CString path(output.c_str());
  return R5ToDSMGrid_3(&tiles, path, 0.5, 0.1, area, nullptr, 1, 1.0, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 8.0, 1, 7, 1.25, 2.5,
                       1, 0, 5, 1, 1);
}
int Mosaic(CStringArray& tiles, const fs::path& output, CPgon* area) {
  return R5ToDSMGrid(&tiles, output.c_str(), 0.5, 0.1, area, nullptr, 0, 0, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
int SingleBandMosaic(CStringArray& tiles, const fs::path& output, CPgon* area) {
  return RDSMToDSMGrid(&tiles, output.c_str(), 0.5, 0.1, area, nullptr, 0, 0, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

struct NamedFusion {
  const char* name;
  Fusion run;
};
const NamedFusion kFusions[] = {{"R5ToDSMGrid_2", Fusion2},
                                {"R5ToDSMGrid_3", Fusion3},
                                {"R5ToDSMGrid", Mosaic},
                                {"RDSMToDSMGrid", SingleBandMosaic}};

class DSMFusionInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    m_paths = WriteR5Tiles(m_folder.Path(), FourTilesInARow(R5TileSet().tileCells), Plane);
    ASSERT_EQ(m_paths.size(), 4u);
  }

  // Each fusion on `paths` gives 1, keeps only the first `kept` of them in the caller's list, and
  // writes what it writes from those alone.
  void ExpectFusedLikeTheFirst(const std::vector<fs::path>& paths, size_t kept, CPgon* area = nullptr) {
    for (const NamedFusion& fusion : kFusions) {
      SCOPED_TRACE(fusion.name);
      TemporaryFolder out("fused");
      CStringArray tiles = ToStringArray(paths);
      ASSERT_EQ(fusion.run(tiles, out / "with.gtif", area), 1);
      EXPECT_EQ(tiles.GetSize(), static_cast<INT_PTR>(kept));
      CStringArray good = ToStringArray(std::vector<fs::path>(paths.begin(), paths.begin() + kept));
      ASSERT_EQ(fusion.run(good, out / "without.gtif", area), 1);
      EXPECT_EQ(ReadBytes(out / "with.gtif"), ReadBytes(out / "without.gtif"));
    }
  }

  TemporaryFolder m_folder{"dsminputs"};
  std::vector<fs::path> m_paths;
};

TEST_F(DSMFusionInputs, ATileWithFarBoundsIsLeftOutWithALogLineAndTheRestIsFused) {
  // The last tile's info claims bounds to 1e9: a grid over them would not fit any file.
  const double far[6] = {4030, 1e9, 9000, 9010, 0, 60};
  ASSERT_EQ(WriteDSMI(fs::path(m_paths[3]).replace_extension("dsmi").c_str(), 0.5, far), 1);
  const double noCell[6] = {4020, 4030, 9000, 9010, 0, 60};
  ASSERT_EQ(WriteDSMI(fs::path(m_paths[2]).replace_extension("dsmi").c_str(), 0.0, noCell), 1);
  CGridLogLines log;
  ExpectFusedLikeTheFirst(m_paths, 2);
  EXPECT_EQ(CGridLogLines::Count(m_paths[3].string(), "left out"), 4);  // once per fusion
  EXPECT_EQ(CGridLogLines::Count(m_paths[2].string(), "cell size 0"), 4);
}

TEST_F(DSMFusionInputs, TilesOutsideTheAreaAndDamagedRastersAreLogged) {
  // The area ends in the second tile: the third and fourth lie outside.
  const Wml::Point2<double> corners[4] = {{3990, 8990}, {4012, 8990}, {4012, 9020}, {3990, 9020}};
  CPgon area(corners, 4);
  CGridLogLines log;
  ExpectFusedLikeTheFirst(m_paths, 2, &area);
  EXPECT_EQ(CGridLogLines::Count(m_paths[2].string(), "outside the area"), 4);
  EXPECT_EQ(CGridLogLines::Count(m_paths[3].string(), "outside the area"), 4);

  // A raster that is not one, and one cut short: both contribute nothing, and say so once.
  CGridLogLines damaged;
  std::ofstream(m_paths[0], std::ios::trunc) << "not a raster";
  const std::vector<unsigned char> bytes = ReadBytes(m_paths[1]);
  std::ofstream(m_paths[1], std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 2));
  TemporaryFolder out("fused");
  CStringArray tiles = ToStringArray(m_paths);
  EXPECT_EQ(Fusion2(tiles, out / "dsm.gtif", nullptr), 1);
  EXPECT_EQ(CGridLogLines::Count(m_paths[0].string(), "cannot be opened"), 1);
  EXPECT_EQ(CGridLogLines::Count(m_paths[1].string(), "skipped"), 1);
}

TEST_F(DSMFusionInputs, EveryTileThatCannotBeReadIsNamedAndCounted) {
  // Tile 0 has no tile-info file, tile 1 no raster, tile 2 a raster that is not one.
  fs::remove(fs::path(m_paths[0]).replace_extension("dsmi"));
  fs::remove(m_paths[1]);
  std::ofstream(m_paths[2], std::ios::trunc) << "not a raster";
  TemporaryFolder out("fused");
  const fs::path output = out / "dsm.gtif";
  CGridLogLines log;
  CStringArray tiles = ToStringArray(m_paths);
  EXPECT_EQ(Fusion2(tiles, output, nullptr), 1);
  EXPECT_EQ(CGridLogLines::Count(m_paths[0].string() + " left out", ".dsmi cannot be read"), 1)
      << ::testing::PrintToString(CGridLogLines::lines);
  EXPECT_EQ(CGridLogLines::Count(m_paths[1].string(), "cannot be opened"), 1);
  EXPECT_EQ(CGridLogLines::Count(m_paths[2].string(), "cannot be opened"), 1);
  EXPECT_EQ(CGridLogLines::Count(output.string(), "3 of 4 tiles cannot be read"), 1)
      << ::testing::PrintToString(CGridLogLines::lines);

  // A run whose every tile reads says nothing of the kind.
  CGridLogLines clean;
  CStringArray good = ToStringArray({m_paths[3]});
  EXPECT_EQ(Fusion2(good, out / "good.gtif", nullptr), 1);
  EXPECT_EQ(CGridLogLines::Count("tiles cannot be read", ""), 0);
}

// A .vrt with the tile's size and georeferencing whose one band comes from `source`.
std::string VrtLikeTile(const fs::path& tile, const std::string& source) {
  const GDALDatasetUniquePtr dataset(GDALDataset::Open(tile.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  double g[6] = {};
  if (!dataset || dataset->GetGeoTransform(g) != CE_None) return std::string();
  const std::string width = std::to_string(dataset->GetRasterXSize());
  const std::string height = std::to_string(dataset->GetRasterYSize());
  char transform[256];
  std::snprintf(transform, sizeof transform, "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g", g[0], g[1], g[2],
                g[3], g[4], g[5]);
  return "<VRTDataset rasterXSize=\"" + width + "\" rasterYSize=\"" + height + "\"><GeoTransform>" +
         transform +
         "</GeoTransform><VRTRasterBand dataType=\"Float32\" band=\"1\"><SimpleSource><SourceFilename "
         "relativeToVRT=\"0\">" +
         source + "</SourceFilename><SourceBand>1</SourceBand><SourceProperties RasterXSize=\"" + width +
         "\" RasterYSize=\"" + height + "\" DataType=\"Float32\" BlockXSize=\"" + width +
         "\" BlockYSize=\"1\"/>"
         "</SimpleSource></VRTRasterBand></VRTDataset>";
}

TEST_F(DSMFusionInputs, ATileThatNamesAServerIsNotReadAndNothingIsRequested) {
  CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  // A tile's name holding a .vrt of a server's raster, and a real tile whose overview sidecar is one.
  const std::string vrt0 = VrtLikeTile(m_paths[0], server.Url() + "/tile.tif");
  const std::string vrt1 = VrtLikeTile(m_paths[1], "/vsicurl/" + server.Url() + "/tile.tif");
  std::ofstream(m_paths[0], std::ios::trunc) << vrt0;
  std::ofstream(m_paths[1], std::ios::trunc) << vrt1;
  std::ofstream(m_paths[2].string() + ".ovr") << VrtWithSource("/vsicurl/" + server.Url() + "/ovr.tif");
  TemporaryFolder out("fused");
  CGridLogLines log;
  CStringArray tiles = ToStringArray(m_paths);
  EXPECT_EQ(Fusion2(tiles, out / "dsm.gtif", nullptr), 1);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(CGridLogLines::Count(m_paths[0].string(), "cannot be opened"), 1);
  EXPECT_EQ(CGridLogLines::Count(m_paths[1].string(), "cannot be opened"), 1);
  EXPECT_EQ(CGridLogLines::Count(m_paths[2].string(), "skipped"), 0);
}

}  // namespace
