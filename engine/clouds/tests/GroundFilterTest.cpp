// CGridder::GroundFilter and its tile filter on synthetic DSMs.
#include <gdal.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "CGridLogLines.h"
#include "SyntheticClouds.h"
#include "engine/clouds/CGridder.h"
#include "engine/common/NoDataHeight.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::testing::CGridLogLines;
using quivane::clouds::testing::GdalGrid;
using quivane::clouds::testing::ReadGdalGrid;
using quivane::testing::TemporaryFolder;

// Gives the input a coordinate system, so that a non-empty projection in the DTM shows it was
// carried over.
const char* const kWkt = "LOCAL_CS[\"site grid\",UNIT[\"metre\",1]]";

// Exposes the protected tile filter.
class TileFilter : public CGridder {
 public:
  using CGridder::m_FilterTile;
};

// Fills the raster from height_(column, row), in 1 m cells. Returns false when the dataset cannot
// be created or the heights cannot be written.
bool WriteDsm(const fs::path& path, int width, int height, const std::function<float(int, int)>& height_) {
  GDALAllRegister();
  GDALDatasetH dataset =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, height, 1, GDT_Float32, nullptr);
  if (dataset == nullptr) return false;
  // Taken over only after the null check, and closed on return. GDAL may hold cells back until a
  // dataset is closed, so the file can be read once this function has returned.
  const GDALDatasetUniquePtr closer(GDALDataset::FromHandle(dataset));
  // North-up: the origin is the upper left corner and the negative row step makes rows run south.
  // The test of the slope scene looks for the same origin in elements 0 and 3 of the DTM.
  double transform[6] = {300000, 1, 0, 5000000, 0, -1};
  GDALSetGeoTransform(dataset, transform);
  GDALSetProjection(dataset, kWkt);
  std::vector<float> cells(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) cells[static_cast<size_t>(y) * width + x] = height_(x, y);
  GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
  GDALSetRasterNoDataValue(band, kNoDataHeight);
  const bool ok = GDALRasterIO(band, GF_Write, 0, 0, width, height, cells.data(), width, height, GDT_Float32,
                               0, 0) == CE_None;
  return ok;
}

// A slope rising 3 cm per cell eastwards, boxes of 30 x 30 cells standing 15 m on it in the west,
// and a flat lake at the slope's height over the last 264 columns (one whole tile).
constexpr int kLakeStart = 1536;
// The slope reaches 100 + 0.03 * 1536 = 146.08 at the shore, so the lake begins with a step of 2
// cm, which is no object to remove.
constexpr float kLake = 146.1f;
double Slope(int x) { return 100 + 0.03 * x; }
// The boxes repeat every 150 cells: columns 60 to 89, 210 to 239 and so on up to 660 to 689, in
// rows 60 to 89 and 210 to 239. The limit of 690 in the test's comparison follows from the last of
// these columns.
bool InBox(int x, int y) {
  return x < 700 && (x % 150) >= 60 && (x % 150) < 90 && (y % 150) >= 60 && (y % 150) < 90;
}
float Scene(int x, int y) {
  if (x >= kLakeStart) return kLake;
  return static_cast<float>(Slope(x) + (InBox(x, y) ? 15.0 : 0.0));
}

// Tiles start every 768 columns, so the third one starts at 1536, exactly at the shore, and is
// 1800 - 1536 = 264 cells wide. Moving kLakeStart or the width would mix slope into that tile and
// it would no longer be flat.
TEST(GroundFilter, RemovesTheBoxesKeepsTheSlopeAndPassesTheFlatLakeThrough) {
  TemporaryFolder folder("ground");
  const fs::path input = folder / "area_DSM.gtif";
  ASSERT_TRUE(WriteDsm(input, 1800, 300, Scene));
  const fs::path output = folder / "area_DSM_G.gtif";
  ASSERT_EQ(CGridder::GroundFilter(input.c_str(), output.c_str(), (folder / "area_DSM_OG.gtif").c_str(),
                                   60.0f, nullptr, nullptr, nullptr, nullptr),
            1);
  // The third path handed to GroundFilter, area_DSM_OG.gtif, is absent from this list: no file of
  // that name may remain either.
  EXPECT_EQ(quivane::testing::FolderEntries(folder.Path()),
            (std::vector<std::string>{"area_DSM.gtif", "area_DSM_G.gtif"}))
      << "the temporary grids go";

  GdalGrid dtm;
  ASSERT_TRUE(ReadGdalGrid(output, dtm));
  ASSERT_EQ(dtm.width, 1800);
  ASSERT_EQ(dtm.height, 300);
  EXPECT_DOUBLE_EQ(dtm.geoTransform[0], 300000);
  EXPECT_DOUBLE_EQ(dtm.geoTransform[3], 5000000);
  EXPECT_FALSE(dtm.projection.empty());

  double worstBox = 0, worstSlope = 0;
  int nan = 0;
  for (int y = 0; y < dtm.height; ++y) {
    for (int x = 0; x < dtm.width; ++x) {
      const float v = dtm.At(x, y);
      // Counted before the border is skipped, so it covers the whole raster. The maxima below
      // cannot reveal a NaN, because std::max(worst, NaN) compares false and returns worst.
      nan += std::isnan(v);
      // The output has no heights in its outer 10 cells at the top, left and right and in 21 rows
      // at the bottom. Here rows 10 to 278 and columns 10 to 1789 are left to compare.
      const bool border = y < 10 || x < 10 || x >= 1800 - 10 || y >= 300 - 21;
      if (border) {
        EXPECT_EQ(v, kNoDataHeight) << x << "," << y;
        continue;
      }
      if (x >= 1760) {
        // Inside its own tile the lake comes through unchanged; along the tile's top and left the
        // tile before it, which quantises the lake with its slope, keeps a share.
        EXPECT_NEAR(v, kLake, y >= 215 ? 0.001 : 0.25) << "the lake: " << x << "," << y;
      } else if (x < 690 && v != kNoDataHeight) {
        // Both errors are measured against the bare slope, also under the boxes: a box left
        // standing would give 15. No-data cells enter neither maximum, and columns 690 to 1759 are
        // checked for the border and NaN alone.
        const double error = std::fabs(v - Slope(x));
        (InBox(x, y) ? worstBox : worstSlope) = std::max(InBox(x, y) ? worstBox : worstSlope, error);
      }
    }
  }
  EXPECT_EQ(nan, 0);
  EXPECT_LT(worstBox, 2.0) << "the boxes (15 m) are gone";
  EXPECT_LT(worstSlope, 1.0);
}

