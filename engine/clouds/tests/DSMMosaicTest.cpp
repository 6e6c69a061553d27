// R5ToDSMGrid_3 (height histograms), R5ToDSMGrid and RDSMToDSMGrid (mosaics) on synthetic tiles.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "SyntheticClouds.h"
#include "SyntheticR5Tiles.h"
#include "engine/clouds/CR5MosaicBuilder.h"
#include "engine/clouds/CRDSMMosaicBuilder.h"
#include "engine/clouds/R5ToDSMGrid.h"
#include "engine/common/NoDataHeight.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::CRDSMMosaicBuilder;
using quivane::clouds::testing::GdalGrid;
using quivane::clouds::testing::R5TileSet;
using quivane::clouds::testing::ReadGdalGrid;
using quivane::clouds::testing::ToStringArray;
using quivane::clouds::testing::WriteR5Tiles;
using quivane::clouds::testing::WriteSingleBandTile;
using quivane::testing::TemporaryFolder;

constexpr double kX0 = 4000, kY0 = 9000;

double Flat(double, double) { return 0; }

// One tile of 20 x 20 cells whose bands hold the given constant heights; the value of the DSM cell
// in the tile's middle.
struct BandsCase {
  const char* name;
  std::vector<float> bands;
  float expected;
};

// Writes one tile whose band b is the constant bands[b].
CStringArray ConstantTile(const fs::path& folder, const std::vector<float>& bands) {
  R5TileSet set;
  set.tilesX = set.tilesY = 1;
  set.bands = static_cast<int>(bands.size());
  return ToStringArray(
      WriteR5Tiles(folder, set, Flat, [&](int, int, int band, int, int, double, double, double) {
        return bands[static_cast<size_t>(band)];
      }));
}

float MiddleCell(const fs::path& output) {
  GdalGrid grid;
  EXPECT_TRUE(ReadGdalGrid(output, grid));
  return grid.cells.empty() ? kNoDataHeight : grid.At(grid.width / 2, grid.height / 2);
}

void PrintTo(const BandsCase& c, std::ostream* os) { *os << c.name; }

class HistogramFusion : public ::testing::TestWithParam<BandsCase> {};

TEST_P(HistogramFusion, TakesTheMedianOfTheFullestInterval) {
  TemporaryFolder folder("r5hist");
  CStringArray tiles = ConstantTile(folder.Path(), GetParam().bands);
  CString output = (folder / "dsm.gtif").c_str();
  // No clean-ups, no smoothing, no finishing pass: the cells as the fusion made them.
  ASSERT_EQ(R5ToDSMGrid_3(&tiles, output, 0.5, 0.1, nullptr, nullptr, 0, 1.0, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 8.0, 0,
                          7, 0, 0, 0, 0, 9, 0, 0),
            1);
  EXPECT_FLOAT_EQ(MiddleCell(output.GetString()), GetParam().expected) << GetParam().name;
}

// Every band gives its 3 x 3 window: 9 samples each, intervals of 0.5 from the lowest.
INSTANTIATE_TEST_SUITE_P(
    Bands, HistogramFusion,
    ::testing::Values(BandsCase{"one band", {5.0f}, 5.0f},
                      BandsCase{"one interval: upper middle", {5.0f, 5.2f}, 5.2f},
                      BandsCase{"three apart: the lowest", {7.0f, 5.0f, 6.0f}, 5.0f},
                      BandsCase{"two against one", {9.0f, 5.0f, 5.2f}, 5.2f},
                      BandsCase{"no band hit", {kNoDataHeight, kNoDataHeight}, kNoDataHeight}));

TEST(HistogramFusion, LowestNeighbourFillAndNoCoordinateSystem) {
  // A tile of 20 cells with a hole of radius 3 cells in every band, on a low left half (2) and a
  // high right half (6): the finishing pass fills the hole with the lowest height around it.
  TemporaryFolder folder("r5hist");
  R5TileSet set;
  set.tilesX = set.tilesY = 1;
  CStringArray tiles = ToStringArray(
      WriteR5Tiles(folder.Path(), set, Flat, [](int, int, int, int column, int row, double, double, double) {
        if (std::hypot(column - 12.0, row - 12.0) <= 3) return kNoDataHeight;
        return column < 12 ? 2.0f : 6.0f;
      }));
  CString output = (folder / "dsm.gtif").c_str();
  ASSERT_EQ(R5ToDSMGrid_3(&tiles, output, 0.5, 0.1, nullptr, nullptr, 1, 1.0, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 8.0, 0,
                          7, 0, 0, 0, 1, 3, 0, 0),
            1);
  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output.GetString(), grid));
  EXPECT_TRUE(grid.projection.empty());
  // Pixel (12, 12) lies under DSM cell (10, 10): the hole's centre closes with the lowest height,
  // which reaches it from the left rim.
  EXPECT_FLOAT_EQ(grid.At(10, 10), 2.0f);
  EXPECT_FLOAT_EQ(grid.At(13, 10), 6.0f) << "a rim cell among high heights only";
  for (float v : grid.cells) EXPECT_TRUE(v == 2.0f || v == 6.0f || v == kNoDataHeight);
}

