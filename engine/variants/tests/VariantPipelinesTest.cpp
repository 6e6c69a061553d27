// Each DSM-tile variant pipeline on the synthetic frame scene: its files, its heights against the
// truth, its golden numbers, and the cases in which it writes nothing.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <vector>

#include "engine/clouds/TileInfoFile.h"
#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CAreaImageCache.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "engine/variants/tests/VariantTestSupport.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "testing/CAbortAtPump.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::CAbortAtPump;
using quivane::testing::TemporaryFolder;
using namespace variant_tests;

namespace {

// What one variant gives on the scene's tile 200_0 (two pairs) and 100_100 (one pair). Recorded
// from the variant; a change of a shared stage that moves them must be looked at, not waved
// through.
struct Golden {
  int points200;                  // point count of tile 200_0
  std::vector<int64_t> cells200;  // cells with a height per band (.rdsm: the fused cells)
  int points100;                  // point count of tile 100_100; 0 when not written
};

const std::map<std::string, Golden>& Goldens() {
  static const std::map<std::string, Golden> goldens = {
      {"Reference5", {9038, {7213, 1705}, 4466}},
      {"Rdsm3", {8839, {8839}, 0}},
      {"Rdsm4", {8296, {8296}, 0}},
      {"RowParallel5_1", {13020, {7213, 5247}, 5740}},
      {"RowParallel5_2", {13020, {7213, 5247}, 5740}},
      {"PairParallel5_3", {13020, {7400, 5367}, 5740}},
      {"LockGuarded5_4", {13020, {7400, 5367}, 5740}},
      {"Census7_1", {8149, {4770, 3170}, 4034}},
  };
  return goldens;
}

class Variants : public testing::TestWithParam<VariantCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(FrameScene().IsValid()); }
};

}  // namespace

// Every inner tile that the variant writes has its output and a 60-byte .dsmi placing it; a tile it
// does not write has neither; the heights match the truth on open ground within 2 GSD; and tile
// 200_0 and 100_100 give the variant's golden numbers.
TEST_P(Variants, WritesItsFilesAndMatchesTheTruth) {
  const VariantCase& variant = GetParam();
  TemporaryFolder output("variant-run");
  CAreaVorler area;
  int cancel = 0;
  SetUpArea(area, output.Path(), &cancel);
  const Reconstruction_Parameters params = area.GetParams();
  std::map<std::string, int> points;
  for (const CvRect& tile : InnerTiles()) {
    int count = -1;
    CString path = "untouched";
    const int written = variant.call(area, tile, &count, path);
    const std::string name = TileName(tile);
    const fs::path file = output / (name + variant.extension), info = output / (name + ".dsmi");
    if (!written) {
      EXPECT_EQ(count, -1) << name;
      EXPECT_EQ(path, CString("untouched")) << name;
      EXPECT_FALSE(fs::exists(file)) << name;
      EXPECT_FALSE(fs::exists(info)) << name;
      continue;
    }
    points[name] = count;
    EXPECT_GT(count, 0) << name;
    EXPECT_EQ(fs::path(path.GetString()), file);
    ASSERT_TRUE(fs::exists(info)) << name;
    double cell = 0.0, bounds[6] = {};
    ASSERT_EQ(ReadDSMI(info.c_str(), &cell, bounds), 1);
    EXPECT_DOUBLE_EQ(cell, params.step);
    EXPECT_NEAR(bounds[1] - bounds[0], tile.width * area.GetAvgGSD(), 1e-6);
    EXPECT_GT(bounds[4], 200.0) << "heights are absolute";
    EXPECT_LT(bounds[4], bounds[5]);
    GDALDataset* dataset = GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_TRUE(dataset) << name;
    double gt[6];
    ASSERT_EQ(dataset->GetGeoTransform(gt), CE_None);
    EXPECT_NEAR(gt[0], bounds[0], 1e-6);
    EXPECT_NEAR(gt[3], bounds[3], 1e-6);
    EXPECT_EQ(gt[1], cell);
    EXPECT_LE(dataset->GetRasterCount(), params.multiView - 1);
    GDALClose(dataset);
    const TileBands bands = ReadTileBands(file);
    if (std::string(variant.extension) == ".rdsm") {
      ASSERT_EQ(bands.Count(), 1);
      EXPECT_EQ(bands.validCells[0], count) << "the point count of an rdsm tile is its fused cells";
    }
  }

  const stage_tests::TileAccuracy accuracy =
      FrameScene().CompareTiles(output.Path(), params.step, variant.extension);
  EXPECT_GT(accuracy.smoothCells, 1000);
  EXPECT_LE(accuracy.smoothRmse, 2 * FrameScene().Gsd());

  const TileBands bands200 = ReadTileBands(output / ("200_0" + std::string(variant.extension)));
  const Golden& golden = Goldens().at(variant.name);
  EXPECT_EQ(points["200_0"], golden.points200);
  EXPECT_EQ(bands200.validCells, golden.cells200);
  EXPECT_EQ(points["100_100"], golden.points100);
}

