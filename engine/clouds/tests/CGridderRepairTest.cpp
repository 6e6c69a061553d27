#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <memory>
#include <opencv2/core.hpp>

#include "engine/clouds/CGridder.h"
#include "engine/clouds/GridTypes.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace {

ImagePtr NewImage(int width, int height, int depth, double value) {
  ImagePtr image(cvCreateImage(cvSize(width, height), depth, 1));
  cvSet(image.get(), cvScalar(value));
  return image;
}

template <class T>
T& At(IplImage* image, int x, int y) {
  return reinterpret_cast<T*>(image->imageData + y * image->widthStep)[x];
}

TEST(CGridderFillHoles, KeepsAFullImageAndNeverTouchesTheOuterBand) {
  ImagePtr full = NewImage(20, 20, IPL_DEPTH_8U, 9);
  At<unsigned char>(full.get(), 3, 3) = 0;    // in the outer band
  At<unsigned char>(full.get(), 16, 10) = 0;  // in the outer band on the right (W - 4)
  ImagePtr filled(CGridder::FillHoles(full.get(), nullptr, 0));
  ASSERT_NE(filled, nullptr);
  EXPECT_EQ(cv::norm(cv::cvarrToMat(filled.get()), cv::cvarrToMat(full.get()), cv::NORM_INF), 0);
  EXPECT_EQ(CGridder::FillHoles(nullptr, nullptr, 0), nullptr);
}

// The hole at (8, 8) sees the block from (4, 4) to (11, 11).
TEST(CGridderFillHoles, FlatBlocksTakeTheInverseSquareMeanSteepOnesAClusterMean) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 3>> values;  // x, y, value
    int cluster;
    int expected;
  };
  const std::vector<Case> cases = {
      // spread 4: (10 / 4 + 12 / 4 + 14 / 2) / (1 / 4 + 1 / 4 + 1 / 2) = 12.5, truncated
      {"flat", {{6, 8, 10}, {8, 6, 12}, {9, 9, 14}}, 0, 12},
      {"steep, lower", {{6, 8, 10}, {9, 9, 15}}, 0, 10},
      {"steep, upper", {{6, 8, 10}, {9, 9, 15}}, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr image = NewImage(17, 17, IPL_DEPTH_8U, 0);
    for (const auto& v : c.values)
      At<unsigned char>(image.get(), v[0], v[1]) = static_cast<unsigned char>(v[2]);
    ImagePtr filled(CGridder::FillHoles(image.get(), nullptr, c.cluster));
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(At<unsigned char>(filled.get(), 8, 8), c.expected);
    EXPECT_EQ(At<unsigned char>(image.get(), 8, 8), 0);  // the input is not changed
  }
}

TEST(CGridderFillHoles, FillsFarCellsInLaterPassesAndRespectsTheMask) {
  ImagePtr image = NewImage(40, 12, IPL_DEPTH_8U, 0);
  for (int y = 0; y < 12; ++y) At<unsigned char>(image.get(), 4, y) = 50;  // one column of data
  ImagePtr mask = NewImage(40, 12, IPL_DEPTH_8U, 255);
  At<unsigned char>(mask.get(), 20, 6) = 0;
  ImagePtr filled(CGridder::FillHoles(image.get(), mask.get(), 0));
  ASSERT_NE(filled, nullptr);
  EXPECT_EQ(At<unsigned char>(filled.get(), 30, 6), 50);  // 26 cells away: reached pass after pass
  EXPECT_EQ(At<unsigned char>(filled.get(), 20, 6), 0);   // masked out
  EXPECT_EQ(At<unsigned char>(filled.get(), 36, 6), 0);   // outer band
}