// Records what the preview callback receives. The callback is a plain function without a context
// argument, so its state is static and outlives a test: clear sizes and set cancelAt before each
// run.
struct TileRecorder {
  static inline std::vector<std::pair<int, int>> sizes;
  static inline int cancelAt = -1;
  static void Preview(IplImage* dsm, IplImage* filtered, int* cancel) {
    EXPECT_EQ(dsm->width, filtered->width);
    sizes.emplace_back(dsm->width, dsm->height);
    // The size is stored first, so cancelAt counts from 1: with 2, the second call cancels. The
    // value -1 matches no count.
    if (static_cast<int>(sizes.size()) == cancelAt) *cancel = 1;
  }
};

TEST(GroundFilter, LaysTilesEvery768CellsAndStopsWhenThePreviewCancels) {
  TemporaryFolder folder("ground");
  const fs::path input = folder / "flat.gtif";
  ASSERT_TRUE(WriteDsm(input, 2000, 1000, [](int, int) { return 12.0f; }));
  TileRecorder::sizes.clear();
  TileRecorder::cancelAt = -1;
  const fs::path output = folder / "flat_G.gtif";
  ASSERT_EQ(CGridder::GroundFilter(input.c_str(), output.c_str(), "", 60.0f, nullptr, TileRecorder::Preview,
                                   nullptr, nullptr),
            1);
  // Tiles are up to 1024 cells wide and high, start every 768 and are cut at the raster's edge,
  // going west to east and then south. Columns start at 0, 768 and 1536, which leaves 2000 - 1536
  // = 464; rows start at 0 and 768, which leaves 1000 - 768 = 232.
  const std::vector<std::pair<int, int>> expected{{1024, 1000}, {1024, 1000}, {464, 1000},
                                                  {1024, 232},  {1024, 232},  {464, 232}};
  EXPECT_EQ(TileRecorder::sizes, expected);
  GdalGrid dtm;
  ASSERT_TRUE(ReadGdalGrid(output, dtm));
  EXPECT_EQ(dtm.At(500, 500), 12.0f) << "a flat DSM passes through unchanged";
  EXPECT_EQ(dtm.overviewWidths, std::vector<int>{1000}) << "one overview level for 2000 cells";

  TileRecorder::sizes.clear();
  TileRecorder::cancelAt = 2;
  const fs::path cancelled = folder / "cancelled.gtif";
  EXPECT_EQ(CGridder::GroundFilter(input.c_str(), cancelled.c_str(), "", 60.0f, nullptr,
                                   TileRecorder::Preview, nullptr, nullptr),
            0);
  EXPECT_EQ(TileRecorder::sizes.size(), 2u) << "stopped at once";
  // flat_G.gtif comes from the completed run above; the cancelled one may leave neither its output
  // nor a temporary.
  EXPECT_EQ(quivane::testing::FolderEntries(folder.Path()),
            (std::vector<std::string>{"flat.gtif", "flat_G.gtif"}))
      << "nothing of the cancelled run stays";
}