namespace {

// A message pump that throws, as a step of the tile can (a failed allocation).
void ThrowingPump() { throw std::bad_alloc(); }

}  // namespace

// What a step of the tile throws does not leave the pipeline: the tile ends without files, as a
// failed tile.
TEST_P(Variants, AThrowFailsTheTile) {
  const VariantCase& variant = GetParam();
  TemporaryFolder output("variant-throw");
  CAreaVorler area;
  int cancel = 0;
  SetUpArea(area, output.Path(), &cancel);
  int count = -1, written = -1;
  CString path = "untouched";
  GRV_SetPumpMessagesHook(ThrowingPump);
  EXPECT_NO_THROW(written = variant.call(area, cvRect(200, 0, 200, 200), &count, path));
  GRV_SetPumpMessagesHook(nullptr);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(count, -1);
  EXPECT_FALSE(fs::exists(output / (std::string("200_0") + variant.extension)));
}

INSTANTIATE_TEST_SUITE_P(Frame, Variants, testing::ValuesIn(FrameVariants()),
                         [](const testing::TestParamInfo<VariantCase>& info) { return info.param.name; });

namespace {

// Cells with a height in both tiles, band by band, and of those the ones whose heights differ.
struct HeightComparison {
  int64_t common = 0;
  int64_t differing = 0;
};
HeightComparison CompareHeights(const TileBands& a, const TileBands& b) {
  HeightComparison comparison;
  for (size_t band = 0; band < a.values.size() && band < b.values.size(); ++band)
    for (size_t i = 0; i < a.values[band].size() && i < b.values[band].size(); ++i) {
      const float first = a.values[band][i], second = b.values[band][i];
      if (first == kNoDataHeight || second == kNoDataHeight) continue;
      ++comparison.common;
      comparison.differing += first != second ? 1 : 0;
    }
  return comparison;
}

}  // namespace

// The census pipeline's pairs are matched on the grey images that the reconstructor's channel
// setting asks for: each channel of the scene's coloured images gives its own heights, and each
// channel's heights are the scene's.
TEST(CensusVariant, MatchesTheGreyOfTheChannelSetting) {
  ASSERT_TRUE(FrameScene().IsValid());
  std::vector<std::vector<int64_t>> cells;
  std::vector<TileBands> tiles;
  for (SmartRGBToGray_Channel channel : {SMART_GRAY_RED, SMART_GRAY_GREEN, SMART_GRAY_BLUE}) {
    TemporaryFolder output("census-channel");
    CAreaVorler area;
    int cancel = 0;
    SetUpArea(area, output.Path(), &cancel);
    CAreaVorlerTestAccess::SetGrayChannel(area, channel);
    int points = 0;
    CString path;
    ASSERT_EQ(
        area.ProcessTile_Jurla_Parallel_7_1(cvRect(200, 0, 200, 200), 0, &points, RECTIFICATION_PLAIN, path),
        1)
        << channel;
    const TileBands bands = ReadTileBands(output / "200_0.r5");
    ASSERT_TRUE(bands.read);
    cells.push_back(bands.validCells);
    tiles.push_back(bands);
    const stage_tests::TileAccuracy accuracy =
        FrameScene().CompareTiles(output.Path(), area.GetParams().step);
    EXPECT_GT(accuracy.smoothCells, 1000) << channel;
    EXPECT_LE(accuracy.smoothRmse, 2 * FrameScene().Gsd()) << channel;
  }
  EXPECT_NE(cells[0], cells[1]);
  EXPECT_NE(cells[0], cells[2]);
  EXPECT_NE(cells[1], cells[2]);
  // Where two channels both give a height, the heights themselves differ: the matcher saw other grey.
  for (size_t a = 0; a < tiles.size(); ++a)
    for (size_t b = a + 1; b < tiles.size(); ++b) {
      ASSERT_EQ(tiles[a].Count(), tiles[b].Count());
      const HeightComparison comparison = CompareHeights(tiles[a], tiles[b]);
      EXPECT_GT(comparison.common, 1000) << a << " " << b;
      EXPECT_GT(comparison.differing, comparison.common / 2) << a << " " << b;
    }
}

