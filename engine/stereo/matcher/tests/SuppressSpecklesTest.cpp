#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>

#include "engine/stereo/matcher/SuppressSpeckles.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

cv::Mat Suppressed(const cv::Mat& map, int max_size, float max_diff) {
  cv::Mat copy = map.clone();
  IplImage header = cvIplImage(copy);
  SuppressSpeckles(&header, max_size, max_diff);
  return copy;
}

TEST(SuppressSpeckles, RemovesBlocksUpToTheSpeckleSize) {
  const struct Case {
    int side;
    bool survives;
  } cases[] = {{30, false}, {32, false}, {33, true}, {40, true}};  // 1024 = 32 x 32
  for (const Case& c : cases) {
    cv::Mat map(60, 60, CV_32FC1, cv::Scalar(kNaN));
    map(cv::Rect(10, 10, c.side, c.side)).setTo(12.5);
    const cv::Mat result = Suppressed(map, 1024, 32.0f);
    EXPECT_EQ(std::isnan(result.at<float>(20, 20)), !c.survives) << c.side;
    EXPECT_EQ(cv::countNonZero(result == result), c.survives ? c.side * c.side : 0) << c.side;
  }
}

// Values become 16-bit codes trunc(16 v); a value without a code (NaN, -1 = the invalid marker,
// beyond the 16-bit range) is invalid, every other one comes back as its code / 16.
TEST(SuppressSpeckles, ValueCodesTable) {
  const struct Case {
    float value;
    float expected;  // NaN = invalid
  } cases[] = {
      {3.99f, 3.9375f},   {-0.3f, -0.25f}, {-0.07f, kNaN},         {-0.0625f, kNaN}, {-0.124f, kNaN},
      {-0.125f, -0.125f}, {0.05f, 0.0f},   {2047.99f, 2047.9375f}, {2048.0f, kNaN},  {-2048.0f, kNaN},
      {40000.0f, kNaN},   {kInf, kNaN},    {-kInf, kNaN},          {kNaN, kNaN},
  };
  for (const Case& c : cases) {
    // A region of one value in a 3 x 3 image; no region is small enough to go (size 0).
    const cv::Mat result = Suppressed(cv::Mat(3, 3, CV_32FC1, cv::Scalar(c.value)), 0, 1.0f);
    const float got = result.at<float>(1, 1);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.value;
    } else {
      EXPECT_EQ(got, c.expected) << c.value;
    }
  }
}

// Neighbours join within trunc(16 M) / 16 of each other: with M = 2 a step of 2 joins and a step
// of 2.0625 separates, so the 4 x 4 patch goes as a speckle only then.
TEST(SuppressSpeckles, DifferenceLimitIsInSixteenths) {
  for (const float step : {2.0f, 2.0625f}) {
    cv::Mat map(20, 20, CV_32FC1, cv::Scalar(10.0));
    map(cv::Rect(5, 5, 4, 4)).setTo(10.0 + step);
    const cv::Mat result = Suppressed(map, 16, 2.0f);
    EXPECT_EQ(std::isnan(result.at<float>(6, 6)), step > 2.0f) << step;
    EXPECT_FALSE(std::isnan(result.at<float>(0, 0))) << step;
  }
}

TEST(SuppressSpeckles, LeavesOtherImagesAlone) {
  cv::Mat bytes(4, 4, CV_8UC1, cv::Scalar(7));
  IplImage header = cvIplImage(bytes);
  SuppressSpeckles(&header, 100, 1.0f);
  SuppressSpeckles(nullptr, 100, 1.0f);
  EXPECT_EQ(cv::countNonZero(bytes == 7), 16);
}

}  // namespace
}  // namespace stereo_matching