TEST(GroundFilter, RefusesAnUnreadableInput) {
  TemporaryFolder folder("ground");
  EXPECT_EQ(CGridder::GroundFilter((folder / "missing.gtif").c_str(), (folder / "out.gtif").c_str(), "",
                                   60.0f, nullptr, nullptr, nullptr, nullptr),
            0);
  // An empty folder shows that a failed opening of the input leaves no output file behind.
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST(GroundFilter, ARunThatDoesNotCompleteSaysWhyInTheGridLog) {
  TemporaryFolder folder("ground");
  const fs::path dsm = folder / "dsm.gtif";
  // A raster of 64 x 64 cells makes a single tile, so cancelling at the first preview stops the
  // run at its only tile.
  ASSERT_TRUE(WriteDsm(dsm, 64, 64, [](int, int) { return 12.0f; }));
  const struct {
    const char* name;
    fs::path input;
    int cancelAt;  // -1: no cancel
    const char* reason;
  } cases[] = {{"missing input", folder / "missing.gtif", -1, "the DSM cannot be opened"},
               {"cancelled", dsm, 1, "cancelled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TileRecorder::sizes.clear();
    TileRecorder::cancelAt = c.cancelAt;
    const fs::path output = folder / "dtm.gtif";
    CGridLogLines log;
    EXPECT_EQ(CGridder::GroundFilter(c.input.c_str(), output.c_str(), "", 60.0f, nullptr,
                                     TileRecorder::Preview, nullptr, nullptr),
              0);
    // The line must name the output and the reason together, and exactly one must match: a reason
    // logged twice fails as a missing one does.
    EXPECT_EQ(CGridLogLines::Count(output.string() + " not completed", c.reason), 1)
        << ::testing::PrintToString(CGridLogLines::lines);
  }
}

TEST(GroundFilterTile, TheWindowOfTheObjectSizeRemovesObjectsUpToThatSize) {
  // The window is the object size in cells made odd (12 m in 1 m cells: 13 cells; 10 m in 0.5 m
  // cells: 21): a square box as wide as the object size goes, one cell wider stays.
  const struct {
    float cellSize, objectSize;
    int removedSide;
  } cases[] = {{1.0f, 12.0f, 12}, {0.5f, 10.0f, 20}};
  for (const auto& c : cases) {
    // Both sides of the limit are tried. A window of 13 cells does not fit into a box of 12, so
    // the box goes; it does fit into one of 13, which stays.
    for (const int side : {c.removedSide, c.removedSide + 1}) {
      cv::Mat dsm(64, 64, CV_32F, cv::Scalar(20.0f));
      dsm(cv::Rect(32 - side / 2, 32 - side / 2, side, side)).setTo(35.0f);
      cv::Mat out(64, 64, CV_32F, cv::Scalar(0.0f));
      // The IplImage headers share the matrices' memory, so the filter's result appears in out,
      // and the matrices must outlive the headers.
      IplImage dsmImage = cvIplImage(dsm), outImage = cvIplImage(out);
      TileFilter::m_FilterTile(&dsmImage, &outImage, c.cellSize, c.objectSize, 2);
      // The ground is 20 and the box 35, so 27 lies about midway and tells a removed box from a
      // kept one without asking for an exact height.
      const bool removed = out.at<float>(32, 32) < 27.0f;
      EXPECT_EQ(removed, side == c.removedSide)
          << c.objectSize << " m objects, boxes of " << side << " cells";
    }
  }
}

TEST(GroundFilterTile, LargeCellsStillGetAWindowAndFlatOrEmptyTilesPassThrough) {
  cv::Mat dsm(64, 64, CV_32F, cv::Scalar(20.0f));
  dsm(cv::Rect(20, 20, 10, 10)).setTo(35.0f);
  dsm.at<float>(2, 2) = kNoDataHeight;
  cv::Mat out(64, 64, CV_32F, cv::Scalar(0.0f));
  IplImage dsmImage = cvIplImage(dsm), outImage = cvIplImage(out);
  // 60 / 50 rounds to a window of 1 cell, which holds no neighbourhood: at least 3 are taken.
  TileFilter::m_FilterTile(&dsmImage, &outImage, 50.0f, 60.0f, 2);
  // NaN is the one value that differs from itself, so the comparison marks just the NaN cells.
  EXPECT_EQ(cv::countNonZero(out != out), 0) << "no NaN";
  EXPECT_EQ(out.at<float>(2, 2), kNoDataHeight);

  cv::Mat flat(40, 40, CV_32F, cv::Scalar(7.5f));
  flat.at<float>(3, 3) = kNoDataHeight;
  cv::Mat flatOut(40, 40, CV_32F, cv::Scalar(0.0f));
  IplImage flatImage = cvIplImage(flat), flatOutImage = cvIplImage(flatOut);
  TileFilter::m_FilterTile(&flatImage, &flatOutImage, 0.5f, 60.0f);
  // The hole at (3, 3) is part of the comparison, so it must come out as no-data and not be filled
  // with 7.5.
  EXPECT_EQ(cv::countNonZero(flatOut != flat), 0) << "equal heights: unchanged, not NaN";

  cv::Mat empty(40, 40, CV_32F, cv::Scalar(kNoDataHeight));
  IplImage emptyImage = cvIplImage(empty);
  // flatOut still holds the heights of the flat tile, so the filter has to write no-data into the
  // cells; leaving the output alone would fail.
  TileFilter::m_FilterTile(&emptyImage, &flatOutImage, 0.5f, 60.0f);
  EXPECT_EQ(cv::countNonZero(flatOut != kNoDataHeight), 0);
}

}  // namespace