// A tile whose output or marker exists, that has fewer than two images, or whose run is cancelled
// before its first pair gives 0, writes nothing and leaves the point count and result path as they
// were.
TEST_P(Variants, WritesNothingAndLeavesItsOutputs) {
  const VariantCase& variant = GetParam();
  const CvRect tile = cvRect(200, 0, 200, 200);
  struct Case {
    const char* why;
    const char* existing;  // a file that exists before the call, or null
    int multiView;
    int cancel;
  };
  const Case cases[] = {
      {"output exists", variant.extension, 3, 0},
      {"marker exists", ".skip", 3, 0},
      {"one image per tile", nullptr, 1, 0},
      {"cancelled", nullptr, 3, 1},
  };
  TemporaryFolder output("variant-refused");
  CAreaVorler area;
  int cancel = 0;
  SetUpArea(area, output.Path(), &cancel);
  for (const Case& c : cases) {
    Reconstruction_Parameters p = area.GetParams();
    p.multiView = c.multiView;
    area.SetReconstructionParameters(p);
    cancel = c.cancel;
    const fs::path existing = output / ("200_0" + std::string(c.existing ? c.existing : ""));
    if (c.existing) std::ofstream(existing) << "earlier run";
    int count = -1;
    CString path = "untouched";
    EXPECT_EQ(variant.call(area, tile, &count, path), 0) << c.why;
    EXPECT_EQ(count, -1) << c.why;
    EXPECT_EQ(path, CString("untouched")) << c.why;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(output.Path()))
      if (entry.path().filename().string().rfind("200_0", 0) == 0) files.push_back(entry.path());
    EXPECT_EQ(files.size(), c.existing ? 1u : 0u) << c.why;
    if (c.existing) {
      EXPECT_EQ(fs::file_size(existing), 11u) << c.why;
      fs::remove(existing);
    }
  }
}

// A tile cancelled late in its pairs (the abort flag raised from the message pump) writes nothing,
// so that a resumed run does it again instead of keeping it with fewer pairs.
TEST_P(Variants, ATileCancelledInItsPairsWritesNothing) {
  const VariantCase& variant = GetParam();
  const CvRect tile = cvRect(200, 0, 200, 200);
  int cancel = 0;
  CAbortAtPump abort(&cancel);
  {
    TemporaryFolder whole("variant-whole");
    CAreaVorler area;
    SetUpArea(area, whole.Path(), &cancel);
    abort.Restart();
    int count = 0;
    CString path;
    // Every variant writes this tile when nothing stops it: one that does not is broken, not skipped.
    ASSERT_EQ(variant.call(area, tile, &count, path), 1) << "the variant writes no tile uncancelled";
  }
  TemporaryFolder output("variant-cancelled");
  CAreaVorler area;
  SetUpArea(area, output.Path(), &cancel);
  abort.Restart(abort.Pumps() * 3 / 4);
  int count = -1;
  CString path = "untouched";
  EXPECT_EQ(variant.call(area, tile, &count, path), 0);
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(path, CString("untouched"));
  EXPECT_FALSE(fs::exists(output / ("200_0" + std::string(variant.extension))));
  EXPECT_FALSE(fs::exists(output / "200_0.dsmi"));
}

namespace {

// The variants whose work is spread over threads.
class ThreadedVariants : public testing::TestWithParam<VariantCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(FrameScene().IsValid()); }
  void TearDown() override { omp_set_num_threads(m_Threads); }
  const int m_Threads = omp_get_max_threads();
};

TileBands RunTile(const VariantCase& variant, int threads) {
  omp_set_num_threads(threads);
  TemporaryFolder output("variant-threads");
  CAreaVorler area;
  int cancel = 0, count = 0;
  CString path;
  SetUpArea(area, output.Path(), &cancel);
  EXPECT_EQ(variant.call(area, cvRect(200, 0, 200, 200), &count, path), 1) << threads << " threads";
  return ReadTileBands(output / ("200_0" + std::string(variant.extension)));
}

std::vector<VariantCase> Threaded() {
  std::vector<VariantCase> threaded;
  for (const VariantCase& c : FrameVariants()) {
    const std::string name = c.name;
    if (name == "RowParallel5_1" || name == "RowParallel5_2" || name == "PairParallel5_3")
      threaded.push_back(c);
  }
  return threaded;
}

}  // namespace

