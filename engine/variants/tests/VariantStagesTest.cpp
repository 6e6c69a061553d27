// The stages that only the DSM-tile variants have: the fusion of pair grids, the tile grid file,
// the pair schedule, the coverage mask, and each variant's disparity rule.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/stages/DisparityRange.h"
#include "engine/variants/CTileCoverage.h"
#include "engine/variants/GridFusion.h"
#include "engine/variants/PairSchedule.h"
#include "engine/variants/VariantProfile.h"
#include "engine/variants/WriteTileGrid.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;

namespace {

struct FusionCase {
  const char* name;
  std::vector<double> values;
  double tolerance;
  bool fused;
  double height;
};

void PrintTo(const FusionCase& c, std::ostream* os) { *os << c.name; }

class CellFusion : public testing::TestWithParam<FusionCase> {};

ImagePtr FloatGrid(int width, int height, float value) {
  ImagePtr grid(cvCreateImage(cvSize(width, height), IPL_DEPTH_32F, 1));
  cvSet(grid.get(), cvScalar(value));
  return grid;
}

float& At(IplImage* grid, int x, int y) {
  return reinterpret_cast<float*>(grid->imageData + y * grid->widthStep)[x];
}

}  // namespace

TEST_P(CellFusion, PassesOverTheValues) {
  FusionCase c = GetParam();
  double height = 0.0;
  EXPECT_EQ(FuseCellValues(c.values, c.tolerance, height), c.fused);
  if (c.fused) {
    EXPECT_NEAR(height, c.height, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CellFusion,
    testing::Values(FusionCase{"none", {}, 0.5, false, 0.0}, FusionCase{"one", {12.5}, 0.5, true, 12.5},
                    FusionCase{"two within", {10.0, 10.5}, 0.5, true, 10.25},
                    FusionCase{"two apart", {10.0, 10.6}, 0.5, false, 0.0},
                    // m = 16.7, s = 5.43 > T: 30.0 lies beyond 2s; 10.0 and 10.1 fuse in the next pass.
                    FusionCase{"outlier dropped", {10.0, 10.1, 30.0}, 0.5, true, 10.05},
                    FusionCase{"three close", {10.0, 10.2, 10.4}, 0.5, true, 10.2},
                    // Two and two at the same distance from their mean with s above T: every value
                    // stays within 2s, so another pass would repeat this one: no height.
                    FusionCase{"symmetric spread", {0.0, 0.0, 10.0, 10.0}, 0.5, false, 0.0},
                    FusionCase{"the no-data height", {-9999.0}, 0.5, false, 0.0}),
    [](const testing::TestParamInfo<FusionCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ' || ch == '-') ch = '_';
      return name;
    });

TEST(GridFusion, FusesCellByCellAndCountsTheFusedCells) {
  ImagePtr a = FloatGrid(3, 2, kNoDataHeight), b = FloatGrid(3, 2, kNoDataHeight),
           c = FloatGrid(3, 2, kNoDataHeight);
  At(a.get(), 0, 0) = 10.0f, At(b.get(), 0, 0) = 10.1f, At(c.get(), 0, 0) = 30.0f;  // 10.05
  At(a.get(), 1, 0) = 7.0f;                                                         // one value
  At(a.get(), 2, 1) = 1.0f, At(b.get(), 2, 1) = 5.0f;                               // apart: none
  ImagePtr other = FloatGrid(4, 2, 100.0f);                                         // another size: left out
  const FusedGrid fused = FuseTileGrids({a.get(), nullptr, b.get(), c.get(), other.get()}, 0.5);
  ASSERT_NE(fused.grid, nullptr);
  EXPECT_EQ(fused.cells, 2);
  EXPECT_NEAR(At(fused.grid, 0, 0), 10.05f, 1e-5);
  EXPECT_EQ(At(fused.grid, 1, 0), 7.0f);
  EXPECT_EQ(At(fused.grid, 2, 1), kNoDataHeight);
  EXPECT_EQ(At(fused.grid, 0, 1), kNoDataHeight);
  EXPECT_NEAR(fused.zmin, 7.0, 1e-9);
  EXPECT_NEAR(fused.zmax, 10.05, 1e-5);
  IplImage* grid = fused.grid;
  cvReleaseImage(&grid);

  const FusedGrid empty = FuseTileGrids({FloatGrid(2, 2, kNoDataHeight).get()}, 0.5);
  EXPECT_EQ(empty.cells, 0);
  EXPECT_EQ(empty.zmin, DBL_MAX);
  EXPECT_EQ(empty.zmax, -DBL_MAX);
  grid = empty.grid;
  cvReleaseImage(&grid);
}

// Refused grids and paths leave no file; a written grid reads back with its size, values (also
// from rows further apart than their width), geotransform and no-data, 128 x 128 blocks and no
// spatial reference.
TEST(WriteTileGrid, RefusesWhatItCannotWriteAndWritesTheRest) {
  GDALAllRegister();
  TemporaryFolder folder("tile-grid");
  const double gt[6] = {500000.0, 0.5, 0.0, 5000100.0, 0.0, -0.5};
  const fs::path refused = folder / "refused.rdsm";
  ImagePtr twoChannels(cvCreateImage(cvSize(4, 4), IPL_DEPTH_32F, 2));
  ImagePtr bytes(cvCreateImage(cvSize(4, 4), IPL_DEPTH_8U, 1));
  ImagePtr doubles(cvCreateImage(cvSize(4, 4), IPL_DEPTH_64F, 1));
  // Refusals are no write failures: a tile loop would leave its tile unmarked for ever.
  for (IplImage* unusable :
       {static_cast<IplImage*>(nullptr), twoChannels.get(), bytes.get(), doubles.get()}) {
    const quivane::CStatus written = WriteTileGrid(unusable, gt, refused.c_str());
    EXPECT_FALSE(written.IsOk());
    EXPECT_FALSE(written.IsWriteFailure()) << written.Reason();
  }
  ImagePtr grid = FloatGrid(3, 2, kNoDataHeight);
  EXPECT_FALSE(WriteTileGrid(grid.get(), gt, "").IsOk());
  // A file that cannot be created is a write failure.
  EXPECT_TRUE(WriteTileGrid(grid.get(), gt, (folder / "missing" / "0_0.rdsm").c_str()).IsWriteFailure());
  EXPECT_TRUE(fs::is_empty(folder.Path()));

  // A 3 x 2 view into a wider image: its rows lie 8 floats apart.
  ImagePtr wide = FloatGrid(8, 2, 0.0f);
  IplImage* view = cvCreateImageHeader(cvSize(3, 2), IPL_DEPTH_32F, 1);
  cvSetData(view, wide->imageData, wide->widthStep);
  At(view, 0, 0) = 1.5f, At(view, 2, 1) = 250.25f, At(view, 1, 1) = kNoDataHeight;
  const fs::path path = folder / "0_0.rdsm";
  const quivane::CStatus written = WriteTileGrid(view, gt, path.c_str());
  cvReleaseImageHeader(&view);  // the data is the wide image's
  ASSERT_TRUE(written.IsOk()) << written.Reason();

  GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_TRUE(dataset);
  EXPECT_EQ(dataset->GetRasterXSize(), 3);
  EXPECT_EQ(dataset->GetRasterYSize(), 2);
  ASSERT_EQ(dataset->GetRasterCount(), 1);
  GDALRasterBand* band = dataset->GetRasterBand(1);
  EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
  int hasNoData = 0;
  EXPECT_EQ(band->GetNoDataValue(&hasNoData), -9999.0);
  EXPECT_TRUE(hasNoData);
  int blockX = 0, blockY = 0;
  band->GetBlockSize(&blockX, &blockY);
  EXPECT_EQ(blockX, 128);
  EXPECT_EQ(blockY, 128);
  float values[6];
  ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, 3, 2, values, 3, 2, GDT_Float32, 0, 0), CE_None);
  EXPECT_EQ(values[0], 1.5f);
  EXPECT_EQ(values[1], 0.0f);
  EXPECT_EQ(values[4], kNoDataHeight);
  EXPECT_EQ(values[5], 250.25f);
  double read[6];
  ASSERT_EQ(dataset->GetGeoTransform(read), CE_None);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read[i], gt[i]);
  EXPECT_EQ(dataset->GetSpatialRef(), nullptr);
  GDALClose(dataset);
}

