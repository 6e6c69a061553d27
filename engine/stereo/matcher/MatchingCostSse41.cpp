// Vector twins of the matching-cost kernels; compiled for SSE4.1 and POPCNT by target pragma so
// that the rest of the library stays baseline x86-64. Headers come before the pragma so that
// their inline functions are not compiled for the wider instruction set.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/MatchingCost.h"

#pragma GCC push_options
#pragma GCC target("sse4.1,popcnt")
#include <nmmintrin.h>
#include <smmintrin.h>

namespace stereo_matching {

void compute_cost_rows_sse41(const std::uint64_t* left_census, const std::uint64_t* right_census, int width,
                             int disparity_count, std::uint16_t* cost, int first_row, int end_row) {
  const __m128i marker = _mm_set1_epi16(kNoMatchMarker);
  for (int y = first_row; y < end_row; ++y) {
    const std::uint64_t* left = left_census + static_cast<std::size_t>(y) * width;
    const std::uint64_t* right = right_census + static_cast<std::size_t>(y) * width;
    std::uint16_t* pixel_cost = cost + static_cast<std::size_t>(y) * width * disparity_count;
    for (int x = 0; x < width; ++x, pixel_cost += disparity_count) {
      const std::uint64_t word = left[x];
      const int compared = std::min(x + 1, disparity_count);
      int d = 0;
      for (; d + 4 <= compared; d += 4) {
        pixel_cost[d] = static_cast<std::uint16_t>(_mm_popcnt_u64(word ^ right[x - d]));
        pixel_cost[d + 1] = static_cast<std::uint16_t>(_mm_popcnt_u64(word ^ right[x - d - 1]));
        pixel_cost[d + 2] = static_cast<std::uint16_t>(_mm_popcnt_u64(word ^ right[x - d - 2]));
        pixel_cost[d + 3] = static_cast<std::uint16_t>(_mm_popcnt_u64(word ^ right[x - d - 3]));
      }
      for (; d < compared; ++d) {
        pixel_cost[d] = static_cast<std::uint16_t>(_mm_popcnt_u64(word ^ right[x - d]));
      }
      for (; d < disparity_count && (d & 7) != 0; ++d) pixel_cost[d] = kNoMatchMarker;
      for (; d + 8 <= disparity_count; d += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel_cost + d), marker);
      }
      for (; d < disparity_count; ++d) pixel_cost[d] = kNoMatchMarker;
    }
  }
}

}  // namespace stereo_matching

#pragma GCC pop_options