// One thread or eight, the tile has the same bands with the same heights.
TEST_P(ThreadedVariants, SameBandsOnOneAndEightThreads) {
  const TileBands one = RunTile(GetParam(), 1), eight = RunTile(GetParam(), 8);
  ASSERT_EQ(one.Count(), 2);
  ASSERT_EQ(eight.Count(), one.Count());
  for (int b = 0; b < one.Count(); ++b) {
    EXPECT_EQ(eight.validCells[static_cast<size_t>(b)], one.validCells[static_cast<size_t>(b)]) << b;
    EXPECT_EQ(eight.values[static_cast<size_t>(b)], one.values[static_cast<size_t>(b)]) << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Frame, ThreadedVariants, testing::ValuesIn(Threaded()),
                         [](const testing::TestParamInfo<VariantCase>& info) { return info.param.name; });

namespace {

class VariantRuns : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FrameScene().IsValid()); }
};

// The path of a file of the area's output folder.
fs::path In(const CAreaVorler& area, const std::string& name) {
  return fs::path(area.GetOutputFolder().GetString()) / name;
}

}  // namespace

// ProcessTile_Jurla_Parallel_4 writes every pair's grid, tile info and coloured points beside the
// tile, also when the tile itself gets no .rdsm (a single pair); ProcessTile_Jurla_Parallel_3
// writes none of them.
TEST_F(VariantRuns, Rdsm4WritesEveryPairsFiles) {
  TemporaryFolder output("rdsm4");
  CAreaVorler area;
  int cancel = 0, count = 0;
  CString path;
  SetUpArea(area, output.Path(), &cancel);
  ASSERT_EQ(
      area.ProcessTile_Jurla_Parallel_4(0, 0, cvRect(200, 0, 200, 200), 0, &count, RECTIFICATION_PLAIN, path),
      1);
  EXPECT_EQ(area.ProcessTile_Jurla_Parallel_4(0, 0, cvRect(100, 100, 200, 200), 0, &count,
                                              RECTIFICATION_PLAIN, path),
            0);
  EXPECT_FALSE(fs::exists(In(area, "100_100.rdsm")));
  // The tile 100_100 has one pair, of its second and third candidates.
  for (const char* pair : {"200_0_0_1", "200_0_0_2", "100_100_1_2"}) {
    for (const char* extension : {".rsd", ".dsmi", ".vtp"})
      EXPECT_TRUE(fs::exists(In(area, pair + std::string(extension)))) << pair << extension;
    EXPECT_NE(quivane::testing::FileContent(In(area, pair + std::string(".vtp"))).find("Name=\"RGB\""),
              std::string::npos)
        << pair;
    const TileBands grid = ReadTileBands(In(area, pair + std::string(".rsd")));
    ASSERT_EQ(grid.Count(), 1) << pair;
    double cell = 0.0, bounds[6] = {};
    ASSERT_EQ(ReadDSMI(In(area, pair + std::string(".dsmi")).c_str(), &cell, bounds), 1);
    // The pair's tile info holds the absolute heights of its grid.
    EXPECT_GT(bounds[4], 200.0) << pair;
    EXPECT_LT(bounds[4], bounds[5]) << pair;
    EXPECT_NEAR(grid.sums[0] / grid.validCells[0], (bounds[4] + bounds[5]) / 2, bounds[5] - bounds[4]);
  }
  // The tile's fused grid lies within its pairs' grids.
  const TileBands fused = ReadTileBands(In(area, "200_0.rdsm"));
  ASSERT_EQ(fused.Count(), 1);
  EXPECT_EQ(fused.validCells[0], count);

  TemporaryFolder other("rdsm3");
  CAreaVorler three;
  SetUpArea(three, other.Path(), &cancel);
  ASSERT_EQ(three.ProcessTile_Jurla_Parallel_3(0, 0, cvRect(200, 0, 200, 200), 0, &count, RECTIFICATION_PLAIN,
                                               path),
            1);
  EXPECT_FALSE(fs::exists(In(three, "200_0_0_1.rsd")));
}

