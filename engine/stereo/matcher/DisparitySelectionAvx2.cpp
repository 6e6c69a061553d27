// AVX2 twin of the winner-take-all selections. Each row's costs (a pixel's disparities adjacent)
// are transposed in 16 x 16 tiles so that the costs of sixteen neighbouring pixels at one
// disparity are adjacent: the left pixels' candidates then load straight down a column of tiles,
// the right pixels' along its diagonal, and a winner, a runner-up and the winner's disparity are
// kept per lane with no per-pixel reduction and no strided gather. Pixels the tiles do not cover
// (the first disparity_count columns, the row's tail) use the shared scalar rules. Headers come
// before the target pragma so that their inline functions stay baseline x86-64.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/SelectionRules.h"

#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#include <immintrin.h>

namespace stereo_matching {
namespace {

constexpr int kTile = 16;

int PaddedWidth(int width) { return (width + kTile - 1) / kTile * kTile + kTile; }

// Transposes the 16 x 16 block at `source` (rows `source_stride` apart) into `target` (rows
// `target_stride` apart): target[j][i] = source[i][j].
void TransposeTile(const std::uint16_t* source, std::size_t source_stride, std::uint16_t* target,
                   std::size_t target_stride) {
  __m256i rows[kTile];
  for (int i = 0; i < kTile; ++i) {
    rows[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * source_stride));
  }
  __m256i pairs[kTile];  // 16-bit interleave of rows 2k, 2k + 1
  for (int k = 0; k < 8; ++k) {
    pairs[2 * k] = _mm256_unpacklo_epi16(rows[2 * k], rows[2 * k + 1]);
    pairs[2 * k + 1] = _mm256_unpackhi_epi16(rows[2 * k], rows[2 * k + 1]);
  }
  __m256i quads[4][4];  // rows 4p .. 4p + 3, column pairs c
  for (int p = 0; p < 4; ++p) {
    const __m256i low0 = pairs[4 * p], high0 = pairs[4 * p + 1], low1 = pairs[4 * p + 2],
                  high1 = pairs[4 * p + 3];
    quads[p][0] = _mm256_unpacklo_epi32(low0, low1);
    quads[p][1] = _mm256_unpackhi_epi32(low0, low1);
    quads[p][2] = _mm256_unpacklo_epi32(high0, high1);
    quads[p][3] = _mm256_unpackhi_epi32(high0, high1);
  }
  __m256i octets[2][8];  // rows 8s .. 8s + 7 of column j (low lane) and j + 8 (high lane)
  for (int s = 0; s < 2; ++s) {
    for (int c = 0; c < 4; ++c) {
      octets[s][2 * c] = _mm256_unpacklo_epi64(quads[2 * s][c], quads[2 * s + 1][c]);
      octets[s][2 * c + 1] = _mm256_unpackhi_epi64(quads[2 * s][c], quads[2 * s + 1][c]);
    }
  }
  for (int j = 0; j < 8; ++j) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(target + j * target_stride),
                       _mm256_permute2x128_si256(octets[0][j], octets[1][j], 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(target + (j + 8) * target_stride),
                       _mm256_permute2x128_si256(octets[0][j], octets[1][j], 0x31));
  }
}

// Transposes the first `tiled_width` pixels of a row: transposed[d * stride + x] = costs[x * count + d].
void TransposeRow(const std::uint16_t* costs, int tiled_width, int count, std::uint16_t* transposed,
                  int stride) {
  for (int x = 0; x < tiled_width; x += kTile) {
    for (int d = 0; d < count; d += kTile) {
      TransposeTile(costs + static_cast<std::size_t>(x) * count + d, count,
                    transposed + static_cast<std::size_t>(d) * stride + x, stride);
    }
  }
}

// Winner (lowest cost, lowest disparity among equals), runner-up cost and winner's disparity per
// lane, fed one disparity at a time in increasing order.
struct LaneWinners {
  // Explicit: an implicit constructor would not be compiled for AVX2.
  LaneWinners() : best(_mm256_set1_epi16(-1)), second(_mm256_set1_epi16(-1)), index(_mm256_setzero_si256()) {}

  __m256i best;
  __m256i second;
  __m256i index;

  void Add(__m256i cost, int d) {
    const __m256i not_lower = _mm256_cmpeq_epi16(_mm256_max_epu16(cost, best), cost);
    second = _mm256_min_epu16(second, _mm256_max_epu16(best, cost));
    index = _mm256_blendv_epi8(_mm256_set1_epi16(static_cast<short>(d)), index, not_lower);
    best = _mm256_min_epu16(best, cost);
  }
};

struct LaneValues {
  alignas(32) std::uint16_t best[kTile];
  alignas(32) std::uint16_t second[kTile];
  alignas(32) std::uint16_t index[kTile];
};

LaneValues Unpack(const LaneWinners& winners) {
  LaneValues values;
  _mm256_store_si256(reinterpret_cast<__m256i*>(values.best), winners.best);
  _mm256_store_si256(reinterpret_cast<__m256i*>(values.second), winners.second);
  _mm256_store_si256(reinterpret_cast<__m256i*>(values.index), winners.index);
  return values;
}