TEST(CGridderFillHoles32f, ClusterRuleAndNoImageWithoutData) {
  // Valid values in the block of (8, 8): one 2 and four (or five) 10s, spread above 4 x tolerance.
  for (int tens : {4, 5}) {
    SCOPED_TRACE(tens);
    ImagePtr image = NewImage(17, 17, IPL_DEPTH_32F, kNoDataHeight);
    At<float>(image.get(), 5, 5) = 2;
    for (int i = 0; i < tens; ++i)
      At<float>(image.get(), 6 + i + (i >= 2 ? 1 : 0), 6 + i + (i >= 2 ? 1 : 0)) = 10;
    ImagePtr filled(CGridder::FillHoles32f(image.get(), 1.0));
    ASSERT_NE(filled, nullptr);
    EXPECT_FLOAT_EQ(At<float>(filled.get(), 8, 8), tens == 4 ? 2.0f : 10.0f);
    // On return the input holds the result.
    EXPECT_EQ(cv::norm(cv::cvarrToMat(filled.get()), cv::cvarrToMat(image.get()), cv::NORM_INF), 0);
  }
  ImagePtr empty = NewImage(17, 17, IPL_DEPTH_32F, kNoDataHeight);
  EXPECT_EQ(CGridder::FillHoles32f(empty.get(), 1.0), nullptr);
  EXPECT_EQ(At<float>(empty.get(), 8, 8), kNoDataHeight);
}

// Terrain at or below sea level is terrain: only -9999 is a hole.
TEST(CGridderFillHoles32f, ZeroAndNegativeHeightsAreHeights) {
  for (float height : {-5.0f, 0.0f}) {
    SCOPED_TRACE(height);
    ImagePtr image = NewImage(17, 17, IPL_DEPTH_32F, height);
    At<float>(image.get(), 8, 8) = kNoDataHeight;
    At<float>(image.get(), 9, 8) = kNoDataHeight;
    ImagePtr filled(CGridder::FillHoles32f(image.get(), 0.5));
    ASSERT_NE(filled, nullptr);
    EXPECT_FLOAT_EQ(At<float>(filled.get(), 8, 8), height);
    EXPECT_FLOAT_EQ(At<float>(filled.get(), 9, 8), height);
    EXPECT_FLOAT_EQ(At<float>(filled.get(), 0, 0), height);
  }
}

TEST(CGridderCleanSpikes, ErasesRegionsBelowTheAreaLimit) {
  ImagePtr image = NewImage(200, 120, IPL_DEPTH_8U, 0);
  cv::Mat grid = cv::cvarrToMat(image.get());
  grid(cv::Rect(10, 10, 33, 33)).setTo(200);  // contour area 32 x 32 = 1024: kept
  grid(cv::Rect(60, 10, 32, 33)).setTo(200);  // 31 x 32 = 992: erased
  grid.at<unsigned char>(100, 20) = 255;      // a lone cell
  grid(cv::Rect(110, 10, 10, 10)).setTo(1);   // cells of 1 are background, never a region
  grid(cv::Rect(140, 10, 10, 10)).setTo(90);  // a small ring whose inside holds 1s: all erased
  grid(cv::Rect(142, 12, 6, 6)).setTo(1);
  grid(cv::Rect(100, 50, 60, 60)).setTo(80);  // a large region with a 3 x 3 hole
  grid(cv::Rect(129, 79, 3, 3)).setTo(0);

  CGridder::CleanSpikes(image.get(), 1024);
  EXPECT_EQ(cv::countNonZero(grid(cv::Rect(10, 10, 33, 33)) == 200), 33 * 33);
  EXPECT_EQ(cv::countNonZero(grid(cv::Rect(60, 10, 32, 33))), 0);
  EXPECT_EQ(grid.at<unsigned char>(100, 20), 0);
  EXPECT_EQ(cv::countNonZero(grid(cv::Rect(110, 10, 10, 10)) == 1), 100);
  EXPECT_EQ(cv::countNonZero(grid(cv::Rect(140, 10, 10, 10))), 0);
  // The hole's boundary runs over the region cells that touch it: the hole grows by that rim (the
  // 5 x 5 cells around it but for the four diagonal corners), and no further.
  EXPECT_EQ(cv::countNonZero(grid(cv::Rect(128, 78, 5, 5))), 4);
  EXPECT_EQ(cv::countNonZero(grid(cv::Rect(127, 77, 7, 7))), 49 - 21);
}

}  // namespace
