// Height previews, the area mask's size and world file, the DSM blocks of a point cloud, the colour
// bytes of a point, and the cloud display's point budget.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/products/common/HeightPreview.h"
#include "app/products/display/CloudTilesInView.h"
#include "app/products/grids/AreaMask.h"
#include "app/products/pointcloud/DsmBlocks.h"
#include "app/products/pointcloud/PointColours.h"
#include "testing/CommaLocale.h"
#include "testing/TemporaryFolder.h"

namespace {

// The tests compare exact results for small hand-made inputs, so a change in rounding, order or
// limits shows up as a failure. Tables of cases feed one function at a time. The world file test
// also writes to a temporary folder and switches the process's numeric locale, which it sets back
// before it reads the file. The preview tests mark missing cells with this value but never pass it
// to MakeHeightPreview, which must recognise it by itself.
constexpr float kNoData = -9999.0f;

TEST(HeightPreview, HeightsStretchToGreyAndNoDataIsBlack) {
  // The hole must stay out of the range: with -9999 as the minimum, the three real heights would
  // all come out nearly white. Without it the range is 100 to 200, and 150 lies halfway.
  cv::Mat heights = (cv::Mat_<float>(1, 4) << 100.0f, kNoData, 150.0f, 200.0f);
  const cv::Mat picture = MakeHeightPreview(heights);
  ASSERT_EQ(picture.type(), CV_8UC1);
  EXPECT_EQ(picture.at<unsigned char>(0, 0), 0);
  EXPECT_EQ(picture.at<unsigned char>(0, 1), 0);
  EXPECT_EQ(picture.at<unsigned char>(0, 2), 128);  // 127.5 rounded
  EXPECT_EQ(picture.at<unsigned char>(0, 3), 255);
}

// A single height leaves a range of zero, so it maps to the middle grey 128, while holes stay 0.
// NaN counts as a hole and must not spoil the range: 1 and 3 still become 0 and 255.
TEST(HeightPreview, FlatAndEmptyGridsGiveUniformPicturesWithoutDividingByZero) {
  struct Case {
    const char* name;
    std::vector<float> cells;
    std::vector<int> expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"all no-data", {kNoData, kNoData, kNoData}, {0, 0, 0}},
      {"flat", {42.0f, 42.0f, 42.0f}, {128, 128, 128}},
      {"flat with a hole", {42.0f, kNoData, 42.0f}, {128, 0, 128}},
      {"one height", {kNoData, 7.0f, kNoData}, {0, 128, 0}},
      {"not a number", {nan, 1.0f, 3.0f}, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    // The matrix wraps the case's own vector without copying, so the vector must outlive it. The
    // cast only satisfies the constructor.
    const cv::Mat heights(1, static_cast<int>(c.cells.size()), CV_32FC1, const_cast<float*>(c.cells.data()));
    const cv::Mat picture = MakeHeightPreview(heights);
    ASSERT_EQ(picture.cols, heights.cols) << c.name;
    for (int i = 0; i < picture.cols; ++i)
      EXPECT_EQ(picture.at<unsigned char>(0, i), c.expected[i]) << c.name << " " << i;
  }
  EXPECT_TRUE(MakeHeightPreview(cv::Mat()).empty());
}

TEST(AreaMask, PixelSizeFollowsTheGsdTheAreaAndTheSixteenMillionPixelBound) {
  struct Case {
    double gsd, width, height;
    double pixel;
    int maskWidth, maskHeight;  // the box's pixels, one more past its far side, and the outer ring
  };
  // The first row gives 2000 / 4 + 3 = 503 pixels. In the second, 4000 x 4000 pixels meet the
  // bound, hence 25 m. In the third, 40 GSD would leave only 46 pixels, so the longer side sets
  // the size, and 459 / 1.7988 = 255.2 is cut to 255 before the 3 are added. In the last, 10 / 256
  // is finer than 0.5, so the GSD wins.
  const std::vector<Case> cases = {
      {0.1, 2000.0, 1000.0, 4.0, 503, 253},          // 40 GSD
      {0.05, 100000.0, 100000.0, 25.0, 4003, 4003},  // 40 GSD would make 2.5e9 pixels
      {0.25, 460.5, 459.0, 460.5 / 256, 259, 258},   // 256 pixels along the longer side
      {0.5, 10.0, 10.0, 0.5, 23, 23},                // no finer than the GSD
  };
  for (const Case& c : cases) {
    const AreaMaskLayout layout =
        ComputeAreaMaskLayout(1000.0, 2000.0, 1000.0 + c.width, 2000.0 + c.height, c.gsd);
    EXPECT_NEAR(layout.pixel, c.pixel, 1e-9) << c.gsd;
    EXPECT_EQ(layout.width, c.maskWidth) << c.gsd;
    EXPECT_EQ(layout.height, c.maskHeight) << c.gsd;
    // The centre of the upper-left pixel, which lies in the ring outside the box.
    const double expected[6] = {
        1000.0 - c.pixel / 2, c.pixel, 0.0, 2000.0 + c.height + c.pixel / 2, 0.0, -c.pixel};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(layout.geoTransform[i], expected[i], 1e-9) << i;
  }
  // A GSD of zero gives an empty layout.
  EXPECT_EQ(ComputeAreaMaskLayout(0.0, 0.0, 10.0, 10.0, 0.0).width, 0);
}

TEST(AreaMask, TheWorldFileHoldsSixLinesWithDecimalPointsInAnyLocale) {
  quivane::testing::TemporaryFolder locale("comma"), folder("areamask");
  const std::string comma = quivane::testing::SetCommaNumericLocale(locale.Path());
  AreaMask mask;
  // The box is 460.5 m wide, so the pixel is 460.5 / 256 = 1.798828 m. Half of that, 0.899414,
  // moves the origin to 499768.850586 and 5000230.399414, the last two lines of the world file.
  mask.layout = ComputeAreaMaskLayout(499769.75, 4999770.5, 500230.25, 5000229.5, 0.28);
  mask.image = cv::Mat(mask.layout.height, mask.layout.width, CV_8UC1, cv::Scalar(255));
  ASSERT_TRUE(WriteAreaMask(mask, folder.Path()));
  // The locale belongs to the whole process, so it goes back to "C" once the file is written.
  setlocale(LC_NUMERIC, "C");
  std::ifstream world(folder / "AreaMap.tfw");
  std::vector<std::string> lines;
  for (std::string line; std::getline(world, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"1.798828", "0.000000", "0.000000", "-1.798828", "499768.850586",
                                             "5000230.399414"}))
      << (comma.empty() ? "(no comma locale on this machine)" : comma);
  EXPECT_TRUE(std::filesystem::exists(folder / "AreaMap.tif"));
}

