/*
 * Checks a filler that replaces NaN pixels of a float image with values relaxed from their
 * neighbours. Most cases go through Filled, which lends cv::Mat copies to the IplImage interface
 * and hands back a matrix of its own. The relaxation case instead sets up a HoleFillState by hand
 * and runs a single sweep on it.
 */
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>

#include "engine/stereo/matcher/MultiscaleHoleFilling.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The headers only borrow the pixels of the two clones, so the clones must outlive the call. An
// empty mask is passed as null, and a null result comes back as an empty matrix.
cv::Mat Filled(const cv::Mat& source, const cv::Mat& mask = cv::Mat(), double tolerance = 0.1) {
  cv::Mat source_copy = source.clone(), mask_copy = mask.clone();
  IplImage source_header = cvIplImage(source_copy);
  IplImage mask_header = cvIplImage(mask_copy);
  HoleFillState state;
  ImagePtr filled(
      fill_holes_multiscale(state, &source_header, mask.empty() ? nullptr : &mask_header, tolerance));
  // The working matrices must be empty again after a fill, so each use of this helper checks that
  // too.
  EXPECT_TRUE(state.result.empty() && state.marks.empty() && state.scratch.empty());
  // cvarrToMat wraps the pixels without copying, so the clone keeps the returned matrix valid
  // after filled goes out of scope.
  return filled ? cv::cvarrToMat(filled.get()).clone() : cv::Mat();
}

// Needs two CV_32FC1 matrices with b at least as large as a, since sizes are not compared. NaN
// never equals itself, so a pair of NaNs is accepted explicitly.
bool SameWithNaN(const cv::Mat& a, const cv::Mat& b) {
  for (int y = 0; y < a.rows; ++y) {
    for (int x = 0; x < a.cols; ++x) {
      const float u = a.at<float>(y, x), v = b.at<float>(y, x);
      if (!(u == v || (std::isnan(u) && std::isnan(v)))) return false;
    }
  }
  return true;
}

TEST(MultiscaleHoleFilling, StartStepIsTheLargestPowerOfTwoBelowTheLongerSide) {
  // The step is strictly below the longer side: 4 gives 2, 5 gives 4, 1025 gives 1024. It does not
  // drop under 2, even for a 1x1 image.
  const struct Case {
    int width, height, step;
  } cases[] = {{4, 4, 2}, {5, 5, 4}, {1, 1, 2},       {3, 2, 2},
               {8, 3, 4}, {9, 3, 8}, {640, 480, 512}, {600, 1025, 1024}};
  for (const Case& c : cases)
    EXPECT_EQ(hole_fill_start_step(c.width, c.height), c.step) << c.width << "x" << c.height;
}

TEST(MultiscaleHoleFilling, ImagesWithoutHolesAndWithoutValuesComeBackUnchanged) {
  cv::Mat ramp(13, 21, CV_32FC1);
  for (int y = 0; y < ramp.rows; ++y) {
    for (int x = 0; x < ramp.cols; ++x) ramp.at<float>(y, x) = std::sin(x * 0.7f) * 10.0f + y;
  }
  EXPECT_TRUE(SameWithNaN(Filled(ramp), ramp));
  // With no known pixel there is nothing to spread, so the NaNs stay.
  const cv::Mat empty(9, 7, CV_32FC1, cv::Scalar(kNaN));
  EXPECT_TRUE(SameWithNaN(Filled(empty), empty));
}

TEST(MultiscaleHoleFilling, HolesTakeTheirSurroundingsWhereTheMaskAllows) {
  cv::Mat source(16, 16, CV_32FC1, cv::Scalar(6.5));
  source.at<float>(7, 7) = kNaN;
  source(cv::Rect(10, 2, 3, 3)).setTo(kNaN);
  cv::Mat mask(source.size(), CV_8UC1, cv::Scalar(255));
  // Row 3, column 11 is the centre of the 3x3 hole, so its unmasked neighbours still get filled
  // around it.
  mask.at<std::uint8_t>(3, 11) = 0;
  const cv::Mat filled = Filled(source, mask);
  EXPECT_FLOAT_EQ(filled.at<float>(7, 7), 6.5f);
  EXPECT_FLOAT_EQ(filled.at<float>(2, 10), 6.5f);
  EXPECT_TRUE(std::isnan(filled.at<float>(3, 11)));  // masked: stays a hole
  EXPECT_FLOAT_EQ(Filled(source).at<float>(3, 11), 6.5f);
}

