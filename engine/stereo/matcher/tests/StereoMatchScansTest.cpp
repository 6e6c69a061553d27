#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/stereo/matcher/StereoMatchScans.h"

namespace stereo_matching {
namespace {

TEST(StereoMatchScans, ProjectionOfTheRightPlane) {
  const int width = 10;
  std::vector<float> right(width, 0.0f);
  right[1] = 4.0f;                              // lands on 5
  right[3] = 2.0f;                              // lands on 5 as well, later: wins
  right[6] = 4.0f;                              // 6 + 4 = width: outside
  right[7] = 2.5f;                              // 9.5: lands on 9
  right[8] = -10.0f;                            // invalid
  std::vector<float> projection(width, 99.0f);  // every element is rewritten
  ASSERT_TRUE(project_right_plane(right.data(), projection.data(), width, 1, nullptr));
  const std::vector<float> expected = {-10, -10, -10, -10, -10, 2.0f, -10, -10, -10, 2.5f};
  EXPECT_EQ(projection, expected);
}

TEST(StereoMatchScans, ToleranceIsOneHundredthOfTheWidth) {
  const struct Case {
    int width;
    float d;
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
  std::vector<float> result(8, -1.0f);
  match_scan_counts counts;
  ASSERT_TRUE(scan_left_plane(left.data(), mask.data(), projection.data(), width, 2, result.data(), width,
                              counts, nullptr));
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
  EXPECT_EQ(consistency_ratio(cancelled), 0.0f);
}

}  // namespace
}  // namespace stereo_matching
