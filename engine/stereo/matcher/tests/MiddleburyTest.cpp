// The matcher on the Middlebury pairs, as a regression guard of its error and density.
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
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
  std::printf("%-8s %-21s bad-2.0 %6.2f %%  density %6.2f %%\n", c.name, "process refine", 100.0 * refined.bad,
              100.0 * refined.density);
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

INSTANTIATE_TEST_SUITE_P(
    Pairs, Middlebury,
    ::testing::Values(PairCase{"tsukuba", "im3.png", "im4.png", "disp3.pgm", 16.0, 16, 0.07, 0.93},
                      PairCase{"venus", "im2.png", "im6.png", "disp2.pgm", 8.0, 32, 0.05, 0.90},
                      PairCase{"teddy", "im2.png", "im6.png", "disp2.png", 4.0, 64, 0.11, 0.82},
                      PairCase{"cones", "im2.png", "im6.png", "disp2.png", 4.0, 64, 0.10, 0.82}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stereo_matching