TEST(PairSchedule, ThreadStriped) {
  EXPECT_EQ(MakePairSchedule(4, 6), (std::vector<int>{0, 4, 1, 5, 2, 3}));
  EXPECT_EQ(MakePairSchedule(1, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(MakePairSchedule(8, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(MakePairSchedule(3, 0).empty());
}

// A point falls in the cell of its grid position relative to the tile; from the third candidate
// on, points in measured cells are dropped; every kept point marks its cell.
TEST(CTileCoverage, MarksCellsAndLimitsLaterPairs) {
  const double grid[6] = {1000.0, 0.5, 0.0, 2000.0, 0.0, -0.5};
  // Tile at grid cell (10, 20), 40 cells; raster factor 2, cell factor 2: 10 x 10 mask cells.
  CTileCoverage coverage(cvRect(10, 20, 40, 40), grid, 2, 2.0);
  ASSERT_EQ(coverage.Columns(), 10);
  ASSERT_EQ(coverage.Rows(), 10);
  EXPECT_EQ(coverage.Cells(), 100);
  // Grid cell (10 + 9, 20 + 5) is mask cell (2, 1).
  const auto at = [&](int gridX, int gridY, bool measured) {
    PairSample sample;
    sample.ground = Wml::Point3<double>(1000.0 + (gridX + 0.5) * 0.5, 2000.0 - (gridY + 0.5) * 0.5, 0.0);
    sample.measured = measured;
    return sample;
  };
  const PairSampleFilter first = coverage.FilterFor(1), third = coverage.FilterFor(2);
  EXPECT_TRUE(first(at(19, 25, false)));
  EXPECT_EQ(coverage.At(2, 1), 100);
  EXPECT_TRUE(third(at(19, 25, true)));  // filled only: the later pair may measure it
  EXPECT_EQ(coverage.At(2, 1), 200);
  EXPECT_FALSE(third(at(18, 24, true)));  // measured now
  EXPECT_TRUE(first(at(18, 24, false)));  // the first pairs are not limited; a filled one marks 100
  EXPECT_EQ(coverage.At(2, 1), 100);
  EXPECT_FALSE(first(at(50, 25, true)));  // beyond the tile
  EXPECT_FALSE(first(at(19, 62, true)));
}

struct VariantRangeCase {
  const char* name;
  int tileSize;  // 0: the reference pipeline's rule (256)
  int disparity, factor, greyWidth;
  MeasuredOffsets offsets;
  int minDisparity, numDisparities;
};

void PrintTo(const VariantRangeCase& c, std::ostream* os) { *os << c.name; }

class VariantRanges : public testing::TestWithParam<VariantRangeCase> {};

// The variants search 16 pixels beyond both measured offsets, and widen the default setting's
// range to 256 (the reference pipeline) or to the tile's count (the lock-guarded and pair-parallel
// pipelines).
TEST_P(VariantRanges, FromSettingOrOffsets) {
  const VariantRangeCase c = GetParam();
  DisparityRule rule{16, 16, c.tileSize ? TileDisparityCount(c.tileSize) : 256, 0};
  const DisparityRange range = ChooseDisparityRange(rule, c.disparity, c.factor, c.greyWidth, c.offsets);
  EXPECT_EQ(range.minDisparity, c.minDisparity);
  EXPECT_EQ(range.numDisparities, c.numDisparities);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VariantRanges,
    testing::Values(VariantRangeCase{"setting 100", 1600, 100, 1, 600, {}, -50, 112},
                    VariantRangeCase{
                        "default widened to the tile's count", 1600, -1, 1, 600, {true, -20, 30}, -244, 512},
                    VariantRangeCase{"automatic not widened", 1600, 0, 1, 600, {true, -20, 30}, -36, 96},
                    VariantRangeCase{"unmeasured", 1600, -1, 1, 600, {}, -256, 512},
                    VariantRangeCase{"unmeasured reduced", 1600, -1, 2, 600, {}, -250, 512},
                    VariantRangeCase{"unmeasured reduced, automatic", 1600, 0, 2, 600, {}, -170, 352},
                    VariantRangeCase{"reference widened to 256", 0, -1, 1, 600, {true, -20, 30}, -116, 256}),
    [](const testing::TestParamInfo<VariantRangeCase>& info) { return "Case" + std::to_string(info.index); });

TEST(TileDisparityCount, FromTheTileSize) {
  EXPECT_EQ(TileDisparityCount(1600), 512);
  EXPECT_EQ(TileDisparityCount(1234), 400);
  EXPECT_EQ(TileDisparityCount(200), 64);
}
