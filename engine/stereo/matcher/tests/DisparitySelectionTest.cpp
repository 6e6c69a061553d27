/*
 * Follows a disparity plane through its stages: picking the cheapest disparity per pixel for the
 * left and right view, refining it below one pixel, median filtering, and checking the two views
 * against each other. Small tables with hand-made costs pin the rules, and random costs compare
 * the SSE4.1 and AVX2 selections with the scalar ones. The median is compared with a sort and, for
 * special values, with an exchange network bit by bit. Rejected pixels hold kInvalidDisparity,
 * which compares equal to itself, so planes can be compared with ==.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/stereo/matcher/CAlignedBuffer.h"
#include "engine/stereo/matcher/CpuFeatures.h"
#include "engine/stereo/matcher/DisparitySelection.h"
#include "engine/stereo/matcher/MatcherKernels.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Aggregated costs of one row, 16-byte aligned as the selections require.
class CostRow {
 public:
  // Uses EXPECT because ASSERT contains a return statement that a constructor cannot hold. A
  // failed allocation is thus reported but does not stop the fill.
  CostRow(int width, int count, std::uint16_t fill) : m_width(width), m_count(count) {
    EXPECT_TRUE(m_costs.Allocate(static_cast<std::size_t>(width) * count));
    std::fill(m_costs.Data(), m_costs.Data() + m_costs.Size(), fill);
  }
  // Costs are stored pixel by pixel, with m_count consecutive disparities each. A longer list than
  // m_count would run into the next pixel.
  void SetPixel(int x, const std::vector<std::uint16_t>& costs) {
    std::copy(costs.begin(), costs.end(), m_costs.Data() + static_cast<std::size_t>(x) * m_count);
  }
  std::uint16_t& At(int x, int d) { return m_costs.Data()[static_cast<std::size_t>(x) * m_count + d]; }
  const std::uint16_t* Data() const { return m_costs.Data(); }

 private:
  int m_width;
  int m_count;
  CAlignedBuffer<std::uint16_t> m_costs;
};

// A winner stands when it is clearly cheaper than the runner-up or the runner-up is its direct
// neighbour. Costs 100 and 101 are too close, as 0.95 * 101 = 95.95 lies below 100: the winner
// survives with the runner-up at disparity 5 and is rejected with it at 1. With 50 against 100, 95
// lies above 50 and the winner stands. When all costs are equal, disparity 0 is expected.
TEST(DisparitySelection, LeftWinnerAndUniquenessTable) {
  const struct Case {
    const char* name;
    int x;  // 7 and more: all 8 disparities are candidates; below: candidates 0 .. x
    std::vector<std::uint16_t> costs;
    float expected;
  } cases[] = {
      {"all equal", 9, {5, 5, 5, 5, 5, 5, 5, 5}, 0},
      {"all zero", 9, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"runner-up next to the winner", 9, {200, 200, 200, 200, 100, 101, 200, 200}, 4},
      {"runner-up away from the winner", 9, {200, 101, 200, 200, 100, 200, 200, 200}, kInvalidDisparity},
      {"clear winner", 9, {200, 100, 200, 200, 50, 200, 200, 200}, 4},
      {"two equal minima apart", 9, {90, 90, 30, 90, 90, 90, 30, 90}, kInvalidDisparity},
      {"clear winner at the last disparity", 7, {90, 90, 90, 90, 90, 90, 90, 20}, 7},
      {"column 0 has one candidate", 0, {9, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"scan: runner-up stays the first cost", 3, {3, 5, 4, 6, 0, 0, 0, 0}, 0},
      {"scan: runner-up next to the winner", 3, {50, 60, 40, 41, 0, 0, 0, 0}, 2},
      {"scan: runner-up two away", 3, {41, 60, 40, 60, 0, 0, 0, 0}, kInvalidDisparity},
  };
  for (const Case& c : cases) {
    const int width = 10;
    CostRow row(width, 8, 0);
    row.SetPixel(c.x, c.costs);
    std::vector<float> plane(width, 1234.0f);
    select_disparity_left(plane.data(), row.Data(), width, 1, 7, 0.95f);
    EXPECT_EQ(plane[c.x], c.expected) << c.name;
  }
}

TEST(DisparitySelection, RightSelectionReadsTheLeftPixelsAlongTheDiagonal) {
  const int width = 12;
  const int count = 8;
  // The fill of 300 tells the diagonal from a pixel's own costs: reading S(2, d) instead of S(2 +
  // d, d) would find 200 at d = 0 and 300 elsewhere, and so pick 0 instead of 3.
  CostRow row(width, count, 300);
  // Right pixel 2: its cost at d is S(2 + d, d); a clear winner at d = 3.
  for (int d = 0; d < count; ++d) row.At(2 + d, d) = 200;
  row.At(5, 3) = 40;
  // Right pixel 10 has only d = 0, 1 (W - 1 - x = 1): the scanning rule; d = 1 wins.
  row.At(10, 0) = 90;
  // Right pixel 10 at d = 1 uses left pixel 11. Right pixel 11 has d = 0 alone, so it must give 0
  // even though its left namesake is cheapest at d = 1.
  row.At(11, 1) = 10;
  std::vector<float> plane(width, 1234.0f);
  select_disparity_right(plane.data(), row.Data(), width, 1, count - 1, 0.95f);
  EXPECT_EQ(plane[2], 3.0f);
  EXPECT_EQ(plane[10], 1.0f);
  EXPECT_EQ(plane[11], 0.0f);
}

TEST(DisparitySelection, VectorSelectionsMatchScalar) {
  if (!cpu_supports_sse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  std::mt19937 random(17);
  // Costs run from 100 to 105, and 0.95 * 105 = 99.75 is below 100, so no runner-up is clearly
  // dearer than the winner. With 64 disparities and 37 columns, no pixel has the full set of
  // candidates.
  for (int count : {8, 24, 64}) {
    const int width = 37;
    const int height = 3;
    CAlignedBuffer<std::uint16_t> costs;
    ASSERT_TRUE(costs.Allocate(static_cast<std::size_t>(width) * height * count));
    // Few distinct values: many ties, and the uniqueness test fires often.
    for (std::size_t i = 0; i < costs.Size(); ++i)
      costs.Data()[i] = static_cast<std::uint16_t>(100 + random() % 6);
    std::vector<float> scalar(width * height);
    std::vector<float> vector(width * height);
    select_disparity_left_scalar(scalar.data(), costs.Data(), width, height, count - 1, 0.95f);
    select_disparity_left_sse41(vector.data(), costs.Data(), width, height, count - 1, 0.95f);
    EXPECT_EQ(vector, scalar) << "left, " << count;
    select_disparity_right_scalar(scalar.data(), costs.Data(), width, height, count - 1, 0.95f);
    select_disparity_right_sse41(vector.data(), costs.Data(), width, height, count - 1, 0.95f);
    EXPECT_EQ(vector, scalar) << "right, " << count;
  }
}

// Widths that leave partial tiles, counts of one to four tiles, and costs with many ties.
TEST(DisparitySelection, TransposedAvx2SelectionsMatchScalar) {
  if (!cpu_supports_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 random(29);
  for (int count : {16, 32, 64}) {
    for (int width : {9, 17, 37, 100, 131}) {
      const int height = 3;
      CAlignedBuffer<std::uint16_t> costs;
      ASSERT_TRUE(costs.Allocate(static_cast<std::size_t>(width) * height * count));
      for (std::size_t i = 0; i < costs.Size(); ++i) {
        // The value 65535 would be -1 in a signed 16-bit comparison and would win wrongly, so the
        // minimum has to be taken unsigned.
        costs.Data()[i] = static_cast<std::uint16_t>(i % 7 == 0 ? 65535 : 100 + random() % 6);
      }
      // The AVX2 planes start at 7 so that an element left unwritten differs from most expected
      // values.
      std::vector<float> left(width * height), right(width * height), left_avx(width * height, 7.0f),
          right_avx(width * height, 7.0f);
      select_disparity_left_scalar(left.data(), costs.Data(), width, height, count - 1, 0.95f);
      select_disparity_right_scalar(right.data(), costs.Data(), width, height, count - 1, 0.95f);
      CAlignedBuffer<std::uint16_t> workspace;
      // The workspace size depends on width and count but not on height, so the same space has to
      // serve all three rows.
      ASSERT_TRUE(workspace.Allocate(selection_workspace_elements(width, count)));
      select_disparities_avx2(left_avx.data(), right_avx.data(), costs.Data(), width, height, count - 1,
                              0.95f, workspace.Data());
      EXPECT_EQ(left_avx, left) << "left, " << width << " x " << count;
      EXPECT_EQ(right_avx, right) << "right, " << width << " x " << count;
    }
  }
}

// The costs around disparity 5 are 10, 4 and 7. The parabola shifts by (10 - 7) / (2 * (10 + 7 - 2
// * 4)) = 3 / 18, the equiangular fit by (10 - 7) / (2 * (10 - 4)) = 0.25. Disparity 7 is the last
// one and has no cost above it to fit with, so it keeps its value.
TEST(DisparitySelection, SubpixelRefinementTable) {
  const struct Case {
    const char* name;
    int method;
    float value;
    float expected;
  } cases[] = {
      {"parabola", 1, 5.0f, 5.0f + 3.0f / 18.0f},
      {"equiangular", 0, 5.0f, 5.25f},
      {"zero is dropped", 1, 0.0f, kInvalidDisparity},
      {"invalid stays invalid", 1, kInvalidDisparity, kInvalidDisparity},
      {"NaN is dropped", 1, kNaN, kInvalidDisparity},
      {"the last disparity keeps its whole value", 1, 7.0f, 7.0f},
      {"unknown method changes nothing", 2, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const int width = 3;
    CostRow row(width, 8, 50);
    row.At(1, 4) = 10;
    row.At(1, 5) = 4;
    row.At(1, 6) = 7;
    std::vector<float> plane = {0.0f, c.value, 6.0f};
    refine_subpixel(plane.data(), row.Data(), width, 1, 7, c.method);
    EXPECT_FLOAT_EQ(plane[1], c.expected) << c.name;
    EXPECT_EQ(plane[0], 0.0f) << c.name << ": column 0 is not refined";
    EXPECT_EQ(plane[2], 6.0f) << c.name << ": the last column is not refined";
  }
}

TEST(DisparitySelection, MedianOverTheRowMajorSequence) {
  std::mt19937 random(23);
  // The 3 x 2 and 5 x 1 planes are too small for a single filtered element, so they must come out
  // as plain copies.
  for (auto [width, height] : {std::pair{7, 5}, std::pair{13, 4}, std::pair{3, 2}, std::pair{5, 1}}) {
    const int n = width * height;
    std::vector<float> source(n);
    for (auto& v : source) v = static_cast<float>(random() % 20) - 10.0f;
    std::vector<float> destination(n, 999.0f);
    median_3x3(source.data(), destination.data(), width, height);
    for (int i = 0; i < n; ++i) {
      // The border is defined on the running index, not on columns, so windows wrap across row
      // ends: in 7 x 5, element 14 at column 0 also uses element 13, the end of the row above.
      // Elements 8 to 23 are filtered there. Windows would still fit up to 26, but 24 to 26 are
      // copied.
      if (i < width + 1 || i > n - width - 5) {
        EXPECT_EQ(destination[i], source[i]) << "copied element " << i;
        continue;
      }
      std::vector<float> window;
      for (int dy : {-width, 0, width}) {
        for (int dx : {-1, 0, 1}) window.push_back(source[i + dy + dx]);
      }
      std::nth_element(window.begin(), window.begin() + 4, window.end());
      EXPECT_EQ(destination[i], window[4]) << "element " << i << " of " << width << " x " << height;
    }
  }
  std::vector<float> constant(6 * 6, 3.5f);
  std::vector<float> filtered(constant.size());
  median_3x3(constant.data(), filtered.data(), 6, 6);
  EXPECT_EQ(filtered, constant);
}

// The median of a range of rows writes those rows as the median of the whole plane does, and
// reads no source rows but the range and the two rows beyond each end.
TEST(DisparitySelection, MedianOfSomeRowsEqualsThoseRowsOfTheWholeMedian) {
  std::mt19937 random(29);
  for (auto [width, height] : {std::pair{7, 9}, std::pair{4, 6}, std::pair{3, 2}, std::pair{5, 1}}) {
    const int n = width * height;
    std::vector<float> source(n);
    for (auto& v : source) v = static_cast<float>(random() % 20) - 10.0f;
    std::vector<float> whole(n);
    median_3x3(source.data(), whole.data(), width, height);
    for (int first = 0; first < height; ++first) {
      for (int end = first + 1; end <= height; ++end) {
        std::vector<float> unread = source;
        for (int i = 0; i < n; ++i) {
          const int row = i / width;
          // Two rows are needed because windows wrap. Column 0 of row first reaches back to the
          // last element of row first - 2, and the last column of row end - 1 reaches on to the
          // first element of row end + 1. Rows farther away get other values, so reading them
          // would tend to change the result.
          if (row < first - 2 || row > end + 1) unread[i] = static_cast<float>(random() % 20) - 10.0f;
        }
        std::vector<float> destination(n, 999.0f);
        median_3x3_rows(unread.data(), destination.data(), width, height, first, end);
        for (int i = 0; i < n; ++i) {
          const int row = i / width;
          const float expected = row >= first && row < end ? whole[i] : 999.0f;
          ASSERT_EQ(destination[i], expected)
              << "element " << i << " of " << width << " x " << height << ", rows " << first << ".." << end;
        }
      }
    }
  }
}

// The median's exchange network written with comparisons, the reference for planes holding
// NaN, infinities and zeros of both signs (where minimum and maximum could pick either operand).
float ReferenceMedian9(float p[9]) {
  // Swaps just when p[b] < p[a]. Comparisons with NaN are false and 0.0 equals -0.0, so such pairs
  // stay in place, and the outcome depends on the operand order.
  const auto sort2 = [p](int a, int b) {
    const float low = p[b] < p[a] ? p[b] : p[a];
    const float high = p[b] < p[a] ? p[a] : p[b];
    p[a] = low;
    p[b] = high;
  };
  sort2(1, 2), sort2(4, 5), sort2(7, 8), sort2(0, 1), sort2(3, 4), sort2(6, 7), sort2(1, 2);
  sort2(4, 5), sort2(7, 8), sort2(0, 3), sort2(5, 8), sort2(4, 7), sort2(3, 6), sort2(1, 4);
  // The argument order matters: sort2(4, 2) puts the smaller value into p[4] and the larger into
  // p[2]. After the last exchange p[4] holds the median.
  sort2(2, 5), sort2(4, 7), sort2(4, 2), sort2(6, 4), sort2(4, 2);
  return p[4];
}

TEST(DisparitySelection, MedianKeepsTheBitsOfItsExchangeNetwork) {
  std::mt19937 random(31);
  const float specials[] = {kNaN,
                            -kNaN,
                            0.0f,
                            -0.0f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            kInvalidDisparity,
                            3.5f};
  const int width = 23;
  const int height = 9;
  const int n = width * height;
  std::vector<float> source(n);
  for (auto& v : source) v = specials[random() % 8];
  std::vector<float> destination(n);
  median_3x3(source.data(), destination.data(), width, height);
  for (int i = width + 1; i <= n - width - 5; ++i) {
    float window[9];
    int k = 0;
    for (int dy : {-width, 0, width}) {
      for (int dx : {-1, 0, 1}) window[k++] = source[i + dy + dx];
    }
    const float expected = ReferenceMedian9(window);
    // Compares bytes because NaN is unequal to itself, while 0.0 and -0.0 are equal though their
    // bits differ.
    ASSERT_EQ(std::memcmp(&destination[i], &expected, sizeof(float)), 0) << "element " << i;
  }
}

// The partner of left column x is right column x - d, so x = 5 with disparity 2 is checked against
// right[3]. The difference loses its fraction before the comparison with the tolerance 1: |2 -
// 3.5| = 1.5 becomes 1 and passes, while 2 fails.
TEST(DisparitySelection, LeftRightCheckTable) {
  const struct Case {
    const char* name;
    int x;
    float left;
    float right_at_partner;
    bool kept;
  } cases[] = {
      {"agreeing partner", 5, 2.0f, 2.0f, true}, {"difference truncated to 1", 5, 2.0f, 3.5f, true},
      {"difference 2", 5, 2.0f, 4.0f, false},    {"partner invalid", 5, 2.0f, kInvalidDisparity, false},
      {"partner NaN", 5, 2.0f, kNaN, false},     {"disparity beyond the column", 3, 4.0f, 4.0f, false},
      {"negative", 5, -1.0f, -1.0f, false},      {"NaN", 5, kNaN, 0.0f, false},
  };
  for (const Case& c : cases) {
    std::vector<float> left(8, 0.0f);
    std::vector<float> right(8, 0.0f);
    left[c.x] = c.left;
    // Places the partner just when its column exists. NaN fails both comparisons, and disparity 4
    // at column 3 would index column -1.
    if (c.left >= 0.0f && c.left <= c.x) right[static_cast<int>(c.x - c.left)] = c.right_at_partner;
    check_left_right(left.data(), right.data(), 8, 1, 1);
    if (c.kept) {
      EXPECT_EQ(left[c.x], c.left) << c.name;
    } else {
      EXPECT_EQ(left[c.x], kInvalidDisparity) << c.name;
    }
  }
}

TEST(DisparitySelection, RightLeftCheckTable) {
  const int width = 8;
  // For the right view the partner lies the other way, at x + d: right[2] = 3 is checked against
  // left[5], and right[7] = 5 would need column 12.
  std::vector<float> right = {0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 2.0f, 5.0f};
  std::vector<float> left = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f};
  check_right_left(right.data(), left.data(), width, 1, 1);
  EXPECT_EQ(right[2], 3.0f);               // partner at 5 agrees
  EXPECT_EQ(right[6], kInvalidDisparity);  // partner column 8 = width lies outside the row
  EXPECT_EQ(right[7], kInvalidDisparity);  // likewise
  EXPECT_EQ(right[0], 0.0f);               // disparity 0 against itself (left[0] = 0)
  EXPECT_EQ(right[1], 0.0f);
}

}  // namespace
}  // namespace stereo_matching
