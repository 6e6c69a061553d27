// The uniqueness rules of the winner-take-all selections, shared by their scalar and vector
// twins.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/stereo/matcher/DisparitySelection.h"

namespace stereo_matching {

// Sentinel cost of the disparities just outside 0 .. max_disparity in the right selection's
// neighbour test.
constexpr std::uint16_t kOutsideCost = 65534;

// trunc(uniqueness * 1024) in single precision, within 0 .. 65536 so that the products of the
// test stay within 32 bits.
inline std::uint32_t uniqueness_factor(float uniqueness) {
  const float scaled = uniqueness * 1024.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 65536.0f) return 65536;
  return static_cast<std::uint32_t>(scaled);
}

inline bool fails_uniqueness(std::uint16_t best, std::uint16_t second, std::uint32_t factor) {
  return static_cast<std::uint32_t>(best) * 1024u > static_cast<std::uint32_t>(second) * factor;
}

// The verdict of the scanning form on its winner and runner-up.
inline float judge_scan_selection(std::uint16_t best, int best_index, std::uint16_t second, int second_index,
                                  std::uint32_t factor) {
  if (fails_uniqueness(best, second, factor) && std::abs(best_index - second_index) >= 2) {
    return kInvalidDisparity;
  }
  return static_cast<float>(best_index);
}

// The scanning form over candidates 0 .. last: a winner and a runner-up that starts as the cost
// at 0 and is replaced by every later cost lower than it.
template <typename CostAt>
float select_by_scan(const CostAt& cost_at, int last, std::uint32_t factor) {
  std::uint16_t best = cost_at(0);
  std::uint16_t second = best;
  int best_index = 0;
  int second_index = 0;
  for (int d = 1; d <= last; ++d) {
    const std::uint16_t cost = cost_at(d);
    if (cost >= second) continue;
    if (cost < best) {
      second = best;
      second_index = best_index;
      best = cost;
      best_index = d;
    } else {
      second = cost;
      second_index = d;
    }
  }
  return judge_scan_selection(best, best_index, second, second_index, factor);
}

// The form over all disparities, once the winner (lowest cost, lowest index among equals) and
// the lowest cost of the others are known: a failed test is forgiven when a neighbour of the
// winner, cost_at(best_index - 1) or cost_at(best_index + 1), holds that cost. `outside` stands
// for a neighbour beyond 0 .. max_disparity: kNoNeighbour in the left selection, kOutsideCost in
// the right.
constexpr int kNoNeighbour = -1;  // no cost equals it
template <typename CostAt>
float judge_full_selection(const CostAt& cost_at, std::uint16_t best, int best_index, std::uint16_t second,
                           int max_disparity, int outside, std::uint32_t factor) {
  if (!fails_uniqueness(best, second, factor)) return static_cast<float>(best_index);
  const int below = best_index > 0 ? cost_at(best_index - 1) : outside;
  const int above = best_index < max_disparity ? cost_at(best_index + 1) : outside;
  if (below == second || above == second) return static_cast<float>(best_index);
  return kInvalidDisparity;
}

}  // namespace stereo_matching
