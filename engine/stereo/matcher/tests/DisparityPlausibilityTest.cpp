/*
 * Tables of colours drive a hue function and a filter that turns implausible disparities into NaN.
 * The filter cases go through a helper that works on copies, so one disparity map serves a whole
 * table. Guide images of one uniform colour leave that colour as the one thing that changes
 * between cases. A missing guide is covered too: strong variation is then removed and flat
 * disparities stay.
 */
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <opencv2/core.hpp>

#include "engine/stereo/matcher/DisparityPlausibility.h"

namespace stereo_matching {
namespace {

// cvIplImage makes a header over the matrix's own pixels, so what the filter writes in place lands
// in the returned matrix. An empty colour matrix is passed on as a null guide.
cv::Mat Filtered(const cv::Mat& disparity, const cv::Mat& colour) {
  cv::Mat result = disparity.clone(), guide = colour.clone();
  IplImage header = cvIplImage(result), guide_header = cvIplImage(guide);
  filter_disparity_plausibility(&header, colour.empty() ? nullptr : &guide_header);
  return result;
}

// For {60, 200, 40} green is the largest channel, so the hue is 120 + 60 * (60 - 40) / (200 - 40)
// = 127.5. Black and grey have no spread between channels and so no hue.
TEST(DisparityPlausibility, HueTable) {
  const struct Case {
    cv::Vec3b bgr;
    float hue;  // NaN = none
  } cases[] = {
      {{0, 0, 255}, 0.0f},     {{0, 255, 0}, 120.0f},   {{255, 0, 0}, 240.0f}, {{0, 255, 255}, 60.0f},
      {{255, 0, 255}, 300.0f}, {{60, 200, 40}, 127.5f}, {{0, 0, 0}, NAN},      {{90, 90, 90}, NAN},
  };
  for (const Case& c : cases) {
    const float hue = pixel_hue(c.bgr.val);
    if (std::isnan(c.hue)) {
      EXPECT_TRUE(std::isnan(hue)) << c.bgr;
    } else {
      EXPECT_NEAR(hue, c.hue, 1e-3) << c.bgr;
    }
  }
}

// A disparity 10 above its eight neighbours varies strongly: it stays only on a pixel whose hue
// lies strictly between 70 and 160 degrees.
TEST(DisparityPlausibility, StronglyVaryingDisparitiesStayOnGreensOnly) {
  cv::Mat disparity(9, 9, CV_32FC1, cv::Scalar(20.0));
  disparity.at<float>(4, 4) = 30.0f;
  const struct Case {
    cv::Scalar bgr;
    bool stays;
  } cases[] = {
      {{0, 255, 0}, true},     // 120 degrees
      {{0, 0, 255}, false},    // 0
      {{0, 255, 255}, false},  // 60
      {{0, 255, 200}, true},   // 72.9
      {{160, 255, 0}, true},   // 157.6
      {{180, 255, 0}, false},  // 162.4
      {{255, 255, 0}, false},  // 180
      {{0, 0, 0}, false},      // black: no hue
      {{128, 128, 128}, false},
  };
  for (const Case& c : cases) {
    const cv::Mat result = Filtered(disparity, cv::Mat(9, 9, CV_8UC3, c.bgr));
    EXPECT_EQ(!std::isnan(result.at<float>(4, 4)), c.stays) << c.bgr;
  }
  EXPECT_TRUE(std::isnan(Filtered(disparity, cv::Mat()).at<float>(4, 4)));
  EXPECT_FALSE(std::isnan(Filtered(disparity, cv::Mat()).at<float>(0, 8)));  // a flat corner
}

TEST(DisparityPlausibility, FlatDisparitiesGoOnlyOnDarkPixels) {
  const cv::Mat disparity(6, 6, CV_32FC1, cv::Scalar(12.5));
  EXPECT_EQ(cv::countNonZero(Filtered(disparity, cv::Mat()) == disparity), 36);
  // The channel sums are 90, 120, 120 and 119. The last two cases share their green and red
  // values, and one step less in blue decides between staying and going.
  const struct Case {
    cv::Scalar bgr;
    bool stays;
  } cases[] = {{{30, 30, 30}, false}, {{40, 40, 40}, true}, {{39, 40, 41}, true}, {{38, 40, 41}, false}};
  for (const Case& c : cases) {
    const cv::Mat result = Filtered(disparity, cv::Mat(6, 6, CV_8UC3, c.bgr));
    // NaN differs from itself, so this counts the pixels that were kept.
    EXPECT_EQ(cv::countNonZero(result == result), c.stays ? 36 : 0) << c.bgr;
  }
}

}  // namespace
}  // namespace stereo_matching
