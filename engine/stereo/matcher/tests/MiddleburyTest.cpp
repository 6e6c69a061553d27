// The matcher on the Middlebury pairs, as a regression guard of its error and density.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>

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
  double mean_error = 0.0;  // signed, matched known pixels
};

// Matched pixels below `lowest` or at `beyond` and above, whether their truth is known or not.
long long CountOutside(const cv::Mat& result, double lowest, double beyond) {
  long long outside = 0;
  for (int y = 0; y < result.rows; ++y) {
    for (int x = 0; x < result.cols; ++x) {
      const float d = result.at<float>(y, x);
      outside += !std::isnan(d) && (d < lowest || d >= beyond);
    }
  }
  return outside;
}

Score Evaluate(const cv::Mat& result, const cv::Mat& truth, double scale) {
  long long known = 0, matched = 0, bad = 0;
  double error_sum = 0.0;
  for (int y = 0; y < truth.rows; ++y) {
    for (int x = 0; x < truth.cols; ++x) {
      const int stored = truth.at<std::uint8_t>(y, x);
      if (stored == 0) continue;
      ++known;
      const float d = result.at<float>(y, x);
      if (std::isnan(d)) continue;
      ++matched;
      const double error = d - stored / scale;
      error_sum += error;
      if (std::fabs(error) > 2.0) ++bad;
    }
  }
  return {matched ? static_cast<double>(bad) / matched : 1.0,
          known ? static_cast<double>(matched) / known : 0.0, matched ? error_sum / matched : 0.0};
}

struct LoadedPair {
  cv::Mat left;  // 8-bit, three channels
  cv::Mat right;
  cv::Mat truth;  // stored disparities, 0 = unknown
};

// False when the data folder is missing.
bool Load(const PairCase& c, LoadedPair& pair) {
  const auto folder = quivane::testing::DataPath(std::string("stereo/") + c.name);
  if (folder.empty()) return false;
  pair.left = cv::imread((folder / c.left).string(), cv::IMREAD_COLOR);
  pair.right = cv::imread((folder / c.right).string(), cv::IMREAD_COLOR);
  pair.truth = cv::imread((folder / c.truth).string(), cv::IMREAD_GRAYSCALE);
  return true;
}

using Matcher = IplImage* (*)(IplImage* const pair[2], const PairCase& c, float& consistency);

IplImage* RunMatch(IplImage* const pair[2], const PairCase& c, float& consistency) {
  return CStereoMatch().match(pair, c.disparity_count, false, consistency, nullptr);
}

// The full pipelines pad the pair by w / 16 columns and size their own search ranges.
IplImage* RunProcess(IplImage* const pair[2], const PairCase&, float&) {
  return CStereoMatch(pair, nullptr).process(1, false, false, nullptr, nullptr, nullptr, nullptr);
}

IplImage* RunProcessRefined(IplImage* const pair[2], const PairCase&, float&) {
  return CStereoMatch(pair, nullptr).process(1, true, false, nullptr, nullptr, nullptr, nullptr);
}

IplImage* RunHierarchical(IplImage* const pair[2], const PairCase&, float&) {
  return CStereoMatch(pair, nullptr)
      .process_hyerarchical(1, false, false, -2147483647, 0, nullptr, nullptr, nullptr, nullptr);
}

template <int kMaxDisparity>
IplImage* RunHierarchicalFromZero(IplImage* const pair[2], const PairCase&, float&) {
  return CStereoMatch(pair, nullptr)
      .process_hyerarchical(1, false, false, 0, kMaxDisparity, nullptr, nullptr, nullptr, nullptr);
}

Score ScoreOf(Matcher matcher, const LoadedPair& pair, const PairCase& c, float& consistency) {
  cv::Mat left = pair.left.clone(), right = pair.right.clone();
  IplImage left_header = cvIplImage(left);
  IplImage right_header = cvIplImage(right);
  IplImage* images[2] = {&left_header, &right_header};
  IplImage* result = matcher(images, c, consistency);
  if (!result) return {1.0, 0.0};
  const Score score = Evaluate(cv::cvarrToMat(result), pair.truth, c.truth_scale);
  cvReleaseImage(&result);
  return score;
}

class Middlebury : public ::testing::TestWithParam<PairCase> {};

TEST_P(Middlebury, ErrorAndDensityStayWithinTheirBounds) {
  const PairCase& c = GetParam();
  LoadedPair pair;
  if (!Load(c, pair)) GTEST_SKIP() << "Middlebury data not found";
  ASSERT_FALSE(pair.left.empty() || pair.right.empty() || pair.truth.empty());
  float consistency = 0.0f;
  // One strip on the calling thread: the result does not depend on the machine's core count.
  const Score score = ScoreOf(RunMatch, pair, c, consistency);
  std::printf("%s: bad-2.0 %.2f %% of matched known pixels, density %.2f %%, consistency %.3f\n", c.name,
              100.0 * score.bad, 100.0 * score.density, consistency);
  EXPECT_LE(score.bad, c.max_bad);
  EXPECT_GE(score.density, c.min_density);
}

