// The per-cell rules, clean-ups, seams and gap fillers of the DSM fusions.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <vector>

#include "engine/clouds/DSMBlockCleanup.h"
#include "engine/clouds/DSMBlockFusion.h"
#include "engine/clouds/DSMCellFusion.h"
#include "engine/clouds/DSMGapFills.h"
#include "engine/clouds/GridTypes.h"

namespace {

using namespace quivane::clouds;

constexpr float kNoData = kNoDataHeight;

struct RobustCase {
  const char* name;
  std::vector<FusionCandidate> candidates;
  double spreadLimit;
  bool fused;
  double height;
};

void PrintTo(const RobustCase& c, std::ostream* os) { *os << c.name; }

class RobustRule : public ::testing::TestWithParam<RobustCase> {};

TEST_P(RobustRule, FusesOrRefuses) {
  RobustCase c = GetParam();
  double height = -1;
  ASSERT_EQ(FuseRobust(c.candidates, c.spreadLimit, height), c.fused) << c.name;
  if (c.fused) {
    EXPECT_NEAR(height, c.height, 1e-9) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RobustRule,
    ::testing::Values(
        RobustCase{"none", {}, 0.8, false, 0}, RobustCase{"one", {{12.5, 0.7}}, 0.8, true, 12.5},
        RobustCase{"two within T: weighted mean", {{10.0, 1.0}, {10.6, 0.5}}, 0.8, true, (10.0 + 5.3) / 1.5},
        RobustCase{"two beyond T", {{10.0, 1.0}, {10.81, 1.0}}, 0.8, false, 0},
        // sigma 9.40 > T, all within 2 sigma of 16.7: the farthest (30) goes, the pair 0.1 apart stays.
        RobustCase{
            "farthest dropped", {{10.0, 1.0}, {10.1, 0.5}, {30.0, 1.0}}, 0.8, true, (10.0 + 5.05) / 1.5},
        RobustCase{"equal heights", {{7.1, 1.0}, {7.1, 0.5}, {7.1, 0.25}}, 0.8, true, 7.1},
        // sigma <= T: the mean of those within 2 sigma, weighted.
        RobustCase{"tight cluster", {{5.0, 1.0}, {5.2, 1.0}, {5.4, 0.5}}, 0.8, true, (5.0 + 5.2 + 2.7) / 2.5},
        // Beyond 2 sigma: 1 of 9 values at +40 goes in the first round, the rest agree.
        RobustCase{"outlier beyond two sigma",
                   {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {41, 1}},
                   0.8,
                   true,
                   1.0},
        // Thinned to two survivors that disagree: no height.
        RobustCase{"survivors disagree", {{0.0, 1.0}, {5.0, 1.0}, {20.0, 1.0}}, 0.8, false, 0},
        // Weights that sum to 0 give the plain mean rather than a division by zero.
        RobustCase{"zero weights", {{3.0, 0.0}, {3.5, 0.0}}, 0.8, true, 3.25}));

struct HistogramCase {
  const char* name;
  std::vector<double> samples;
  double cellSize;
  bool fused;
  double height;
};

void PrintTo(const HistogramCase& c, std::ostream* os) { *os << c.name; }

class HistogramRule : public ::testing::TestWithParam<HistogramCase> {};

TEST_P(HistogramRule, TakesTheMedianOfTheFullestInterval) {
  HistogramCase c = GetParam();
  double height = -1;
  ASSERT_EQ(FuseByHistogram(c.samples, c.cellSize, height), c.fused) << c.name;
  if (c.fused) {
    EXPECT_DOUBLE_EQ(height, c.height) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramRule,
    ::testing::Values(HistogramCase{"four in interval 0", {25.0, 10.3, 10.0, 10.2, 10.1}, 0.5, true, 10.2},
                      HistogramCase{"three samples are too few", {10.0, 10.0, 10.0}, 0.5, false, 0},
                      HistogramCase{
                          "no interval of three", {0, 0.1, 5, 5.1, 9, 9.1, 14, 14.1}, 0.5, false, 0},
                      // Width c holds two per interval; width 2c puts three together.
                      HistogramCase{"second width decides", {0.0, 0.4, 0.6, 3.0, 5.0}, 0.5, true, 0.4},
                      HistogramCase{"lowest of equally full", {1.0, 1.1, 1.2, 7.0, 7.1, 7.2}, 0.5, true, 1.1},
                      // A range of 9999.5 c is too many intervals of c, but not of 2 c.
                      HistogramCase{"wide range binned at 2c", {0, 0, 0, 0.6, 4999.75}, 0.5, true, 0.0},
                      HistogramCase{"range too wide for both", {0, 0, 0, 0, 10000.5}, 0.5, false, 0}));

struct SingleCase {
  const char* name;
  std::vector<double> values;
  bool fused;
  double height;
};

void PrintTo(const SingleCase& c, std::ostream* os) { *os << c.name; }

class SingleValueRule : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleValueRule, KeepsTheSpreadFormula) {
  const SingleCase& c = GetParam();
  double height = -1;
  ASSERT_EQ(FuseSingleValues(c.values, 0.5, height), c.fused) << c.name;
  if (c.fused) {
    EXPECT_NEAR(height, c.height, 1e-12) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleValueRule,
                         ::testing::Values(SingleCase{"one", {4.0}, true, 4.0},
                                           SingleCase{"two close", {4.0, 4.5}, true, 4.25},
                                           SingleCase{"two apart", {4.0, 4.6}, false, 0},
                                           // m = 5, s = sqrt(150) / 6 = 2.04: none within 2 s.
                                           SingleCase{"three and three", {0, 0, 0, 10, 10, 10}, false, 0},
                                           // m = 3.33, s = 2.72: the zeros lie within 2 s, 10 does not.
                                           SingleCase{"two zeros and ten", {0, 0, 10}, true, 0.0}));

// A band record over a small raster whose pixel (px, py) sits under ground point
// (x0 + (px + 0.5) c, y0 - (py + 0.5) c): cell corners on pixel centres.
struct Band {
  int width, height;
  std::vector<float> cells;
  TileBandRecord Record(double x0, double y0, double c) const {
    TileBandRecord r;
    r.rows = cells.data();
    r.width = width;
    r.height = height;
    r.firstRow = 0;
    r.lastRow = height - 1;
    const double g[6] = {x0, c, 0, y0, 0, -c};
    std::copy(g, g + 6, r.geoTransform);
    r.centreX = x0 + width * c / 2;
    r.centreY = y0 - height * c / 2;
    r.radius = std::hypot(width * c, height * c) / 2;
    return r;
  }
};

TEST(BlockFusion, BandWithoutItsOwnPixelOffersNothingToTheRobustRuleButItsWindowToTheMosaic) {
  Band band{9, 9, std::vector<float>(81, 20.0f)};
  band.cells[4 * 9 + 4] = kNoData;  // the pixel under the cell
  const std::vector<TileBandRecord> records{band.Record(0.0, 9.0, 1.0)};
  const BlockCells cell{4.5, 4.5, 1.0};  // its corner is the centre of pixel (4, 4)
  cv::Mat heights(1, 1, CV_32F);
  FuseBlockRobust(records, cell, 0.8, heights);
  EXPECT_EQ(heights.at<float>(0, 0), kNoData);
  FuseBlockWindows(records, cell, 0.8, heights);
  EXPECT_FLOAT_EQ(heights.at<float>(0, 0), 20.0f);
}

TEST(BlockFusion, BandsWeighOneNearTheirTileCentreAndLessTowardsItsRim) {
  // Two bands of constant heights 10 and 10.6 (within T): the cell takes their mean weighted by the
  // distance of the cell from each tile's centre.
  const double c = 1.0;
  Band near{41, 41, std::vector<float>(41 * 41, 10.0f)};
  Band far{41, 41, std::vector<float>(41 * 41, 10.6f)};
  const TileBandRecord a = near.Record(0.0, 41.0, c);   // centre (20.5, 20.5): the cell, weight 1
  const TileBandRecord b = far.Record(-20.0, 61.0, c);  // centre (0.5, 40.5): the cell near its corner
  const BlockCells cell{20.5, 20.5, c};
  cv::Mat heights(1, 1, CV_32F);
  FuseBlockRobust({a, b}, cell, 0.8, heights);
  const double distance = std::hypot(20.0, 20.0), inner = 0.3 * b.radius;
  const double weight = 1.0 - (distance - inner) * 0.5 / (b.radius - inner);
  EXPECT_NEAR(weight, 0.5, 0.02) << "almost at the rim";
  EXPECT_NEAR(heights.at<float>(0, 0), (10.0 + 10.6 * weight) / (1 + weight), 1e-4);
}

TEST(BlockFusion, HistogramNeedsABandWhosePixelHoldsAHeight) {
  Band band{5, 5, std::vector<float>(25, 3.0f)};
  band.cells[2 * 5 + 2] = kNoData;
  cv::Mat heights(1, 1, CV_32F);
  FuseBlockByHistogram({band.Record(0, 5, 1.0)}, BlockCells{2.5, 2.5, 1.0}, heights);
  EXPECT_EQ(heights.at<float>(0, 0), kNoData) << "eight neighbours, but no hit";
  band.cells[2 * 5 + 2] = 3.0f;
  FuseBlockByHistogram({band.Record(0, 5, 1.0)}, BlockCells{2.5, 2.5, 1.0}, heights);
  EXPECT_FLOAT_EQ(heights.at<float>(0, 0), 3.0f);
}

cv::Mat Filled(int rows, int columns, float value) {
  return cv::Mat(rows, columns, CV_32F, cv::Scalar(value));
}

TEST(UnsupportedHeights, LoneHeightsAndDataCornersGoEdgesAndFlatGroundStay) {
  cv::Mat lone = Filled(15, 15, kNoData);
  lone.at<float>(7, 7) = 3.0f;
  RemoveUnsupportedHeights(lone, 0.5);
  EXPECT_EQ(lone.at<float>(7, 7), kNoData);

  // Flat data in the lower-right quadrant: 49 supporters inside, 29 on a straight edge, 17 at the
  // square corner.
  cv::Mat quadrant = Filled(21, 21, kNoData);
  quadrant(cv::Rect(10, 10, 11, 11)).setTo(5.0f);
  RemoveUnsupportedHeights(quadrant, 0.5);
  EXPECT_EQ(quadrant.at<float>(10, 10), kNoData) << "corner";
  EXPECT_EQ(quadrant.at<float>(15, 10), 5.0f) << "edge";
  EXPECT_EQ(quadrant.at<float>(15, 15), 5.0f) << "inside";

  // A spike on flat ground has no supporter but itself... and its neighbours keep theirs.
  cv::Mat spike = Filled(15, 15, 5.0f);
  spike.at<float>(7, 7) = 9.0f;
  RemoveUnsupportedHeights(spike, 0.5);
  EXPECT_EQ(spike.at<float>(7, 7), kNoData);
  EXPECT_EQ(spike.at<float>(7, 8), 5.0f);
}

TEST(UnsupportedHeights, TwentyFiveSupportersKeepAHeightAndTwentyFourDoNot) {
  // Flat heights at the centre and at the first n cells of its 4-cell disc (row by row): the centre
  // supports itself, so n = 24 gives it 25 supporters.
  for (const int n : {23, 24}) {
    cv::Mat heights = Filled(15, 15, kNoData);
    heights.at<float>(7, 7) = 5.0f;
    int placed = 0;
    for (int dy = -4; dy <= 4 && placed < n; ++dy)
      for (int dx = -4; dx <= 4 && placed < n; ++dx)
        if ((dx != 0 || dy != 0) && dx * dx + dy * dy <= 16) {
          heights.at<float>(7 + dy, 7 + dx) = 5.0f;
          ++placed;
        }
    RemoveUnsupportedHeights(heights, 0.5);
    EXPECT_EQ(heights.at<float>(7, 7), n == 24 ? 5.0f : kNoData) << n + 1 << " supporters";
  }
}

TEST(SmallRegions, PatchesBelow36CellsVanish) {
  cv::Mat heights = Filled(40, 40, kNoData);
  heights(cv::Rect(2, 2, 5, 5)).setTo(1.0f);    // contour area 16
  heights(cv::Rect(20, 20, 8, 8)).setTo(2.0f);  // contour area 49
  RemoveSmallRegions(heights, 36);
  EXPECT_EQ(heights.at<float>(4, 4), kNoData);
  EXPECT_EQ(heights.at<float>(23, 23), 2.0f);
  EXPECT_EQ(heights.at<float>(20, 20), 2.0f) << "the boundary of a kept patch stays";
}

TEST(Smoothing, NeverFillsAndKeepsPlanes) {
  cv::Mat heights(30, 30, CV_32F);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) heights.at<float>(y, x) = 100.0f + 0.1f * x;
  heights.at<float>(15, 15) = kNoData;
  SmoothKeepingGaps(heights, 7, 1.25, 2.5);
  EXPECT_EQ(heights.at<float>(15, 15), kNoData);
  EXPECT_NEAR(heights.at<float>(5, 5), 100.5f, 1e-3);
}

struct TrimCase {
  int column, row, width, height;
  SeamTrim expected;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << "window at " << c.column << "," << c.row << " of " << c.width << " x " << c.height;
}

class SeamTrims : public ::testing::TestWithParam<TrimCase> {};

TEST_P(SeamTrims, LeaveNoCellUnwrittenAtTheRastersEdge) {
  // A raster of 481 x 245 cells in blocks of 256 at a stride of 240.
  const TrimCase& c = GetParam();
  const SeamTrim t = SeamTrimOf(c.column, c.row, c.width, c.height, 481, 245, 8);
  EXPECT_EQ(t.left, c.expected.left);
  EXPECT_EQ(t.top, c.expected.top);
  EXPECT_EQ(t.right, c.expected.right);
  EXPECT_EQ(t.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(Layout, SeamTrims,
                         ::testing::Values(TrimCase{0, 0, 256, 245, {0, 0, 8, 0}},
                                           TrimCase{240, 0, 241, 245, {8, 0, 0, 0}},  // reaches the edge
                                           TrimCase{480, 0, 1, 245, {8, 0, 0, 0}},
                                           TrimCase{240, 240, 241, 5, {8, 8, 0, 0}}));

TEST(SeamTrims, StoredCellsReturnToTheMargins) {
  cv::Mat heights = Filled(4, 5, 1.0f);
  std::vector<float> stored(20, 9.0f);
  KeepStoredInMargins(SeamTrim{1, 0, 2, 1}, stored.data(), heights);
  const float expected[4][5] = {{9, 1, 1, 9, 9}, {9, 1, 1, 9, 9}, {9, 1, 1, 9, 9}, {9, 9, 9, 9, 9}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(heights.at<float>(y, x), expected[y][x]) << x << "," << y;
  cv::Mat small = Filled(3, 3, 1.0f);
  std::vector<float> old(9, 4.0f);
  KeepStoredInMargins(SeamTrim{8, 0, 0, 0}, old.data(), small);
  EXPECT_EQ(cv::countNonZero(small != 4.0f), 0) << "margins wider than the block keep everything";
}

TEST(Stamp, WritesTheWordAsNoDataOnly) {
  cv::Mat heights = Filled(256, 256, 7.0f);
  StampBlock(heights);
  const int stamped = cv::countNonZero(heights == kNoData);
  EXPECT_GT(stamped, 500);
  EXPECT_EQ(stamped + cv::countNonZero(heights == 7.0f), 256 * 256) << "no blended values";
  EXPECT_EQ(heights.at<float>(5, 5), 7.0f);
}

TEST(GapFills, HoleBordersGiveTheNearestBorderHeights) {
  // A hole of 6 x 6 cells in ground of two levels: left half 10, right half 10.5.
  cv::Mat heights(30, 30, CV_32F);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) heights.at<float>(y, x) = x < 15 ? 10.0f : 10.5f;
  heights(cv::Rect(12, 12, 6, 6)).setTo(kNoData);
  heights.at<float>(0, 0) = kNoData;  // masked out: stays
  cv::Mat mask(30, 30, CV_8U, cv::Scalar(255));
  mask.at<unsigned char>(0, 0) = 0;
  const cv::Mat filled = FillFromHoleBorders(heights, mask, 0.01);  // spread 0.2: the levels stay apart
  EXPECT_EQ(filled.at<float>(0, 0), kNoData);
  EXPECT_FLOAT_EQ(filled.at<float>(14, 12), 10.0f);
  EXPECT_FLOAT_EQ(filled.at<float>(14, 17), 10.5f);
  EXPECT_EQ(cv::countNonZero(filled == kNoData), 1);
  EXPECT_EQ(heights.at<float>(14, 12), kNoData) << "the input stays as it was";
}

TEST(GapFills, LowestNeighbourFillsFromTheRimInwardsAndKeepsItsBorder) {
  cv::Mat heights = Filled(20, 20, 8.0f);
  heights(cv::Rect(0, 0, 20, 10)).setTo(3.0f);   // a low half above
  heights(cv::Rect(6, 6, 8, 8)).setTo(kNoData);  // a hole across both
  heights.at<float>(1, 1) = kNoData;             // within the border of 2 cells for a window of 5
  const cv::Mat mask(20, 20, CV_8U, cv::Scalar(255));
  const cv::Mat filled = FillWithLowestNeighbour(heights, mask, 4);  // 4 is raised to 5
  EXPECT_EQ(filled.at<float>(1, 1), kNoData);
  EXPECT_FLOAT_EQ(filled.at<float>(7, 7), 3.0f);
  EXPECT_FLOAT_EQ(filled.at<float>(10, 7), 3.0f) << "a window over both levels gives the lower";
  EXPECT_FLOAT_EQ(filled.at<float>(13, 13), 8.0f) << "a rim cell among the high cells only";
  EXPECT_EQ(cv::countNonZero(filled == kNoData), 1) << "the hole closes from its rims inwards";
  EXPECT_EQ(cv::countNonZero((filled != 3.0f) & (filled != 8.0f)), 1);
}

}  // namespace
