// The matcher on the Middlebury pairs, as a regression guard of its error and density.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "engine/stereo/matcher/CStereoMatch.h"
#include "testing/TestData.h"

namespace stereo_matching {
namespace {

struct PairCase {
  const char* name;
  const char* left;
  const char* right;
  const char* truth;
  double truth_scale;  // stored value = d * scale; 0 = unknown
  int disparity_count;
  double max_bad;      // share of matched, known pixels off by more than 2 px
  double min_density;  // share of known pixels matched
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

struct Score {
  double bad = 0.0;
  double density = 0.0;
};

Score Evaluate(const cv::Mat& result, const cv::Mat& truth, double scale) {
  long long known = 0, matched = 0, bad = 0;
  for (int y = 0; y < truth.rows; ++y) {
    for (int x = 0; x < truth.cols; ++x) {
      const int stored = truth.at<std::uint8_t>(y, x);
      if (stored == 0) continue;
      ++known;
      const float d = result.at<float>(y, x);
      if (std::isnan(d)) continue;
      ++matched;
      if (std::fabs(d - stored / scale) > 2.0) ++bad;
    }
  }
  return {matched ? static_cast<double>(bad) / matched : 1.0,
          known ? static_cast<double>(matched) / known : 0.0};
}

class Middlebury : public ::testing::TestWithParam<PairCase> {};

TEST_P(Middlebury, ErrorAndDensityStayWithinTheirBounds) {
  const PairCase& c = GetParam();
  const auto folder = quivane::testing::DataPath(std::string("stereo/") + c.name);
  if (folder.empty()) GTEST_SKIP() << "Middlebury data not found";
  const cv::Mat left = cv::imread((folder / c.left).string(), cv::IMREAD_COLOR);
  const cv::Mat right = cv::imread((folder / c.right).string(), cv::IMREAD_COLOR);
  const cv::Mat truth = cv::imread((folder / c.truth).string(), cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(left.empty() || right.empty() || truth.empty());
  IplImage left_header = cvIplImage(left);
  IplImage right_header = cvIplImage(right);
  IplImage* pair[2] = {&left_header, &right_header};
  float consistency = 0.0f;
  // One strip on the calling thread: the result does not depend on the machine's core count.
  IplImage* result = CStereoMatch().match(pair, c.disparity_count, false, consistency, nullptr);
  ASSERT_NE(result, nullptr);
  const Score score = Evaluate(cv::cvarrToMat(result), truth, c.truth_scale);
  cvReleaseImage(&result);
  std::printf("%s: bad-2.0 %.2f %% of matched known pixels, density %.2f %%, consistency %.3f\n", c.name,
              100.0 * score.bad, 100.0 * score.density, consistency);
  EXPECT_LE(score.bad, c.max_bad);
  EXPECT_GE(score.density, c.min_density);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Middlebury,
    ::testing::Values(PairCase{"tsukuba", "im3.png", "im4.png", "disp3.pgm", 16.0, 16, 0.07, 0.93},
                      PairCase{"venus", "im2.png", "im6.png", "disp2.pgm", 8.0, 32, 0.05, 0.90},
                      PairCase{"teddy", "im2.png", "im6.png", "disp2.png", 4.0, 64, 0.11, 0.82},
                      PairCase{"cones", "im2.png", "im6.png", "disp2.png", 4.0, 64, 0.10, 0.82}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stereo_matching