class WindowMosaic : public ::testing::TestWithParam<BandsCase> {};

TEST_P(WindowMosaic, FusesEveryWindowValueAsACandidate) {
  TemporaryFolder folder("r5mosaic");
  CStringArray tiles = ConstantTile(folder.Path(), GetParam().bands);
  const fs::path output = folder / "dsm.gtif";
  ASSERT_EQ(R5ToDSMGrid(&tiles, output.c_str(), 0.5, 0.1, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            1);
  EXPECT_NEAR(MiddleCell(output), GetParam().expected, 1e-4) << GetParam().name;
}

// 25 candidates per band, T = 0.8.
INSTANTIATE_TEST_SUITE_P(
    Bands, WindowMosaic,
    ::testing::Values(BandsCase{"one band", {5.0f}, 5.0f},
                      BandsCase{"close bands: their mean", {5.0f, 5.4f}, 5.2f},
                      // sigma 0.5 <= T: the mean, although the bands differ by more than T.
                      BandsCase{"sigma within T", {5.0f, 6.0f}, 5.5f},
                      // sigma 1 > T: the first of the equally far candidates go, one by one, until the
                      // 7s hold the cell.
                      BandsCase{"first of equals dropped", {5.0f, 7.0f}, 7.0f}));

TEST(WindowMosaic, ACellWithoutItsOwnPixelTakesItsWindow) {
  TemporaryFolder folder("r5mosaic");
  R5TileSet set;
  set.tilesX = set.tilesY = 1;
  set.bands = 1;
  CStringArray tiles = ToStringArray(
      WriteR5Tiles(folder.Path(), set, Flat, [](int, int, int, int column, int row, double, double, double) {
        return column == 12 && row == 12 ? kNoDataHeight : 3.0f;
      }));
  const fs::path output = folder / "dsm.gtif";
  ASSERT_EQ(R5ToDSMGrid(&tiles, output.c_str(), 0.5, 0.1, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            1);
  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  EXPECT_FLOAT_EQ(grid.At(10, 10), 3.0f);
}

// Single-band tiles, all over the same rectangle of 20 x 20 cells, each of one constant height.
struct SingleBandCase {
  const char* name;
  std::vector<float> tiles;
  float expected;
};

void PrintTo(const SingleBandCase& c, std::ostream* os) { *os << c.name; }

class SingleBandMosaic : public ::testing::TestWithParam<SingleBandCase> {};

CStringArray ConstantSingleBandTiles(const fs::path& folder, const std::vector<float>& heights) {
  std::vector<fs::path> paths;
  const double c = 0.5;
  const double transform[6] = {kX0 - 0.25, c, 0, kY0 + 10.25, 0, -c};
  const double rectangle[4] = {kX0, kX0 + 10, kY0, kY0 + 10};
  for (size_t i = 0; i < heights.size(); ++i) {
    paths.push_back(folder / (std::to_string(i) + "_0.rdsm"));
    EXPECT_TRUE(WriteSingleBandTile(paths.back(), transform, 21, 21, std::vector<float>(21 * 21, heights[i]),
                                    rectangle));
  }
  return ToStringArray(paths);
}

int BuildSingleBand(CStringArray& tiles, const fs::path& output) {
  return RDSMToDSMGrid(&tiles, output.c_str(), 0.5, 0.1, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_P(SingleBandMosaic, KeepsTheSpreadRule) {
  TemporaryFolder folder("rdsm");
  CStringArray tiles = ConstantSingleBandTiles(folder.Path(), GetParam().tiles);
  const fs::path output = folder / "dsm.gtif";
  ASSERT_EQ(BuildSingleBand(tiles, output), 1);
  EXPECT_NEAR(MiddleCell(output), GetParam().expected, 1e-5) << GetParam().name;
}

// T = 5 h = 0.5; s = sqrt(sum of squared deviations) / n.
INSTANTIATE_TEST_SUITE_P(Tiles, SingleBandMosaic,
                         ::testing::Values(SingleBandCase{"one tile", {4.0f}, 4.0f},
                                           SingleBandCase{"two close", {4.0f, 4.4f}, 4.2f},
                                           SingleBandCase{"two apart", {4.0f, 4.6f}, kNoDataHeight},
                                           SingleBandCase{
                                               "three and three", {0, 0, 0, 10, 10, 10}, kNoDataHeight},
                                           SingleBandCase{"two zeros and ten", {0, 0, 10}, 0.0f}));

TEST(WindowMosaic, BlocksKeepTheStoredHeightsInEightCellsAtInnerSeams) {
  // A block in the middle of a 700 x 700 raster faces neighbours on all four sides: its outer
  // eight cells there keep what the output holds, the ninth takes the block's own height.
  quivane::clouds::CR5MosaicBuilder builder(0.1);
  quivane::clouds::TiledGridRasterLayout raster;
  raster.cellSize = 1;
  raster.xmin = 0;
  raster.ymin = 0;
  raster.xRight = raster.yTop = 700;
  raster.width = raster.height = 700;
  std::vector<quivane::clouds::TiledGridBlock> blocks;
  ASSERT_TRUE(builder.LayBlocks(raster, blocks));
  const quivane::clouds::TiledGridBlock& middle = blocks[4];  // row 1, column 1 of 3 x 3
  ASSERT_EQ(middle.column, 240);
  ASSERT_EQ(middle.row, 240);
  const ImagePtr image(cvCreateImage(cvSize(middle.width, middle.height), IPL_DEPTH_32F, 1));
  cvSet(image.get(), cvScalar(3.0));
  std::vector<float> stored(static_cast<size_t>(middle.width) * middle.height, 1.0f);
  builder.MergeBlock(middle, stored.data(), image.get());
  const cv::Mat block = cv::cvarrToMat(image.get());
  const int c = middle.width / 2;
  for (const int i : {7, middle.width - 8}) {
    EXPECT_FLOAT_EQ(block.at<float>(c, i), 1.0f) << "column " << i;
    EXPECT_FLOAT_EQ(block.at<float>(i, c), 1.0f) << "row " << i;
  }
  for (const int i : {8, middle.width - 9}) {
    EXPECT_FLOAT_EQ(block.at<float>(c, i), 3.0f) << "column " << i;
    EXPECT_FLOAT_EQ(block.at<float>(i, c), 3.0f) << "row " << i;
  }
}

TEST(SingleBandMosaic, BlocksBlendIntoTheStoredHeights) {
  // A block of 40 x 40 cells over stored heights of 1: the block's own height 3 where it has one.
  CRDSMMosaicBuilder builder(0.1);
  const ImagePtr image(cvCreateImage(cvSize(40, 40), IPL_DEPTH_32F, 1));
  cvSet(image.get(), cvScalar(3.0));
  std::vector<float> stored(40 * 40, 1.0f);
  cv::Mat block = cv::cvarrToMat(image.get());
  block.at<float>(20, 20) = kNoDataHeight;  // no height of its own: the stored one survives
  stored[30 * 40 + 30] = kNoDataHeight;     // nothing stored: the block's own
  builder.MergeBlock(quivane::clouds::TiledGridBlock(), stored.data(), image.get());
  EXPECT_FLOAT_EQ(block.at<float>(0, 20), 1.0f) << "the top row keeps the stored height";
  EXPECT_FLOAT_EQ(block.at<float>(20, 20), 1.0f);
  EXPECT_FLOAT_EQ(block.at<float>(30, 30), 3.0f);
  EXPECT_FLOAT_EQ(block.at<float>(25, 25), 3.0f) << "inside, the block's own height";
  const float share = CRDSMMosaicBuilder::BlendWeights(40, 40).at<unsigned char>(5, 20) / 255.0f;
  EXPECT_FLOAT_EQ(block.at<float>(5, 20), share * 1.0f + (1 - share) * 3.0f);
}

TEST(SingleBandMosaic, BlendWeightsFadeFromTheTopAndLeftEdges) {
  const cv::Mat weights = CRDSMMosaicBuilder::BlendWeights(128, 128);
  const auto share = [&](int row, int column) { return weights.at<unsigned char>(row, column) / 255.0; };
  EXPECT_DOUBLE_EQ(share(0, 64), 1.0);
  EXPECT_NEAR(share(5, 64), 0.6, 0.05);
  EXPECT_LT(share(10, 64), 0.01);
  EXPECT_EQ(share(11, 64), 0.0);
  EXPECT_NEAR(share(64, 5), 0.6, 0.05) << "the left edge alike";
  EXPECT_EQ(share(64, 11), 0.0);
  EXPECT_EQ(share(127, 127), 0.0);
}

}  // namespace