// The full and the coarse-to-fine pipeline beside match on the same pair (all on the calling
// thread). They refine match: fewer bad pixels than match gives, at a density that their
// cleaning stages lower (the plausibility filter drops every pixel whose 3 x 3 neighbourhood
// varies by more than 1 px, also beside every hole, and every dark pixel), so the density is
// held to floors of its own. The table they print is the evaluation's record.
TEST_P(Middlebury, PipelinesMakeFewerErrorsThanMatch) {
  const PairCase& c = GetParam();
  LoadedPair pair;
  if (!Load(c, pair)) GTEST_SKIP() << "Middlebury data not found";
  ASSERT_FALSE(pair.left.empty() || pair.right.empty() || pair.truth.empty());
  float consistency = 0.0f;
  const Score reference = ScoreOf(RunMatch, pair, c, consistency);
  std::printf("%-8s %-21s bad-2.0 %6.2f %%  density %6.2f %%\n", c.name, "match", 100.0 * reference.bad,
              100.0 * reference.density);
  const struct Run {
    const char* name;
    Matcher matcher;
    double min_density;
  } runs[] = {{"process", RunProcess, 0.5}, {"process_hyerarchical", RunHierarchical, 0.7}};
  for (const Run& run : runs) {
    const Score score = ScoreOf(run.matcher, pair, c, consistency);
    std::printf("%-8s %-21s bad-2.0 %6.2f %%  density %6.2f %%\n", c.name, run.name, 100.0 * score.bad,
                100.0 * score.density);
    EXPECT_LE(score.bad, reference.bad) << run.name;
    EXPECT_GE(score.density, run.min_density) << run.name;
  }
}

// The full pipeline with the weighted median refinement, on the smallest pair only (the k-means
// of its colour guide is slow): held to the same bounds as without it.
TEST(MiddleburyRefined, RefinedFullPipelineMakesFewerErrorsThanMatch) {
  const PairCase c{"tsukuba", "im3.png", "im4.png", "disp3.pgm", 16.0, 16, 0.07, 0.93};
  LoadedPair pair;
  if (!Load(c, pair)) GTEST_SKIP() << "Middlebury data not found";
  float consistency = 0.0f;
  const Score reference = ScoreOf(RunMatch, pair, c, consistency);
  const Score refined = ScoreOf(RunProcessRefined, pair, c, consistency);
  std::printf("%-8s %-21s bad-2.0 %6.2f %%  density %6.2f %%\n", c.name, "process refine",
              100.0 * refined.bad, 100.0 * refined.density);
  EXPECT_LE(refined.bad, reference.bad);
  EXPECT_GE(refined.density, 0.5);
}

// The coarse-to-fine pipeline from disparity 0 with as few block disparities as the pair needs
// (16 for 5 .. 14 px) finds what it finds with twice as many.
TEST(MiddleburyCoarseToFine, SixteenDisparitiesMatchAsWellAsThirtyTwo) {
  const PairCase c{"tsukuba", "im3.png", "im4.png", "disp3.pgm", 16.0, 16, 0.07, 0.93};
  LoadedPair pair;
  if (!Load(c, pair)) GTEST_SKIP() << "Middlebury data not found";
  ASSERT_FALSE(pair.left.empty() || pair.right.empty() || pair.truth.empty());
  float consistency = 0.0f;
  const Score wide = ScoreOf(RunHierarchicalFromZero<32>, pair, c, consistency);
  const Score narrow = ScoreOf(RunHierarchicalFromZero<16>, pair, c, consistency);
  for (const auto& [name, score] : {std::pair{"32", wide}, std::pair{"16", narrow}}) {
    std::printf("%-8s max %-3s bad-2.0 %6.2f %%  density %6.2f %%  mean error %+.2f px\n", c.name, name,
                100.0 * score.bad, 100.0 * score.density, score.mean_error);
  }
  EXPECT_LE(narrow.bad, wide.bad + 0.01);
  EXPECT_NEAR(narrow.mean_error, wide.mean_error, 0.2);
  EXPECT_GE(narrow.density, wide.density - 0.05);
}

// The coarse-to-fine pipeline over the search ranges a caller may give, on pairs reduced to the
// sizes a caller may have (the truth's disparities scaled with the width).
struct RangeCase {
  const char* label;
  PairCase pair;
  int width;  // 0: the pair's own size
  int height;
  int min_disparity;
  int max_disparity;
  double max_bad;      // share of matched, known pixels off by more than 2 px (at that size)
  double min_density;  // share of known pixels matched
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.label; }

