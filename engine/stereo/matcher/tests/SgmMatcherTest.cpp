/*
 * Checks the SGM matcher at three levels: how an image is cut into strips, what a strip's matcher
 * computes, and how the census pass behaves as a whole. ShiftedTexture makes an image pair and
 * CensusCostVolume turns it into costs for the strip tests, while the pass tests hand the images
 * over directly. The expected planes are not stored: they come from a second route, such as
 * standalone matchers, separately run steps or the scalar kernels, and must agree bit for bit. The
 * strip and matcher functions take the largest disparity, count - 1, whereas the cost volume and
 * the pass take the count itself.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/stereo/matcher/CensusSgmPass.h"
#include "engine/stereo/matcher/CensusTransform.h"
#include "engine/stereo/matcher/DisparitySelection.h"
#include "engine/stereo/matcher/MatchingCost.h"
#include "engine/stereo/matcher/PathAggregation.h"
#include "engine/stereo/matcher/SgmMatcher.h"

namespace stereo_matching {
namespace {

// The expected core rows run from index * height / strips, in integer division, to the row before
// the next strip's start, so they tile the image without gaps. The extended rows add 16 on each
// side, clipped to the image. For 100 rows in 3 strips, strip 1 starts at 100 / 3 = 33, ends at
// 200 / 3 - 1 = 65 and extends from 33 - 16 = 17 to 65 + 16 = 81. With 10 rows the overlap exceeds
// the image, so each extended range is 0..9.
TEST(SgmStrips, StripRowsTable) {
  const struct Case {
    int height;
    int strips;
    int index;
    // Core first and last row, then extended top and bottom row, all inclusive and in image
    // coordinates.
    sgm_strip_rows rows;
  } cases[] = {
      {100, 3, 0, {0, 32, 0, 48}}, {100, 3, 1, {33, 65, 17, 81}}, {100, 3, 2, {66, 99, 50, 99}},
      {10, 3, 0, {0, 2, 0, 9}},    {10, 3, 2, {6, 9, 0, 9}},      {50, 1, 0, {0, 49, 0, 49}},
  };
  for (const Case& c : cases) {
    const sgm_strip_rows rows = strip_rows(c.height, c.strips, 16, c.index);
    EXPECT_EQ(rows.first, c.rows.first) << c.height << "/" << c.strips << " #" << c.index;
    EXPECT_EQ(rows.last, c.rows.last) << c.height << "/" << c.strips << " #" << c.index;
    EXPECT_EQ(rows.top, c.rows.top) << c.height << "/" << c.strips << " #" << c.index;
    EXPECT_EQ(rows.bottom, c.rows.bottom) << c.height << "/" << c.strips << " #" << c.index;
  }
}

// Each strip's matcher covers the strip's extended rows and delivers its core rows only.
TEST(SgmStrips, CreationGivesEachMatcherItsRowsAndRefusesBadArguments) {
  sgm_strips strips;
  ASSERT_TRUE(create_sgm_strips(strips, 20, 40, 15, 1, 16, sgm_params()));
  EXPECT_EQ(strips.matchers.size(), 1u);
  EXPECT_EQ(strips.matchers[0]->height, 40u);
  EXPECT_EQ(output_rows(*strips.matchers[0]).first, 0);
  EXPECT_EQ(output_rows(*strips.matchers[0]).last, 39);
  // The same object is created anew several times, so each call has to replace the matchers of the
  // one before.
  ASSERT_TRUE(create_sgm_strips(strips, 20, 5, 15, 8, 16, sgm_params()));
  EXPECT_EQ(strips.matchers.size(), 5u) << "no more strips than rows";
  // Strip 4 holds image row 4 alone, but its extended range is clipped to start at row 0, so its
  // matcher-relative output row is also 4.
  EXPECT_EQ(strips.matchers[4]->first_image_row, 0);
  EXPECT_EQ(output_rows(*strips.matchers[4]).first, 4);
  EXPECT_EQ(output_rows(*strips.matchers[4]).last, 4);
  ASSERT_TRUE(create_sgm_strips(strips, 20, 100, 15, 3, 16, sgm_params()));
  // Output and band rows count from the matcher's own first row, not the image's. Strip 1 covers
  // image rows 17..81, hence height 65, and its core 33..65 becomes 33 - 17 = 16 to 65 - 17 = 48.
  // The selection band is the output rows widened by two on each side and clipped to the matcher:
  // 14..50 here, but 0..34 for the first strip and 14..49 for the last.
  const struct {
    unsigned height;
    int first_image_row;
    int output_first;
    int output_last;
    int band_first;
    int band_last;
  } expected[] = {{49, 0, 0, 32, 0, 34}, {65, 17, 16, 48, 14, 50}, {50, 50, 16, 49, 14, 49}};
  for (int i = 0; i < 3; ++i) {
    const sgm_matcher& matcher = *strips.matchers[i];
    EXPECT_EQ(matcher.height, expected[i].height) << i;
    EXPECT_EQ(matcher.first_image_row, expected[i].first_image_row) << i;
    EXPECT_EQ(output_rows(matcher).first, expected[i].output_first) << i;
    EXPECT_EQ(output_rows(matcher).last, expected[i].output_last) << i;
    EXPECT_EQ(selection_rows(matcher).first, expected[i].band_first) << i;
    EXPECT_EQ(selection_rows(matcher).last, expected[i].band_last) << i;
  }
  // A refused creation must also drop the three matchers left from the previous success, so that a
  // caller cannot go on with stale strips.
  sgm_params bad_mode;
  bad_mode.path_mode = 5;
  EXPECT_FALSE(create_sgm_strips(strips, 20, 40, 15, 2, 16, bad_mode));
  EXPECT_TRUE(strips.matchers.empty());
  // The number of disparities is the maximum plus one. 11 gives 12, which is not a multiple of 8;
  // 264 and 271 give 265 and 272, which exceed the accepted 264 of the last check below.
  for (int max_disparity : {-1, 0, 11, 264, 271}) {
    sgm_matcher matcher;
    EXPECT_FALSE(init_sgm_matcher(matcher, 20, 20, max_disparity, sgm_params())) << max_disparity;
  }
  sgm_matcher matcher;
  EXPECT_TRUE(init_sgm_matcher(matcher, 20, 20, 263, sgm_params()));
}

// Memory that cannot be had is a failure result, not an exception or a crash.
TEST(SgmStrips, AllocationFailureIsAResult) {
  CAlignedBuffer<std::uint16_t> buffer;
  // A quarter of the size_t range in 2-byte elements is about 2^63 bytes: the byte count still
  // fits in size_t, so the request fails for its size and not through a wrapped product.
  EXPECT_FALSE(buffer.Allocate(static_cast<std::size_t>(-1) / 4));
  EXPECT_TRUE(buffer.Empty());
  sgm_matcher matcher;  // about 580 TB of aggregated costs
  EXPECT_FALSE(init_sgm_matcher(matcher, 1 << 20, 1 << 20, 263, sgm_params()));
  sgm_strips strips;
  EXPECT_FALSE(create_sgm_strips(strips, 1 << 20, 1 << 20, 263, 4, 16, sgm_params()));
  EXPECT_TRUE(strips.matchers.empty());
}

// Both images are stored row by row without padding, so pixel (x, y) is at y * width + x.
struct Pair {
  int width;
  int height;
  std::vector<std::uint8_t> left;
  std::vector<std::uint8_t> right;
};

// A random texture seen with the given disparity: left pixel x shows texture column x + d, right
// pixel x column x + 2 d, so each texture row spans width + 2 d columns.
Pair ShiftedTexture(int width, int height, int disparity, unsigned seed) {
  // The fixed seed and the standard's fully specified mt19937 make the texture the same on each
  // run and platform.
  std::mt19937 random(seed);
  Pair pair{width, height, std::vector<std::uint8_t>(width * height),
            std::vector<std::uint8_t>(width * height)};
  const int textureWidth = width + 2 * disparity;
  std::vector<std::uint8_t> texture(static_cast<std::size_t>(textureWidth) * height);
  for (auto& v : texture) v = static_cast<std::uint8_t>(random());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Left pixel x and right pixel x - d both show texture column x + d. With width 40 and d =
      // 5, left pixel 10 and right pixel 5 both show column 15, and right pixel 39 reads column
      // 49, the last of the 50.
      pair.left[y * width + x] = texture[y * textureWidth + x + disparity];
      pair.right[y * width + x] = texture[y * textureWidth + x + 2 * disparity];
    }
  }
  return pair;
}

// The pair's census cost volume, `count` disparities a pixel.
void CensusCostVolume(const Pair& pair, int count, CAlignedBuffer<std::uint16_t>& cost) {
  // The allocation is asserted here, which is why the function returns void. A fatal failure
  // leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
  // well.
  const std::size_t n = pair.left.size();
  std::vector<std::uint64_t> left_census(n), right_census(n);
  census_transform(pair.left.data(), left_census.data(), pair.width, pair.height);
  census_transform(pair.right.data(), right_census.data(), pair.width, pair.height);
  ASSERT_TRUE(cost.Allocate(n * count));
  // Height comes before width here, the reverse of census_transform. The final 1 is the thread
  // count.
  compute_cost_volume(left_census.data(), right_census.data(), pair.height, pair.width, count, cost.Data(),
                      1);
}

// Each output row of the strip loop comes from the strip whose core holds it, computed by that
// strip's own matcher over its extended rows.
TEST(SgmStrips, StripLoopCopiesTheCoreRowsOfEachStripsMatcher) {
  const Pair pair = ShiftedTexture(40, 50, 5, 3);
  const int count = 16;
  const std::size_t n = pair.left.size();
  CAlignedBuffer<std::uint16_t> cost;
  ASSERT_NO_FATAL_FAILURE(CensusCostVolume(pair, count, cost));
  sgm_strips strips;
  // The cores of 50 rows in 3 strips are 0..15, 16..32 and 33..49, and the extended ranges 0..31,
  // 0..48 and 17..49.
  ASSERT_TRUE(create_sgm_strips(strips, pair.width, pair.height, count - 1, 3, 16, sgm_params()));
  std::vector<float> left(n), right(n);
  run_sgm_strips_8u(strips, pair.left.data(), left.data(), right.data(), cost.Data(), 2);
  for (int i = 0; i < 3; ++i) {
    const sgm_strip_rows rows = strip_rows(pair.height, 3, 16, i);
    sgm_matcher matcher;
    ASSERT_TRUE(init_sgm_matcher(matcher, pair.width, rows.bottom - rows.top + 1, count - 1, sgm_params()));
    // A matcher initialised on its own does not know where it sits in the image. These two fields
    // give it the same position as the strip's matcher, and must be set before it runs.
    matcher.first_image_row = rows.top;
    matcher.image_height = pair.height;
    std::vector<float> strip_left(static_cast<std::size_t>(pair.width) * matcher.height);
    std::vector<float> strip_right(strip_left.size());
    // The volume holds `count` costs per pixel in row order, so skipping to the strip's top row
    // means rows.top * width * count entries, but only rows.top * width in the image.
    sgm_select_8u(matcher, cost.Data() + static_cast<std::size_t>(rows.top) * pair.width * count,
                  pair.left.data() + rows.top * pair.width, strip_left.data(), strip_right.data());
    for (int y = rows.first; y <= rows.last; ++y) {
      for (int x = 0; x < pair.width; ++x) {
        // The strip planes start at rows.top: image row 33 of the last strip is row 33 - 17 = 16
        // there.
        const std::size_t strip_index = static_cast<std::size_t>(y - rows.top) * pair.width + x;
        // Comparing bytes lets a NaN match the same NaN, which == would reject, and also tells 0.0
        // from -0.0.
        ASSERT_EQ(std::memcmp(&left[y * pair.width + x], &strip_left[strip_index], sizeof(float)), 0)
            << x << "," << y;
        ASSERT_EQ(std::memcmp(&right[y * pair.width + x], &strip_right[strip_index], sizeof(float)), 0)
            << x << "," << y;
      }
    }
  }
}

// A matcher's output rows equal the same rows of the steps run one after the other over all its
// rows: aggregation, both selections, refinement, the median of both planes and both checks,
// whichever way the last sweep hands its rows over.
TEST(SgmStrips, OutputRowsEqualTheStepsRunOverTheWholeMatcher) {
  const Pair pair = ShiftedTexture(48, 30, 4, 7);
  const int count = 16;
  const std::size_t n = pair.left.size();
  CAlignedBuffer<std::uint16_t> cost;
  ASSERT_NO_FATAL_FAILURE(CensusCostVolume(pair, count, cost));
  for (int passes : {1, 2}) {
    sgm_params params;
    params.pass_count = static_cast<std::uint16_t>(passes);
    sgm_matcher whole;
    ASSERT_TRUE(init_sgm_matcher(whole, pair.width, pair.height, count - 1, params));
    // Selection and refinement below read the aggregated costs, so this has to come first.
    aggregate_paths_8u_8(whole, cost.Data(), pair.left.data(), whole.aggregated.Data());
    std::vector<float> left_raw(n), right_raw(n), left(n), right(n);
    select_disparity_left(left_raw.data(), whole.aggregated.Data(), pair.width, pair.height, count - 1,
                          params.uniqueness_ratio);
    select_disparity_right(right_raw.data(), whole.aggregated.Data(), pair.width, pair.height, count - 1,
                           params.uniqueness_ratio);
    // Only the left plane is refined, and that happens before the median, so the filter works on
    // subpixel values.
    refine_subpixel(left_raw.data(), whole.aggregated.Data(), pair.width, pair.height, count - 1,
                    params.subpixel_method);
    median_3x3(left_raw.data(), left.data(), pair.width, pair.height);
    median_3x3(right_raw.data(), right.data(), pair.width, pair.height);
    // The second check receives the left plane as the first one leaves it, so the order of these
    // two calls is part of the expected result.
    check_left_right(left.data(), right.data(), pair.width, pair.height, params.check_tolerance);
    check_right_left(right.data(), left.data(), pair.width, pair.height, params.check_tolerance);
    // The bands cover the whole matcher, its top edge, its interior, its bottom edge and a single
    // row next to the top.
    for (const sgm_row_band output : {sgm_row_band{0, 29}, sgm_row_band{0, 3}, sgm_row_band{11, 17},
                                      sgm_row_band{27, 29}, sgm_row_band{1, 1}}) {
      sgm_matcher matcher;
      ASSERT_TRUE(init_sgm_matcher_for_rows(matcher, pair.width, pair.height, count - 1, params, output));
      // 1234 lies far above the largest disparity of 15, so a pixel still holding it was not
      // written. Rows outside the band must keep it.
      std::vector<float> band_left(n, 1234.0f), band_right(n, 1234.0f);
      sgm_select_8u(matcher, cost.Data(), pair.left.data(), band_left.data(), band_right.data());
      for (int y = 0; y < pair.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * pair.width;
        const bool wanted = y >= output.first && y <= output.last;
        for (int x = 0; x < pair.width; ++x) {
          const float expected_left = wanted ? left[row + x] : 1234.0f;
          const float expected_right = wanted ? right[row + x] : 1234.0f;
          ASSERT_EQ(std::memcmp(&band_left[row + x], &expected_left, sizeof(float)), 0)
              << "passes " << passes << ", rows " << output.first << ".." << output.last << ", " << x << ","
              << y;
          ASSERT_EQ(std::memcmp(&band_right[row + x], &expected_right, sizeof(float)), 0)
              << "passes " << passes << ", rows " << output.first << ".." << output.last << ", " << x << ","
              << y;
        }
      }
    }
  }
}

template <typename Pixel, typename PassFunction>
void ExpectScalarAndVectorPassesAgree(PassFunction pass, int offset) {
  // A width of 45 is not a multiple of 8 or 16, so whole vectors of those lengths do not fill a
  // row.
  const Pair pair = ShiftedTexture(45, 31, 6, 5);
  std::vector<Pixel> left(pair.left.begin(), pair.left.end());
  std::vector<Pixel> right(pair.right.begin(), pair.right.end());
  // Applying the same mapping to both images keeps their matches. The 16-bit values become
  // 1000..1765 unsigned and -400..365 signed, so the latter cross zero; 8-bit values wrap modulo
  // 256, where multiplying by the odd 3 still keeps distinct values distinct.
  for (auto& v : left) v = static_cast<Pixel>(v * 3 + offset);
  for (auto& v : right) v = static_cast<Pixel>(v * 3 + offset);
  const std::size_t n = left.size();
  for (int count : {24, 32}) {  // 32 engages the AVX2 twins
    std::vector<float> scalar_left(n), scalar_right(n), vector_left(n), vector_right(n);
    // Both runs use 2 threads and 3 strips, leaving the kernel set as the only difference. If
    // best_kernel_isa() returns scalar, the two runs are the same and agree trivially.
    ASSERT_TRUE(pass(left.data(), right.data(), scalar_left.data(), scalar_right.data(), pair.width,
                     pair.height, 2, 3, count, kernel_isa::scalar, nullptr));
    ASSERT_TRUE(pass(left.data(), right.data(), vector_left.data(), vector_right.data(), pair.width,
                     pair.height, 2, 3, count, best_kernel_isa(), nullptr));
    EXPECT_EQ(std::memcmp(scalar_left.data(), vector_left.data(), n * sizeof(float)), 0) << count;
    EXPECT_EQ(std::memcmp(scalar_right.data(), vector_right.data(), n * sizeof(float)), 0) << count;
  }
}

TEST(CensusSgmPass, ScalarAndVectorPassesGiveTheSamePlanes) {
  ExpectScalarAndVectorPassesAgree<std::uint8_t>(census_sgm_pass_8u, 0);
  ExpectScalarAndVectorPassesAgree<std::uint16_t>(census_sgm_pass_16u, 1000);
  ExpectScalarAndVectorPassesAgree<std::int16_t>(census_sgm_pass_16s, -400);
}

// The pass's teams take their size from num_threads clauses: the calling thread's default for
// its later parallel regions stays what it was.
TEST(CensusSgmPass, LeavesTheCallersThreadCountAlone) {
  const int before = omp_get_max_threads();
  const Pair pair = ShiftedTexture(40, 30, 3, 2);
  std::vector<float> left(pair.left.size()), right(pair.left.size());
  // Several team sizes are tried because a leaked setting goes unnoticed when it equals the
  // default: with a default of 3, only 2 and 4 would show it.
  for (int threads : {2, 3, 4}) {
    ASSERT_TRUE(census_sgm_pass_8u(pair.left.data(), pair.right.data(), left.data(), right.data(), pair.width,
                                   pair.height, threads, threads, 16));
    EXPECT_EQ(omp_get_max_threads(), before) << threads;
    // The cost values do not matter here, so blank census planes serve as both inputs; only the
    // thread setting is checked afterwards.
    std::vector<std::uint64_t> census(pair.left.size(), 0);
    std::vector<std::uint16_t> cost(census.size() * 16);
    compute_cost_volume(census.data(), census.data(), pair.height, pair.width, 16, cost.data(), threads);
    EXPECT_EQ(omp_get_max_threads(), before) << "cost volume, " << threads;
  }
}

// A raised cancel flag stops every strip before its first row, on one thread and on a team:
// the pass reports it and writes no row of either plane. With the flag clear it completes.
TEST(CensusSgmPass, RaisedCancelFlagStopsEveryStripBeforeItsFirstRow) {
  const Pair pair = ShiftedTexture(40, 30, 3, 2);
  const std::size_t n = pair.left.size();
  // One strip on one thread, several strips in turn on one thread, and more strips than threads.
  const struct Case {
    int threads;
    int strips;
  } cases[] = {{1, 1}, {1, 3}, {2, 4}};
  for (const Case& c : cases) {
    std::vector<float> left(n, 1234.0f), right(n, 1234.0f);
    int cancel = 1;
    EXPECT_FALSE(census_sgm_pass_8u(pair.left.data(), pair.right.data(), left.data(), right.data(),
                                    pair.width, pair.height, c.threads, c.strips, 16, best_kernel_isa(),
                                    &cancel))
        << c.strips << " strips";
    // A count equal to n means that no pixel of the plane lost its initial value.
    EXPECT_EQ(std::count(left.begin(), left.end(), 1234.0f), static_cast<long>(n)) << c.strips << " strips";
    EXPECT_EQ(std::count(right.begin(), right.end(), 1234.0f), static_cast<long>(n)) << c.strips << " strips";
    // The pass reads the flag through the pointer, so clearing the variable is enough for the next
    // call to run to the end.
    cancel = 0;
    EXPECT_TRUE(census_sgm_pass_8u(pair.left.data(), pair.right.data(), left.data(), right.data(), pair.width,
                                   pair.height, c.threads, c.strips, 16, best_kernel_isa(), &cancel))
        << c.strips << " strips";
  }
}

// The refused sizes sit just beyond the limits: 8 columns and 2 rows fail where 9 by 3 is accepted
// at the end, and 272 disparities exceed the maximum of 264. A count must also be a positive
// multiple of 8, which rules out 0 and 12.
TEST(CensusSgmPass, RefusesWhatItCannotMatch) {
  const Pair pair = ShiftedTexture(20, 10, 2, 1);
  std::vector<float> left(200), right(200);
  const struct Case {
    const char* name;
    int width;
    int height;
    int count;
  } cases[] = {{"8 columns", 8, 10, 16},
               {"2 rows", 20, 2, 16},
               {"count 12", 20, 10, 12},
               {"count 0", 20, 10, 0},
               {"count 272", 20, 10, 272}};
  for (const Case& c : cases) {
    EXPECT_FALSE(census_sgm_pass_8u(pair.left.data(), pair.right.data(), left.data(), right.data(), c.width,
                                    c.height, 1, 1, c.count))
        << c.name;
  }
  // Sizes and count are valid here, so the null left image alone has to cause the refusal.
  EXPECT_FALSE(census_sgm_pass_8u(nullptr, pair.right.data(), left.data(), right.data(), 20, 10, 1, 1, 16));
  // The smallest accepted call: 9 by 3 pixels with 8 disparities. It takes no row stride, so the
  // first 27 bytes of each 20-column image are read as three packed rows of 9.
  EXPECT_TRUE(
      census_sgm_pass_8u(pair.left.data(), pair.right.data(), left.data(), right.data(), 9, 3, 1, 1, 8));
}

}  // namespace
}  // namespace stereo_matching