void SelectLeftRow(float* plane, const std::uint16_t* costs, const std::uint16_t* transposed, int stride,
                   int tiled_width, int width, int max_disparity, std::uint32_t factor) {
  const int count = max_disparity + 1;
  // The first columns lack candidates and the tail lies outside the tiles: the scalar rules.
  for (int x = 0; x < width; ++x) {
    if (x >= count && x < tiled_width) continue;
    const std::uint16_t* pixel = costs + static_cast<std::size_t>(x) * count;
    if (x < max_disparity) {
      plane[x] = select_by_scan([pixel](int d) { return pixel[d]; }, x, factor);
      continue;
    }
    const std::uint16_t* lowest = std::min_element(pixel, pixel + count);
    const int best_index = static_cast<int>(lowest - pixel);
    std::uint16_t second = 65535;
    for (int d = 0; d < count; ++d) {
      if (d != best_index) second = std::min(second, pixel[d]);
    }
    plane[x] = judge_full_selection(*lowest, best_index, second, best_index > 0 ? pixel[best_index - 1] : -1,
                                    best_index < max_disparity ? pixel[best_index + 1] : -1, factor);
  }
  for (int x0 = count; x0 + kTile <= tiled_width; x0 += kTile) {
    LaneWinners winners;
    for (int d = 0; d < count; ++d) {
      winners.Add(_mm256_load_si256(reinterpret_cast<const __m256i*>(
                      transposed + static_cast<std::size_t>(d) * stride + x0)),
                  d);
    }
    const LaneValues values = Unpack(winners);
    for (int i = 0; i < kTile; ++i) {
      const std::uint16_t* pixel = costs + static_cast<std::size_t>(x0 + i) * count;
      const int b = values.index[i];
      plane[x0 + i] = judge_full_selection(values.best[i], b, values.second[i], b > 0 ? pixel[b - 1] : -1,
                                           b < max_disparity ? pixel[b + 1] : -1, factor);
    }
  }
}

void SelectRightRow(float* plane, const std::uint16_t* costs, const std::uint16_t* transposed, int stride,
                    int tiled_width, int width, int max_disparity, std::uint32_t factor) {
  const int count = max_disparity + 1;
  auto cost_of = [costs, count](int x, int d) { return costs[static_cast<std::size_t>(x + d) * count + d]; };
  // Tiles of right pixels whose candidates all lie in the transposed columns.
  int tiled_end = 0;
  for (int x0 = 0; x0 + kTile - 1 + max_disparity < tiled_width; x0 += kTile) {
    LaneWinners winners;
    for (int d = 0; d < count; ++d) {
      winners.Add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                      transposed + static_cast<std::size_t>(d) * stride + x0 + d)),
                  d);
    }
    const LaneValues values = Unpack(winners);
    for (int i = 0; i < kTile; ++i) {
      const int x = x0 + i;
      const int b = values.index[i];
      plane[x] =
          judge_full_selection(values.best[i], b, values.second[i], b > 0 ? cost_of(x, b - 1) : kOutsideCost,
                               b < max_disparity ? cost_of(x, b + 1) : kOutsideCost, factor);
    }
    tiled_end = x0 + kTile;
  }
  alignas(32) std::uint16_t gathered[kMaxDisparityCount];
  for (int x = tiled_end; x < width; ++x) {
    const int last = std::min(width - 1 - x, max_disparity);
    for (int d = 0; d <= last; ++d) gathered[d] = cost_of(x, d);
    if (last < max_disparity) {
      plane[x] = select_by_scan([&gathered](int d) { return gathered[d]; }, last, factor);
      continue;
    }
    const std::uint16_t* lowest = std::min_element(gathered, gathered + count);
    const int best_index = static_cast<int>(lowest - gathered);
    std::uint16_t second = 65535;
    for (int d = 0; d < count; ++d) {
      if (d != best_index) second = std::min(second, gathered[d]);
    }
    plane[x] = judge_full_selection(
        *lowest, best_index, second, best_index > 0 ? gathered[best_index - 1] : kOutsideCost,
        best_index < max_disparity ? gathered[best_index + 1] : kOutsideCost, factor);
  }
}

}  // namespace

std::size_t selection_workspace_elements(int width, int disparity_count) {
  return static_cast<std::size_t>(PaddedWidth(width)) * disparity_count;
}

void select_disparities_avx2(float* left_plane, float* right_plane, const std::uint16_t* aggregated,
                             int width, int height, int max_disparity, float uniqueness,
                             std::uint16_t* workspace) {
  const int count = max_disparity + 1;
  const std::uint32_t factor = uniqueness_factor(uniqueness);
  const int stride = PaddedWidth(width);
  const int tiled_width = width / kTile * kTile;
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* costs = aggregated + static_cast<std::size_t>(y) * width * count;
    TransposeRow(costs, tiled_width, count, workspace, stride);
    const std::size_t row = static_cast<std::size_t>(y) * width;
    if (left_plane)
      SelectLeftRow(left_plane + row, costs, workspace, stride, tiled_width, width, max_disparity, factor);
    if (right_plane) {
      SelectRightRow(right_plane + row, costs, workspace, stride, tiled_width, width, max_disparity, factor);
    }
  }
}

}  // namespace stereo_matching

#pragma GCC pop_options
