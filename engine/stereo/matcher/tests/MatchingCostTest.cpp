/*
 * Checks the matching cost stage on 44-bit census words, from hand-worked distances up to whole
 * volumes. The scalar row kernel is the yardstick: the volume's inner rows and the SSE4.1 and AVX2
 * kernels must reproduce its output exactly. Random words come from fixed seeds, so a failure
 * repeats. Output buffers that are compared start from different fill values, so an element left
 * unwritten shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/stereo/matcher/CpuFeatures.h"
#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/MatchingCost.h"

namespace stereo_matching {
namespace {

std::vector<std::uint64_t> RandomCensus(std::mt19937_64& random, std::size_t n) {
  std::vector<std::uint64_t> census(n);
  // The mask keeps bits 0 to 43, so a distance between two words is at most 44.
  for (auto& word : census) word = random() & ((std::uint64_t{1} << 44) - 1);
  return census;
}

// Disparity varies fastest, then x, then y: with width 8 and count 16, pixel (5, 0) at d = 2 is
// element 5 * 16 + 2 = 82.
std::size_t Index(int x, int y, int d, int width, int count) {
  return (static_cast<std::size_t>(y) * width + x) * count + d;
}

TEST(MatchingCost, HammingDistanceToTheRightWordDColumnsLeftAndMarkerBeyondTheColumn) {
  const int width = 8;
  const int count = 16;
  std::vector<std::uint64_t> left(width, 0);
  std::vector<std::uint64_t> right(width, 0);
  left[5] = 0b1011;         // three bits
  right[5] = 0b0001;        // d = 0: distance 2
  right[3] = 0b1111;        // d = 2: distance 1
  right[0] = (1ull << 43);  // d = 5: distance 4
  std::vector<std::uint16_t> cost(width * count, 0);
  compute_cost_rows(left.data(), right.data(), width, count, cost.data(), 0, 1);
  EXPECT_EQ(cost[Index(5, 0, 0, width, count)], 2);
  EXPECT_EQ(cost[Index(5, 0, 2, width, count)], 1);
  // Column 4 on the right is still zero, so all three set bits of left[5] differ.
  EXPECT_EQ(cost[Index(5, 0, 1, width, count)], 3);
  EXPECT_EQ(cost[Index(5, 0, 5, width, count)], 4);
  // From d = 6 on, the right column 5 - d would be negative.
  for (int d = 6; d < count; ++d) EXPECT_EQ(cost[Index(5, 0, d, width, count)], kNoMatchMarker) << d;
  EXPECT_EQ(cost[Index(0, 0, 0, width, count)], 1);
  EXPECT_EQ(cost[Index(0, 0, 1, width, count)], kNoMatchMarker);
}

TEST(MatchingCost, VolumeMarksTheThreeBorderRowsAndDoesNotDependOnTheThreadCount) {
  struct Case {
    int width;
    int height;
  };
  // Height 17 keeps rows 3 to 13 and height 7 just row 3; at heights 6 and 3 every row is border.
  // All widths are below the 24 disparities, so each row also holds markers for columns left of
  // the image.
  const Case cases[] = {{21, 17}, {12, 7}, {12, 6}, {9, 3}};
  std::mt19937_64 random(5);
  const int count = 24;
  for (const Case& c : cases) {
    const auto left = RandomCensus(random, static_cast<std::size_t>(c.width) * c.height);
    const auto right = RandomCensus(random, static_cast<std::size_t>(c.width) * c.height);
    std::vector<std::uint16_t> reference(left.size() * count, 1);
    compute_cost_volume(left.data(), right.data(), c.height, c.width, count, reference.data(), 1);
    std::vector<std::uint16_t> distances(reference.size());
    compute_cost_rows_scalar(left.data(), right.data(), c.width, count, distances.data(), 0, c.height);
    for (int y = 0; y < c.height; ++y) {
      const bool border = y < 3 || y >= c.height - 3;
      // One past the row's last element; for the last row this equals the volume's size.
      for (std::size_t i = Index(0, y, 0, c.width, count); i < Index(0, y + 1, 0, c.width, count); ++i) {
        ASSERT_EQ(reference[i], border ? kNoMatchMarker : distances[i])
            << c.width << " x " << c.height << " row " << y;
      }
    }
    for (int threads : {2, 3, 4, 8}) {
      std::vector<std::uint16_t> cost(reference.size(), 7);
      compute_cost_volume(left.data(), right.data(), c.height, c.width, count, cost.data(), threads);
      EXPECT_EQ(cost, reference) << threads << " threads";
    }
  }
}

TEST(MatchingCost, VectorKernelsMatchScalar) {
  // The skip leaves the test, so the AVX2 comparison below also depends on SSE4.1 support.
  if (!cpu_supports_sse41()) GTEST_SKIP() << "no SSE4.1/POPCNT on this processor";
  std::mt19937_64 random(9);
  for (int count : {8, 24, 40, 64}) {
    // 83 is no multiple of 4 or 8, and it exceeds the largest count, so rows have both pixels with
    // markers and pixels with a full set of distances.
    const int width = 83;
    const int height = 5;
    const auto left = RandomCensus(random, static_cast<std::size_t>(width) * height);
    const auto right = RandomCensus(random, static_cast<std::size_t>(width) * height);
    std::vector<std::uint16_t> scalar(left.size() * count, 1);
    std::vector<std::uint16_t> vector(left.size() * count, 2);
    compute_cost_rows_scalar(left.data(), right.data(), width, count, scalar.data(), 0, height);
    compute_cost_rows_sse41(left.data(), right.data(), width, count, vector.data(), 0, height);
    EXPECT_EQ(vector, scalar) << "SSE4.1, " << count;
    if (cpu_supports_avx2()) {
      std::vector<std::uint16_t> wide(left.size() * count, 3);
      compute_cost_rows_avx2(left.data(), right.data(), width, count, wide.data(), 0, height);
      EXPECT_EQ(wide, scalar) << "AVX2, " << count;
    }
  }
}

}  // namespace
}  // namespace stereo_matching
