// AVX2 twin of the matching-cost kernels (the arithmetic is in PixelCostsAvx2.h). Headers other
// than that one come before the target pragma so that their inline functions stay baseline
// x86-64.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/MatchingCost.h"

#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#include <immintrin.h>

#include "engine/stereo/matcher/PixelCostsAvx2.h"

namespace stereo_matching {

void pixel_costs_avx2(std::uint64_t left_word, const std::uint64_t* right_row, int x, int count,
                      std::uint16_t* costs) {
  avx2::PixelCosts(left_word, right_row, x, count, costs);
}

void compute_cost_rows_avx2(const std::uint64_t* left_census, const std::uint64_t* right_census, int width,
                            int disparity_count, std::uint16_t* cost, int first_row, int end_row) {
  for (int y = first_row; y < end_row; ++y) {
    const std::uint64_t* left = left_census + static_cast<std::size_t>(y) * width;
    const std::uint64_t* right = right_census + static_cast<std::size_t>(y) * width;
    std::uint16_t* row_cost = cost + static_cast<std::size_t>(y) * width * disparity_count;
    for (int x = 0; x < width; ++x) {
      pixel_costs_avx2(left[x], right, x, disparity_count,
                       row_cost + static_cast<std::size_t>(x) * disparity_count);
    }
  }
}

}  // namespace stereo_matching

#pragma GCC pop_options
