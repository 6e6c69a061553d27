/*
 * Checks how matcher runs are limited by free memory and thread count, and how a pair too large
 * for memory is matched at a smaller scale. Table cases compare the computed maximum and the
 * planned reduction with worked numbers. One test sends competing threads through Admit and
 * Release and records the highest number inside at once. The others run Match on a seeded random
 * texture cut twice with a known horizontal shift, so the median disparity has a known answer, and
 * check that the running count returns to 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

#include "engine/reconstruction/stages/CMatcherAdmission.h"
#include "engine/reconstruction/stages/tests/TestClouds.h"

namespace {

struct MaximumCase {
  double freeRamMB;
  int loopThreads;
  int expected;
};

class MatcherMaximum : public testing::TestWithParam<MaximumCase> {};

// The expected factor is full width over reduced width, so 2400 reduced to 2000 gives 1.2.
struct ReductionCase {
  int width, height, disparities;
  double freeRamMB;
  int expectedWidth, expectedHeight, expectedDisparities;
  double expectedFactor;
};

class MatcherReduction : public testing::TestWithParam<ReductionCase> {};

// An 8-bit grey texture with detail at every scale the matcher looks at.
cv::Mat Texture(int width, int height, unsigned seed) {
  cv::Mat noise(height, width, CV_8UC1);
  // A fixed seed gives the same texture on each run, so a failed match can be repeated.
  cv::RNG random(seed);
  random.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat smooth;
  cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 1.2);
  // Blurring narrows the grey range; this stretches it back to 20..235 so that the matcher has
  // contrast to work on.
  cv::normalize(smooth, smooth, 20, 235, cv::NORM_MINMAX);
  return smooth;
}

ImagePtr ToImage(const cv::Mat& mat) {
  ImagePtr image(cvCreateImage(cvSize(mat.cols, mat.rows), IPL_DEPTH_8U, 1));
  cv::Mat header = cv::cvarrToMat(image.get());
  // `header` shares the image's memory. Size and type agree, so copyTo writes into it; a mismatch
  // would make it allocate a new buffer and leave the image unfilled.
  mat.copyTo(header);
  return image;
}

// A left image and a right image in which every left pixel x lies at x - shift.
void ShiftedPair(int width, int height, int shift, ImagePtr& left, ImagePtr& right) {
  // The scene is wider by `shift` so that both cuts stay inside it. With shift 8, scene column 20
  // is column 20 of the left image and column 12 of the right.
  const cv::Mat scene = Texture(width + shift, height, 11);
  left = ToImage(scene(cv::Rect(0, 0, width, height)).clone());
  right = ToImage(scene(cv::Rect(shift, 0, width, height)).clone());
}

// Median of the finite disparities in the image's central half.
double CentralMedian(IplImage* map) {
  const cv::Mat m = cv::cvarrToMat(map);
  std::vector<float> values;
  // The central half keeps clear of the left border, where a pixel's counterpart would fall
  // outside the right image.
  for (int y = m.rows / 4; y < 3 * m.rows / 4; ++y)
    for (int x = m.cols / 4; x < 3 * m.cols / 4; ++x)
      if (std::isfinite(m.at<float>(y, x))) values.push_back(m.at<float>(y, x));
  // NAN fails any EXPECT_NEAR, so a map without finite disparities cannot pass.
  if (values.empty()) return NAN;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

}  // namespace

TEST_P(MatcherMaximum, FollowsFreeMemoryAndThreads) {
  const MaximumCase c = GetParam();
  CMatcherAdmission admission(c.freeRamMB, c.loopThreads);
  EXPECT_EQ(admission.GetMaxContemporary(), c.expected);
  EXPECT_EQ(admission.GetRunning(), 0);
  EXPECT_EQ(admission.GetMaxStereoMatchRamMB(), 2000.0);
}

// The rows agree with free memory over the 2000 MB budget, rounded down and held between 1 and the
// thread count: 7900 / 2000 = 3.95 gives 3, and 64000 / 2000 = 32 is cut to 8.
INSTANTIATE_TEST_SUITE_P(Table, MatcherMaximum,
                         testing::Values(MaximumCase{7900, 8, 3}, MaximumCase{1500, 8, 1},
                                         MaximumCase{64000, 8, 8}, MaximumCase{64000, 0, 1},
                                         // unknown free memory counts as one budget
                                         MaximumCase{0, 8, 1}, MaximumCase{-3, 8, 1}));

TEST_P(MatcherReduction, PicksTheLargestScaleThatFits) {
  const ReductionCase c = GetParam();
  CMatcherAdmission admission(c.freeRamMB, 4);
  MatchReduction plan;
  ASSERT_TRUE(admission.PlanReduction(c.width, c.height, c.disparities, plan));
  EXPECT_EQ(plan.width, c.expectedWidth);
  EXPECT_EQ(plan.height, c.expectedHeight);
  EXPECT_EQ(plan.disparities, c.expectedDisparities);
  EXPECT_NEAR(plan.factor, c.expectedFactor, 1e-4);
  EXPECT_LE(plan.estimateMB, 2000.0);
}

// The sizes fit an estimate of 4 bytes per pixel and disparity: 2000 x 1500 x 160 x 4 is 1920 MB,
// under the 2000 MB budget. In the fourth row free memory is the tighter limit: 1908 x 1431 x 128
// x 4 is about 1398 MB, under 1500.
INSTANTIATE_TEST_SUITE_P(
    Table, MatcherReduction,
    testing::Values(ReductionCase{1000, 800, 128, 64000, 1000, 800, 128, 1.0},   // 409.6 MB
                    ReductionCase{2400, 1800, 192, 6000, 2000, 1500, 160, 1.2},  // 1/1.1 is 2518.5 MB
                    ReductionCase{4000, 3000, 256, 16000, 2108, 1581, 144, 4000.0 / 2108},
                    ReductionCase{4000, 3000, 256, 1500, 1908, 1431, 128, 4000.0 / 1908},
                    // unknown free memory: the budget alone decides
                    ReductionCase{2400, 1800, 192, 0, 2000, 1500, 160, 1.2}));

TEST(MatcherReduction, FailsPastTheSmallestScale) {
  CMatcherAdmission admission(0.5, 4);  // half a megabyte free
  MatchReduction plan;
  // Even at a quarter of each dimension, 1000 x 750 x 64 x 4 bytes is 192 MB, far above the half
  // megabyte free.
  EXPECT_FALSE(admission.PlanReduction(4000, 3000, 256, plan));
  EXPECT_FALSE(admission.PlanReduction(0, 3000, 256, plan));
  // 30.7 MB at full size; at 1/4 (100 x 75, 16 disparities) 0.48 MB fits.
  ASSERT_TRUE(admission.PlanReduction(400, 300, 64, plan));
  EXPECT_DOUBLE_EQ(plan.factor, 4.0);
  EXPECT_EQ(plan.disparities, 16);
}

// Many threads through Admit / Release: never more matchers at once than the maximum, every thread
// gets through, and the count is 0 again at the end.
TEST(MatcherAdmission, NeverRunsMoreThanTheMaximum) {
  CMatcherAdmission admission(4100, 8);  // maximum 2
  ASSERT_EQ(admission.GetMaxContemporary(), 2);
  std::atomic<int> inside{0}, peak{0}, finished{0};
  std::vector<std::thread> threads;
  // Six threads compete for two places, three rounds each, so some have to wait in Admit whenever
  // the threads overlap.
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        admission.Admit();
        // Counted after Admit and uncounted before Release, so `inside` never exceeds the number
        // of admitted threads; decrementing after Release could show a false peak.
        const int now = ++inside;
        int seen = peak.load();
        // Raises `peak` to `now` without a lock. A failed exchange reloads `seen`, and the loop
        // ends once the stored peak is at least `now`.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --inside;
        admission.Release();
      }
      ++finished;
    });
  }
  // The threads use this function's locals by reference, so they must be joined before the checks
  // read those and before they go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(finished.load(), 6);
  EXPECT_LE(peak.load(), 2);
  // Only 1 is required as the lower bound, because scheduling does not guarantee that two threads
  // overlap.
  EXPECT_GE(peak.load(), 1);
  EXPECT_EQ(admission.GetRunning(), 0);
}

TEST(MatcherAdmission, MatchesAtFullResolution) {
  ImagePtr left, right;
  ShiftedPair(256, 128, 8, left, right);
  CMatcherAdmission admission(64000, 2);
  ImagePtr map(admission.Match(left.get(), right.get(), 32, nullptr));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->width, 256);
  EXPECT_EQ(map->height, 128);
  EXPECT_EQ(map->depth, IPL_DEPTH_32F);
  EXPECT_NEAR(CentralMedian(map.get()), 8.0, 0.25);
  EXPECT_EQ(admission.GetRunning(), 0);
}

// With little memory the pair is matched smaller and its disparities scaled back to full size.
TEST(MatcherAdmission, ReducedPairGivesFullResolutionDisparities) {
  ImagePtr left, right;
  ShiftedPair(256, 128, 12, left, right);
  // At 4 bytes per pixel and disparity the full pair needs 256 x 128 x 64 x 4, about 8.4 MB, so
  // 3.5 MB forces a reduction.
  CMatcherAdmission admission(3.5, 2);
  MatchReduction plan;
  ASSERT_TRUE(admission.PlanReduction(256, 128, 64, plan));
  // Without this check the test could pass on a full-size match and prove nothing about scaling
  // back.
  ASSERT_GT(plan.factor, 1.2);
  ImagePtr map(admission.Match(left.get(), right.get(), 64, nullptr));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->width, 256);
  EXPECT_EQ(map->height, 128);
  // A pair reduced by f shows a shift of 12 / f, so a median near 12 proves the disparities were
  // multiplied back. The tolerance is wider than at full size because matching errors are scaled
  // up too.
  EXPECT_NEAR(CentralMedian(map.get()), 12.0, 0.75);
}

TEST(MatcherAdmission, CancelledOrUnusablePairsGiveNothingAndReleaseTheCount) {
  ImagePtr left, right;
  ShiftedPair(128, 64, 4, left, right);
  CMatcherAdmission admission(64000, 2);
  int cancel = 1;
  EXPECT_EQ(admission.Match(left.get(), right.get(), 32, &cancel), nullptr);
  // An early return that kept its place would leave the count at 1 and reduce the places for later
  // matches.
  EXPECT_EQ(admission.GetRunning(), 0);

  ImagePtr narrow(cvCreateImage(cvSize(64, 64), IPL_DEPTH_8U, 1));
  EXPECT_EQ(admission.Match(left.get(), narrow.get(), 32, nullptr), nullptr);
  EXPECT_EQ(admission.Match(nullptr, right.get(), 32, nullptr), nullptr);
  EXPECT_EQ(admission.GetRunning(), 0);
}