// The pair and its truth at the case's size.
LoadedPair Reduced(const LoadedPair& pair, const RangeCase& c, double& truth_scale) {
  truth_scale = c.pair.truth_scale;
  if (c.width == 0) return pair;
  const cv::Size size(c.width, c.height);
  LoadedPair reduced;
  cv::resize(pair.left, reduced.left, size, 0.0, 0.0, cv::INTER_AREA);
  cv::resize(pair.right, reduced.right, size, 0.0, 0.0, cv::INTER_AREA);
  cv::resize(pair.truth, reduced.truth, size, 0.0, 0.0, cv::INTER_NEAREST);  // 0 stays unknown
  truth_scale *= static_cast<double>(pair.left.cols) / c.width;
  return reduced;
}

class CoarseToFineRanges : public ::testing::TestWithParam<RangeCase> {};

// Each block searches the span the coarse result predicts around it, whatever the range's width,
// and keeps nothing outside that range; pairs narrower than a block's range square are matched
// too, not returned empty.
TEST_P(CoarseToFineRanges, ErrorAndDensityStayWithinTheirBounds) {
  const RangeCase& c = GetParam();
  LoadedPair loaded;
  if (!Load(c.pair, loaded)) GTEST_SKIP() << "Middlebury data not found";
  ASSERT_FALSE(loaded.left.empty() || loaded.right.empty() || loaded.truth.empty());
  double truth_scale = 0.0;
  const LoadedPair pair = Reduced(loaded, c, truth_scale);
  cv::Mat left = pair.left.clone(), right = pair.right.clone();
  IplImage left_header = cvIplImage(left);
  IplImage right_header = cvIplImage(right);
  IplImage* images[2] = {&left_header, &right_header};
  IplImage* result = CStereoMatch(images, nullptr)
                         .process_hyerarchical(1, false, false, c.min_disparity, c.max_disparity, nullptr,
                                               nullptr, nullptr, nullptr);
  ASSERT_NE(result, nullptr);
  const Score score = Evaluate(cv::cvarrToMat(result), pair.truth, truth_scale);
  const int lowest = c.min_disparity == -2147483647 ? -(pair.left.cols / 16) : c.min_disparity;
  const int count = c.max_disparity > 0 ? c.max_disparity : 256;
  const long long outside = CountOutside(cv::cvarrToMat(result), lowest, lowest + count);
  cvReleaseImage(&result);
  std::printf("%-34s bad-2.0 %6.2f %%  density %6.2f %%\n", c.label, 100.0 * score.bad,
              100.0 * score.density);
  EXPECT_LE(score.bad, c.max_bad);
  EXPECT_GE(score.density, c.min_density);
  EXPECT_EQ(outside, 0) << "pixels outside " << lowest << " .. " << lowest + count - 1;
}

constexpr PairCase kTsukuba{"tsukuba", "im3.png", "im4.png", "disp3.pgm", 16.0, 16, 0.07, 0.93};
constexpr PairCase kCones{"cones", "im2.png", "im6.png", "disp2.png", 4.0, 64, 0.10, 0.82};
constexpr PairCase kTeddy{"teddy", "im2.png", "im6.png", "disp2.png", 4.0, 64, 0.11, 0.82};
constexpr int kDefault = -2147483647;  // min_disparity -(w / 16)

INSTANTIATE_TEST_SUITE_P(
    Ranges, CoarseToFineRanges,
    ::testing::Values(RangeCase{"cones_225x188_0_to_32", kCones, 225, 188, 0, 32, 0.06, 0.77},
                      RangeCase{"cones_225x188_0_to_48", kCones, 225, 188, 0, 48, 0.06, 0.75},
                      RangeCase{"cones_225x188_defaults", kCones, 225, 188, kDefault, 0, 0.05, 0.75},
                      RangeCase{"tsukuba_minus6_to_32", kTsukuba, 0, 0, -6, 32, 0.04, 0.88},
                      RangeCase{"tsukuba_minus16_to_32", kTsukuba, 0, 0, -16, 32, 0.04, 0.88},
                      RangeCase{"tsukuba_0_to_32", kTsukuba, 0, 0, 0, 32, 0.04, 0.86},
                      RangeCase{"tsukuba_defaults", kTsukuba, 0, 0, kDefault, 0, 0.04, 0.86},
                      RangeCase{"cones_112x93_defaults", kCones, 112, 93, kDefault, 0, 0.03, 0.65},
                      RangeCase{"cones_112x93_0_to_16", kCones, 112, 93, 0, 16, 0.045, 0.78},
                      RangeCase{"teddy_112x93_defaults", kTeddy, 112, 93, kDefault, 0, 0.05, 0.67},
                      RangeCase{"tsukuba_121x96_defaults", kTsukuba, 121, 96, kDefault, 0, 0.02, 0.80},
                      RangeCase{"cones_60x2000_0_to_32", kCones, 60, 2000, 0, 32, 0.10, 0.33},
                      RangeCase{"cones_60x2000_defaults", kCones, 60, 2000, kDefault, 0, 0.035, 0.28}),
    [](const auto& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(
    Pairs, Middlebury,
    ::testing::Values(kTsukuba, PairCase{"venus", "im2.png", "im6.png", "disp2.pgm", 8.0, 32, 0.05, 0.90},
                      kTeddy, kCones),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stereo_matching
