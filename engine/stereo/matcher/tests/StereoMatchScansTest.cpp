/*
 * Checks the left-right consistency scans on small hand-computed rows and on seeded random planes.
 * Right disparities are first projected onto the left columns they match; the left scan then
 * compares each usable left disparity with the projected value at its own column, and counts valid
 * and consistent pixels. The projection must therefore be complete before the left scan reads it.
 * Both steps are first tested apart, and their chained output then serves as the reference for the
 * fused scan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/stereo/matcher/StereoMatchScans.h"

namespace stereo_matching {
namespace {

TEST(StereoMatchScans, ProjectionOfTheRightPlane) {
  const int width = 10;
  // A disparity of 0 counts as no match: column 0 holds 0 here, and the expected projection has
  // -10 there, not 0.
  std::vector<float> right(width, 0.0f);
  right[1] = 4.0f;                              // lands on 5
  right[3] = 2.0f;                              // lands on 5 as well, later: wins
  right[6] = 4.0f;                              // 6 + 4 = width: outside
  right[7] = 2.5f;                              // 9.5: lands on 9
  right[8] = -10.0f;                            // invalid
  std::vector<float> projection(width, 99.0f);  // every element is rewritten
  ASSERT_TRUE(project_right_plane(right.data(), projection.data(), width, 1, nullptr));
  // A right disparity d at x is stored at column trunc(x + d), and a column that nothing reaches
  // reads -10. The scan order matters: columns 1 and 3 both land on 5, and the later 2 replaces
  // the larger 4.
  const std::vector<float> expected = {-10, -10, -10, -10, -10, 2.0f, -10, -10, -10, 2.5f};
  EXPECT_EQ(projection, expected);
}

TEST(StereoMatchScans, ToleranceIsOneHundredthOfTheWidth) {
  const struct Case {
    int width;
    float d;
    // The limit is strict. Width 2000 allows a difference below 20: 9.5 against -10 differs by
    // 19.5 and passes, while 10 differs by exactly 20 and fails. At width 500 the limit is 5, and
    // 3 against -10 differs by 13.
    bool consistent;  // no right disparity projected here: the projection holds -10
  } cases[] = {{500, 3.0f, false}, {999, 0.5f, false}, {2000, 9.5f, true}, {2000, 10.0f, false}};
  for (const Case& c : cases) {
    std::vector<float> left(c.width, 0.0f);
    left[c.width - 1] = c.d;
    const std::vector<std::uint8_t> mask(c.width, 255);
    const std::vector<float> projection(c.width, -10.0f);
    std::vector<float> result(c.width, std::numeric_limits<float>::quiet_NaN());
    match_scan_counts counts;
    ASSERT_TRUE(scan_left_plane(left.data(), mask.data(), projection.data(), c.width, 1, result.data(),
                                c.width, counts, nullptr));
    EXPECT_EQ(counts.valid, 1);
    EXPECT_EQ(counts.consistent, c.consistent ? 1 : 0) << c.width << " " << c.d;
    // An inconsistent disparity only misses the consistent count; its value still reaches the
    // result.
    EXPECT_EQ(result[c.width - 1], c.d);
    EXPECT_TRUE(std::isnan(result[0]));
  }
}

TEST(StereoMatchScans, MaskAndInvalidValuesAndCancel) {
  const int width = 4;
  const std::vector<float> left = {3.0f, 3.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(),
                                   2.0f, 2.0f, 2.0f, 2.0f};
  const std::vector<std::uint8_t> mask = {255, 0, 255, 255, 255, 255, 255, 255};
  const std::vector<float> projection = {3.0f, 3.0f, 0.0f, 0.0f, 2.0f, 2.0f, 9.0f, 9.0f};
  // The fill is a number, so a NaN found later must have been written by the scan.
  std::vector<float> result(8, -1.0f);
  match_scan_counts counts;
  ASSERT_TRUE(scan_left_plane(left.data(), mask.data(), projection.data(), width, 2, result.data(), width,
                              counts, nullptr));
  // Row 0 has one usable pixel and row 1 has four. Of these five, the 3 and the first two 2s equal
  // their projection, while the last two differ from it by 7, far over the limit of 0.04.
  EXPECT_EQ(counts.valid, 5);
  EXPECT_EQ(counts.consistent, 3);
  EXPECT_FLOAT_EQ(consistency_ratio(counts), 0.6f);
  EXPECT_TRUE(std::isnan(result[1])) << "masked pixels";
  EXPECT_TRUE(std::isnan(result[2])) << "disparity 0";
  EXPECT_TRUE(std::isnan(result[3])) << "NaN";
  EXPECT_EQ(result[4], 2.0f);
  int cancel = 1;
  match_scan_counts cancelled;
  EXPECT_FALSE(scan_left_plane(left.data(), mask.data(), projection.data(), width, 2, result.data(), width,
                               cancelled, &cancel));
  EXPECT_EQ(cancelled.valid, 0);
  // With no valid pixel the ratio is defined as 0 and does not become 0 / 0.
  EXPECT_EQ(consistency_ratio(cancelled), 0.0f);
}

// The scans fused row by row give the result and counts of the two scans one after the other,
// on any number of threads, and stop likewise when cancelled.
TEST(StereoMatchScans, FusedScansEqualTheTwoScans) {
  const int width = 53;
  // 37 rows cannot be split evenly over 3 or 8 threads, so unequal shares are covered too.
  const int height = 37;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  std::mt19937 random(5);
  std::vector<float> left(n), right(n);
  std::vector<std::uint8_t> mask(n);
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = random() % 5 == 0 ? -10.0f : static_cast<float>(random() % 80) / 8.0f;
    right[i] = random() % 5 == 0 ? -10.0f : static_cast<float>(random() % 10);
    mask[i] = random() % 7 == 0 ? 0 : 255;
  }
  std::vector<float> projection(n);
  std::vector<float> expected(n);
  match_scan_counts expected_counts;
  ASSERT_TRUE(project_right_plane(right.data(), projection.data(), width, height, nullptr));
  ASSERT_TRUE(scan_left_plane(left.data(), mask.data(), projection.data(), width, height, expected.data(),
                              width, expected_counts, nullptr));
  // Without a consistent pixel the comparison of the counts below would prove little.
  ASSERT_GT(expected_counts.consistent, 0);
  for (int threads : {1, 3, 8}) {
    // The fill differs from the zeros that expected started with, so an element that neither path
    // writes would show up as a mismatch.
    std::vector<float> result(n, 1.0f);
    match_scan_counts counts;
    ASSERT_TRUE(scan_planes(left.data(), right.data(), mask.data(), width, height, result.data(), width,
                            counts, nullptr, threads));
    EXPECT_EQ(counts.valid, expected_counts.valid) << threads;
    EXPECT_EQ(counts.consistent, expected_counts.consistent) << threads;
    // Bytes are compared because invalid pixels are NaN, which is unequal to itself under ==.
    EXPECT_EQ(std::memcmp(result.data(), expected.data(), n * sizeof(float)), 0) << threads;
  }
  int cancel = 1;
  match_scan_counts cancelled;
  std::vector<float> result(n);
  EXPECT_FALSE(scan_planes(left.data(), right.data(), mask.data(), width, height, result.data(), width,
                           cancelled, &cancel, 3));
  EXPECT_EQ(cancelled.valid, 0);
}

}  // namespace
}  // namespace stereo_matching
