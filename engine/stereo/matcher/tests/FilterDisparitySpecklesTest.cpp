/*
 * Runs a filter that rounds disparities to sixteenths and turns small connected regions into NaN.
 * Neighbouring pixels belong to one region when their rounded values differ by no more than a
 * tolerance, and a region must exceed the given size to stay. Most test fields are therefore
 * larger than 256 pixels, so that they survive and the small patch inside them is what is judged.
 */
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>

#include "engine/stereo/matcher/FilterDisparitySpeckles.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Runs the filter on a copy of `map` as the tile pipelines do (256 px, 1.0 px).
cv::Mat Filtered(const cv::Mat& map, int max_size = 256, float max_diff = 1.0f) {
  // The filter works in place and the header shares the matrix's pixels, so the clone protects the
  // caller's map.
  cv::Mat copy = map.clone();
  IplImage header = cvIplImage(copy);
  EXPECT_TRUE(FilterDisparitySpeckles(&header, max_size, max_diff));
  return copy;
}

int CountValid(const cv::Mat& map) {
  int valid = 0;
  for (int y = 0; y < map.rows; ++y) {
    for (int x = 0; x < map.cols; ++x) valid += !std::isnan(map.at<float>(y, x));
  }
  return valid;
}

TEST(FilterDisparitySpeckles, QuantisesToSixteenthsTowardZero) {
  // 2.99 * 16 = 47.84 is cut to 47, which is 2.9375. For the negative map, -0.3 * 16 = -4.8 is cut
  // to -4, or -0.25; rounding down would give -5, or -0.3125.
  cv::Mat map(30, 30, CV_32FC1, cv::Scalar(2.99));
  map.at<float>(0, 0) = -0.3f;  // joins its neighbours? -0.25 vs 2.9375: no, and a lone pixel goes
  const cv::Mat filtered = Filtered(map);
  EXPECT_FLOAT_EQ(filtered.at<float>(5, 5), 2.9375f);
  EXPECT_TRUE(std::isnan(filtered.at<float>(0, 0)));
  cv::Mat negative(30, 30, CV_32FC1, cv::Scalar(-0.3));
  EXPECT_FLOAT_EQ(Filtered(negative).at<float>(3, 3), -0.25f);
}

TEST(FilterDisparitySpeckles, RegionSizeAndToleranceTable) {
  const struct Case {
    const char* name;
    int patch_pixels;  // a patch of value 20 + step inside a field of 20
    float step;
    bool patch_stays;
  } cases[] = {
      {"256 pixels are a speckle", 256, 5.0f, false},
      {"257 pixels stay", 257, 5.0f, true},
      {"a step of 1.0 joins the field", 4, 1.0f, true},
      {"a step of 1.0625 separates", 4, 1.0625f, false},
  };
  for (const Case& c : cases) {
    cv::Mat map(40, 40, CV_32FC1, cv::Scalar(20.0));
    // Lays the patch out in rows of 20, so 256 pixels fill 12 rows and 16 pixels of the next and
    // form one region. The field around it keeps at least 1343 pixels and stays in every case.
    for (int i = 0; i < c.patch_pixels; ++i) map.at<float>(2 + i / 20, 2 + i % 20) = 20.0f + c.step;
    const cv::Mat filtered = Filtered(map);
    EXPECT_EQ(!std::isnan(filtered.at<float>(2, 2)), c.patch_stays) << c.name;
    EXPECT_FALSE(std::isnan(filtered.at<float>(39, 39))) << c.name;
  }
}

TEST(FilterDisparitySpeckles, RegionsChainNeighbourToNeighbour) {
  // The ends differ by 149.5, but each step is 0.5, so all 300 pixels link into one region.
  // Comparing with the region's first pixel instead would split the ramp into small pieces.
  cv::Mat ramp(1, 300, CV_32FC1);
  for (int x = 0; x < 300; ++x) ramp.at<float>(0, x) = 0.5f * x;
  EXPECT_EQ(CountValid(Filtered(ramp)), 300);
  cv::Mat lone(5, 5, CV_32FC1, cv::Scalar(kNaN));
  lone.at<float>(2, 2) = 7.0f;
  EXPECT_EQ(CountValid(Filtered(lone)), 0);
}

// A disparity whose fixed-point form is -1 is a value, not the invalid marker.
TEST(FilterDisparitySpeckles, MinusOneSixteenthIsAValue) {
  // -0.07 * 16 = -1.12 is cut to -1, which is -0.0625.
  cv::Mat map(20, 20, CV_32FC1, cv::Scalar(-0.07));
  const cv::Mat filtered = Filtered(map);
  EXPECT_EQ(CountValid(filtered), 400);
  EXPECT_FLOAT_EQ(filtered.at<float>(10, 10), -0.0625f);
}

// Positions beyond 32,767 px are held exactly.
TEST(FilterDisparitySpeckles, ImagesWiderThan32767Pixels) {
  // The patch columns exceed the range of a signed 16-bit integer, so a position stored in that
  // type could not reach them.
  cv::Mat map(2, 40000, CV_32FC1, cv::Scalar(5.0));
  for (int x = 39000; x < 39003; ++x) map.at<float>(1, x) = 50.0f;
  const cv::Mat filtered = Filtered(map);
  EXPECT_EQ(CountValid(filtered), 80000 - 3);
  EXPECT_TRUE(std::isnan(filtered.at<float>(1, 39001)));
  EXPECT_FLOAT_EQ(filtered.at<float>(0, 39999), 5.0f);
}

TEST(FilterDisparitySpeckles, RefusesOtherImages) {
  EXPECT_FALSE(FilterDisparitySpeckles(nullptr, 256, 1.0f));
  // Holds an 8-bit image, which is refused because the disparities must be floats. The deleter
  // passes the address of its own pointer, as cvReleaseImage takes a pointer to a pointer.
  std::unique_ptr<IplImage, void (*)(IplImage*)> bytes(cvCreateImage(cvSize(4, 4), IPL_DEPTH_8U, 1),
                                                       [](IplImage* image) { cvReleaseImage(&image); });
  EXPECT_FALSE(FilterDisparitySpeckles(bytes.get(), 256, 1.0f));
}

}  // namespace
}  // namespace stereo_matching
