#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/stereo/matcher/ColourMappedDisparity.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The JET colour of an 8-bit level.
cv::Vec3b Jet(int level) {
  cv::Mat grey(1, 1, CV_8UC1, cv::Scalar(level)), colour;
  cv::applyColorMap(grey, colour, cv::COLORMAP_JET);
  return colour.at<cv::Vec3b>(0, 0);
}

TEST(ColourMappedDisparity, RobustRangeSpansTheOneAndNinetyEighthPercentiles) {
  cv::Mat values(10, 12, CV_32FC1, cv::Scalar(0.0));  // 0 and NaN do not count
  for (int i = 0; i < 100; ++i) values.at<float>(i / 12, i % 12) = static_cast<float>(100 - i);
  values.at<float>(9, 11) = kNaN;
  IplImage header = cvIplImage(values);
  float range[2] = {0.0f, 0.0f};
  ASSERT_TRUE(robust_value_range(&header, 0.98f, range));
  // low = 1 (index 0), high = 99 (index 98), each widened by 0.02 * 98 / 2 = 0.98
  EXPECT_NEAR(range[0], 0.02f, 1e-5);
  EXPECT_NEAR(range[1], 99.98f, 1e-4);

  cv::Mat unusable(4, 4, CV_32FC1, cv::Scalar(0.0));
  unusable.at<float>(1, 1) = kNaN;
  IplImage unusable_header = cvIplImage(unusable);
  float untouched[2] = {-3.0f, 7.0f};
  EXPECT_FALSE(robust_value_range(&unusable_header, 0.98f, untouched));
  EXPECT_EQ(untouched[0], -3.0f);
  EXPECT_EQ(untouched[1], 7.0f);
}

TEST(ColourMappedDisparity, RangeEndsTakeTheEndsOfTheMap) {
  cv::Mat values(1, 102, CV_32FC1, cv::Scalar(0.0));  // the last two are set below; 0 does not count
  for (int i = 0; i < 100; ++i) values.at<float>(0, i) = static_cast<float>(i + 1);
  IplImage header = cvIplImage(values);
  float range[2];
  ASSERT_TRUE(robust_value_range(&header, 0.98f, range));
  values.at<float>(0, 100) = range[0];
  values.at<float>(0, 101) = range[1];
  const cv::Mat colour = colour_map_disparity(&header);
  ASSERT_EQ(colour.type(), CV_8UC3);
  EXPECT_EQ(colour.at<cv::Vec3b>(0, 100), Jet(0));
  EXPECT_EQ(colour.at<cv::Vec3b>(0, 101), Jet(255));
  EXPECT_EQ(colour.at<cv::Vec3b>(0, 99), Jet(255));  // 100 lies beyond the high end
}

// (The two added values leave the range as it was: low and high stay at 1 and 99.)

// Without a usable range (no values, or all equal) every pixel takes the map's lowest colour.
TEST(ColourMappedDisparity, ImagesWithoutARangeAreMappedToTheLowestColour) {
  for (const float value : {kNaN, 0.0f, 37.5f, -4.0f}) {
    cv::Mat values(5, 6, CV_32FC1, cv::Scalar(value));
    values.at<float>(2, 2) = kNaN;
    IplImage header = cvIplImage(values);
    const cv::Mat colour = colour_map_disparity(&header);
    ASSERT_EQ(colour.size(), values.size());
    for (int i = 0; i < 30; ++i) EXPECT_EQ(colour.at<cv::Vec3b>(i / 6, i % 6), Jet(0)) << value;
  }
}

TEST(ColourMappedDisparity, NaNPixelsTakeTheLowestColourWhateverTheRange) {
  cv::Mat values = (cv::Mat_<float>(1, 4) << -20.0f, -10.0f, kNaN, -15.0f);
  IplImage header = cvIplImage(values);
  const cv::Mat colour = colour_map_disparity(&header);
  EXPECT_EQ(colour.at<cv::Vec3b>(0, 2), Jet(0));  // not the colour of 0, which lies above the range
}

}  // namespace
}  // namespace stereo_matching
