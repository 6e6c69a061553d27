// SSE4.1 twins of the winner-take-all selections: the lowest cost and the lowest cost of the
// other disparities come from packed unsigned 16-bit minima and PHMINPOSUW, eight disparities at
// a time. The columns with fewer candidates than disparities use the shared scanning rule.
// Headers come before the target pragma so that their inline functions stay baseline x86-64.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/SelectionRules.h"

#pragma GCC push_options
#pragma GCC target("sse4.1,popcnt")
#include <smmintrin.h>

namespace stereo_matching {
namespace {

struct Winner {
  std::uint16_t best;
  int best_index;
  std::uint16_t second;
};

// Winner and runner-up cost over `count` costs (a multiple of 8, 16-byte aligned).
Winner FindWinner(const std::uint16_t* costs, int count) {
  __m128i lowest = _mm_set1_epi16(-1);
  __m128i next_lowest = _mm_set1_epi16(-1);
  for (int d = 0; d < count; d += 8) {
    const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(costs + d));
    next_lowest = _mm_min_epu16(next_lowest, _mm_max_epu16(lowest, block));
    lowest = _mm_min_epu16(lowest, block);
  }
  const std::uint16_t best = static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(lowest)) & 0xFFFF);
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(best));
  int best_index = 0;
  for (int d = 0; d < count; d += 8) {
    const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(costs + d));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted));
    if (mask != 0) {
      best_index = d + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
      break;
    }
  }
  // The lane that holds the winner keeps its second lowest; every other lane its lowest.
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i winner_lane = _mm_cmpeq_epi16(lanes, _mm_set1_epi16(static_cast<short>(best_index & 7)));
  const __m128i others = _mm_blendv_epi8(lowest, next_lowest, winner_lane);
  const std::uint16_t second =
      static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(others)) & 0xFFFF);
  return {best, best_index, second};
}

}  // namespace

void select_disparity_left_sse41(float* left_plane, const std::uint16_t* aggregated, int width, int height,
                                 int max_disparity, float uniqueness) {
  const int count = max_disparity + 1;
  const std::uint32_t factor = uniqueness_factor(uniqueness);
  for (int y = 0; y < height; ++y) {
    float* row = left_plane + static_cast<std::size_t>(y) * width;
    const std::uint16_t* row_costs = aggregated + static_cast<std::size_t>(y) * width * count;
    for (int x = 0; x < width; ++x) {
      const std::uint16_t* costs = row_costs + static_cast<std::size_t>(x) * count;
      if (x < max_disparity) {
        row[x] = select_by_scan([costs](int d) { return costs[d]; }, x, factor);
        continue;
      }
      const Winner winner = FindWinner(costs, count);
      row[x] = judge_full_selection([costs](int d) { return costs[d]; }, winner.best, winner.best_index,
                                    winner.second, max_disparity, kNoNeighbour, factor);
    }
  }
}

void select_disparity_right_sse41(float* right_plane, const std::uint16_t* aggregated, int width, int height,
                                  int max_disparity, float uniqueness) {
  const int count = max_disparity + 1;
  const std::uint32_t factor = uniqueness_factor(uniqueness);
  alignas(16) std::uint16_t gathered[kMaxDisparityCount];
  for (int y = 0; y < height; ++y) {
    float* row = right_plane + static_cast<std::size_t>(y) * width;
    const std::uint16_t* row_costs = aggregated + static_cast<std::size_t>(y) * width * count;
    for (int x = 0; x < width; ++x) {
      const int last = std::min(width - 1 - x, max_disparity);
      const std::uint16_t* diagonal = row_costs + static_cast<std::size_t>(x) * count;
      for (int d = 0; d <= last; ++d) gathered[d] = diagonal[static_cast<std::size_t>(d) * (count + 1)];
      if (last < max_disparity) {
        row[x] = select_by_scan([&gathered](int d) { return gathered[d]; }, last, factor);
        continue;
      }
      const Winner winner = FindWinner(gathered, count);
      row[x] = judge_full_selection([&gathered](int d) { return gathered[d]; }, winner.best,
                                    winner.best_index, winner.second, max_disparity, kOutsideCost, factor);
    }
  }
}

}  // namespace stereo_matching

#pragma GCC pop_options