TEST(DsmBlocks, ADsmOf1000By600CellsGivesFourTiles) {
  // Blocks run along a row first, and the last ones take the remainder: 1000 - 512 = 488 columns
  // and 600 - 512 = 88 rows. The tile name puts the column index before the row index.
  const std::vector<DsmBlock> blocks = TileDsmIntoBlocks(1000, 600);
  ASSERT_EQ(blocks.size(), 4u);
  struct Expected {
    const char* name;
    int column, row, width, height;
  };
  const Expected expected[] = {{"0_0.cld", 0, 0, 512, 512},
                               {"1_0.cld", 512, 0, 488, 512},
                               {"0_1.cld", 0, 512, 512, 88},
                               {"1_1.cld", 512, 512, 488, 88}};
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(DsmBlockTileName(blocks[i]), CString(expected[i].name));
    EXPECT_EQ(blocks[i].column, expected[i].column);
    EXPECT_EQ(blocks[i].row, expected[i].row);
    EXPECT_EQ(blocks[i].width, expected[i].width);
    EXPECT_EQ(blocks[i].height, expected[i].height);
  }
  // An exact multiple of 512 must not add an empty block at the end.
  EXPECT_EQ(TileDsmIntoBlocks(512, 512).size(), 1u);
  EXPECT_TRUE(TileDsmIntoBlocks(0, 10).empty());
}

TEST(PointColours, ThreeBandsAreStoredRedFirstOthersInWindowOrder) {
  struct Case {
    int bands;
    std::vector<unsigned char> window, stored;
  };
  const std::vector<Case> cases = {
      {3, {10, 20, 30}, {30, 20, 10}},
      {1, {77}, {77}},
      {4, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> stored(c.window.size());
    // The output must have room for as many bytes as there are bands. Only the three-band case is
    // reversed.
    StoreColourBytes(c.window.data(), c.bands, stored.data());
    EXPECT_EQ(stored, c.stored) << c.bands;
  }
}

TEST(CloudDisplay, TheBudgetAndTheStepKeepTheCloudUnderTwiceTheBudget) {
  // The budget is four points per pixel: 400 * 300 * 4.
  EXPECT_EQ(CloudPointBudget(400, 300), 480000);
  struct Case {
    long long points, budget;
    int step;
  };
  // The step is the whole quotient of points and budget, but at least 1. So 959999 points are
  // still read in full, while 960000, exactly twice the budget, moves to step 2.
  const std::vector<Case> cases = {
      {1500000, 480000, 3}, {959999, 480000, 1}, {960000, 480000, 2}, {100, 480000, 1}, {480000, 480000, 1}};
  for (const Case& c : cases) EXPECT_EQ(CloudReadStep(c.points, c.budget), c.step) << c.points;
}

TEST(CloudDisplay, OnlyTilesMeetingTheViewWithAnAreaAreSelected) {
  cloud_tile inside, touching, outside, overlapping;
  // Bounds are pairs of minimum and maximum for x, y and z. Against the view from 0 to 30, the
  // second box shares only the line x = 30, and the fourth overlaps by 5 x 5.
  const double boxes[4][6] = {
      {10, 20, 10, 20, 0, 1}, {30, 40, 10, 20, 0, 1}, {50, 60, 50, 60, 0, 1}, {25, 35, -5, 5, 0, 1}};
  cloud_tile* tiles[4] = {&inside, &touching, &outside, &overlapping};
  for (int i = 0; i < 4; ++i) std::copy(boxes[i], boxes[i] + 6, tiles[i]->bounds);
  const auto selected = SelectTilesInView({&inside, &touching, &outside, &overlapping}, 0.0, 0.0, 30.0, 30.0);
  EXPECT_EQ(selected, (std::vector<const cloud_tile*>{&inside, &overlapping}));
}

}  // namespace
