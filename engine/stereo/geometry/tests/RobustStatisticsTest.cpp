// Order statistics of the robust homography estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "engine/stereo/geometry/RobustStatistics.h"

namespace {

struct MedianCase {
  const char* name;
  std::vector<double> values;
  double expected;
};

// 1..n in a scrambled order, so that the selection cannot rely on sorted input.
std::vector<double> Scrambled(int n) {
  // Holds each of 1..n exactly once provided n is not a multiple of 37; 100, 101 and 102 all
  // qualify. For n = 100 the sequence starts 1, 38, 75, 12.
  std::vector<double> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = static_cast<double>((i * 37) % n + 1);
  return values;
}

TEST(MedianOf, FollowsTheCountRules) {
  // An empty input gives 0.0. The last three cases pin where averaging stops: 100 values give (50
  // + 51) / 2 = 50.5, but 102 give the lower middle value 51, not 51.5.
  const std::vector<MedianCase> cases = {
      {"none", {}, 0.0},
      {"one", {4.5}, 4.5},
      {"five: the third smallest", {9.0, 1.0, 7.0, 3.0, 5.0}, 5.0},
      {"four: mean of second and third", {8.0, 2.0, 4.0, 1.0}, 3.0},
      {"duplicates", {2.0, 2.0, 1.0, 2.0, 3.0, 2.0}, 2.0},
      {"negative values", {-1.0, -5.0, -3.0}, -3.0},
      {"100: mean of 50th and 51st", Scrambled(100), 50.5},
      {"101: the 51st", Scrambled(101), 51.0},
      {"102: only the 51st", Scrambled(102), 51.0},
  };
  for (const MedianCase& c : cases) EXPECT_DOUBLE_EQ(MedianOf(c.values), c.expected) << c.name;
}

TEST(SelectKthSmallest, MatchesSortedOrderForEveryRank) {
  std::vector<double> values = {3.5, -2.0, 7.0, 3.5, 0.0, 11.0, -2.0, 5.25, 1.0};
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  // Ranks count from 1, hence sorted[k - 1]. Equal values take up separate ranks: -2.0 is both
  // first and second, 3.5 both fifth and sixth.
  for (std::size_t k = 1; k <= values.size(); ++k)
    EXPECT_EQ(SelectKthSmallest(k, values), sorted[k - 1]) << k;
  EXPECT_EQ(values[0], 3.5) << "the input is not changed";
}

TEST(SelectKthSmallest, RankOutsideTheValuesIsNaN) {
  const std::vector<double> values = {1.0, 2.0};
  // Rank 0 lies just below the valid range 1..2 and rank 3 just above it.
  EXPECT_TRUE(std::isnan(SelectKthSmallest(0, values)));
  EXPECT_TRUE(std::isnan(SelectKthSmallest(3, values)));
  EXPECT_TRUE(std::isnan(SelectKthSmallest(1, {})));
}

}  // namespace