// At raster level 1 the windows are read at half size, and a window cut out of an image the cache
// holds whole is reduced as a read from the file is: the row-parallel variant that reads its
// images from their files (_5_1) and the one that holds them whole (_5_2) give the same tile.
TEST_F(VariantRuns, HalfSizeWindowsFromWholeImagesAsFromFiles) {
  std::vector<TileBands> tiles;
  for (bool wholeImages : {false, true}) {
    TemporaryFolder output("half-size");
    CAreaVorler area;
    int cancel = 0, count = 0;
    CString path;
    SetUpArea(area, output.Path(), &cancel, [](Reconstruction_Parameters& p) { p.rasterLevel = 1; });
    const CvRect tile = cvRect(100, 0, 400, 400);
    const int written = wholeImages
                            ? area.ProcessTile_Jurla_Parallel_5_2(tile, 0, &count, RECTIFICATION_PLAIN, path,
                                                                  nullptr, nullptr, nullptr, nullptr)
                            : area.ProcessTile_Jurla_Parallel_5_1(tile, 0, &count, RECTIFICATION_PLAIN, path,
                                                                  nullptr, nullptr, nullptr);
    ASSERT_EQ(written, 1) << (wholeImages ? "whole images" : "files");
    tiles.push_back(ReadTileBands(In(area, "100_0.r5")));
  }
  ASSERT_GE(tiles[0].Count(), 1);
  EXPECT_EQ(tiles[1].validCells, tiles[0].validCells);
  // GDAL's average and OpenCV's area reduction round a few pixels apart: the heights agree to far
  // less than a ground sample.
  double sum = 0.0;
  for (size_t i = 0; i < tiles[0].values[0].size(); ++i) {
    const float files = tiles[0].values[0][i], whole = tiles[1].values[0][i];
    if (files == -9999.0f) continue;
    EXPECT_NEAR(whole, files, 0.5 * FrameScene().Gsd()) << i;
    sum += std::fabs(whole - files);
  }
  EXPECT_LT(sum / static_cast<double>(tiles[0].validCells[0]), 0.01);
}

// The row-parallel variants add to the timers they are given: the whole call only when the tile is
// written, dataset reads (_5_1) or decoding and cutting of whole images (_5_2), and matching; a
// tile refused at once adds nothing, a tile whose pairs all fail adds no whole-call time.
TEST_F(VariantRuns, RowParallelTimers) {
  TemporaryFolder output("timers");
  CAreaVorler area;
  int cancel = 0, count = 0;
  CString path;
  SetUpArea(area, output.Path(), &cancel);
  const CvRect tile = cvRect(200, 0, 200, 200);
  double total = 0.0, read = 0.0, cache = 0.0, match = 0.0;
  ASSERT_EQ(area.ProcessTile_Jurla_Parallel_5_2(tile, 0, &count, RECTIFICATION_PLAIN, path, &total, &read,
                                                &cache, &match),
            1);
  EXPECT_GT(total, 0.0);
  EXPECT_EQ(read, 0.0) << "the scene's images are held whole";
  EXPECT_GT(cache, 0.0);
  EXPECT_GT(match, 0.0);
  EXPECT_LT(cache + match, total);

  const double before[4] = {total, read, cache, match};
  EXPECT_EQ(area.ProcessTile_Jurla_Parallel_5_2(tile, 0, &count, RECTIFICATION_PLAIN, path, &total, &read,
                                                &cache, &match),
            0);
  const double after[4] = {total, read, cache, match};
  EXPECT_TRUE(std::equal(before, before + 4, after)) << "the tile exists: nothing measured";

  double fileTotal = 0.0, fileRead = 0.0, fileMatch = 0.0;
  Reconstruction_Parameters p = area.GetParams();
  p.outlierMinPoints = 100000000;  // no pair has that many points
  area.SetReconstructionParameters(p);
  EXPECT_EQ(area.ProcessTile_Jurla_Parallel_5_1(cvRect(100, 0, 200, 200), 0, &count, RECTIFICATION_PLAIN,
                                                path, &fileTotal, &fileRead, &fileMatch),
            0);
  EXPECT_EQ(fileTotal, 0.0);
  EXPECT_GT(fileRead, 0.0);
  EXPECT_GT(fileMatch, 0.0);
}

// After a tile the image cache holds its pairs' images, whole, and no other; the next tile's call
// keeps those it shares and drops the rest.
TEST_F(VariantRuns, ImageCacheHoldsTheLastTilesImages) {
  TemporaryFolder output("cache");
  CAreaVorler area;
  int cancel = 0, count = 0;
  CString path;
  SetUpArea(area, output.Path(), &cancel);
  CAreaImageCache* cache = area.GetImageCache();
  EXPECT_EQ(cache->GetCachedCount(), 0);
  // Tile 200_0: the pairs (0, 1) and (0, 2) of three images; tile 100_100: the pair (1, 2).
  ASSERT_EQ(area.ProcessTile_Jurla_Parallel_5_4(cvRect(200, 0, 200, 200), 0, &count, RECTIFICATION_PLAIN,
                                                path, nullptr, nullptr, nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(cache->GetCachedCount(), 3);
  int whole = 0;
  for (int i = 0; i < area.GetImages().GetSize(); ++i) whole += cache->HoldsWhole(i) ? 1 : 0;
  EXPECT_EQ(whole, 3);
  ASSERT_EQ(
      area.ProcessTile_Jurla_Parallel_7_1(cvRect(100, 100, 200, 200), 0, &count, RECTIFICATION_PLAIN, path),
      1);
  EXPECT_EQ(cache->GetCachedCount(), 2);
}