// A linear ramp is a fixed point of the symmetric neighbour means, so a hole inside one is
// filled with the ramp, to within what the tolerance leaves.
TEST(MultiscaleHoleFilling, ConvergesWithinTheTolerance) {
  cv::Mat ramp(64, 64, CV_32FC1);
  for (int y = 0; y < ramp.rows; ++y) {
    for (int x = 0; x < ramp.cols; ++x) ramp.at<float>(y, x) = 0.5f * x + 0.25f * y;
  }
  cv::Mat source = ramp.clone();
  source(cv::Rect(20, 23, 18, 15)).setTo(kNaN);
  const double fine = cv::norm(Filled(source, cv::Mat(), 1e-6), ramp, cv::NORM_INF);
  const double coarse = cv::norm(Filled(source, cv::Mat(), 0.1), ramp, cv::NORM_INF);
  EXPECT_LT(fine, 1e-3);
  EXPECT_LT(coarse, 2.0);
  // Shows that the tolerance really reaches the solver: a looser one must leave a larger worst
  // error.
  EXPECT_GT(coarse, fine);
}

// One sweep moves each node to the weighted mean of its neighbours (axis 1, diagonal 1/sqrt(2))
// and returns the largest move.
TEST(MultiscaleHoleFilling, RelaxationWeighsDiagonalNeighboursLess) {
  HoleFillState state;
  state.result = cv::Mat(3, 3, CV_32FC1, cv::Scalar(1.0));
  state.result.at<float>(0, 0) = state.result.at<float>(0, 2) = 3.0f;
  state.result.at<float>(2, 0) = state.result.at<float>(2, 2) = 3.0f;
  state.result.at<float>(1, 1) = 0.0f;
  state.marks = cv::Mat(3, 3, CV_8UC1, cv::Scalar(1));
  // Mark 0 lets the centre move, while mark 1 holds the eight others fixed.
  state.marks.at<std::uint8_t>(1, 1) = 0;
  state.scratch = cv::Mat(3, 3, CV_32FC1, cv::Scalar(kNaN));
  const double d = 1.0 / std::sqrt(2.0);
  // Edges hold 1 and corners 3, so this is (4 + 8.485) / (4 + 2.828), about 1.828; equal weights
  // would give 2.
  const double expected = (4.0 * 1.0 + 4.0 * d * 3.0) / (4.0 + 4.0 * d);
  EXPECT_NEAR(weighted_neighbour_mean(state, 1, 1, 1), expected, 1e-12);
  // The centre starts at 0, so its move equals its new value.
  EXPECT_NEAR(relax_level(state, 1), expected, 1e-6);
  EXPECT_NEAR(state.result.at<float>(1, 1), expected, 1e-6);
  EXPECT_EQ(state.result.at<float>(0, 0), 3.0f);  // fixed nodes keep their values
}

TEST(MultiscaleHoleFilling, RefusesImagesItCannotFill) {
  HoleFillState state;
  cv::Mat bytes(4, 4, CV_8UC1, cv::Scalar(0)), floats(4, 4, CV_32FC1, cv::Scalar(0)), small(3, 3, CV_8UC1);
  IplImage byte_header = cvIplImage(bytes), float_header = cvIplImage(floats),
           small_header = cvIplImage(small);
  // Refusal is a null result, here for a missing source, then a source that is not float, a mask
  // of another size and a mask that is not 8-bit.
  EXPECT_EQ(fill_holes_multiscale(state, nullptr, nullptr, 0.1), nullptr);
  EXPECT_EQ(fill_holes_multiscale(state, &byte_header, nullptr, 0.1), nullptr);
  EXPECT_EQ(fill_holes_multiscale(state, &float_header, &small_header, 0.1), nullptr);
  EXPECT_EQ(fill_holes_multiscale(state, &float_header, &float_header, 0.1), nullptr);
}

}  // namespace
}  // namespace stereo_matching
