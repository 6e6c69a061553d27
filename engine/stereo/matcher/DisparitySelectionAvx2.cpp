// AVX2 twin of the winner-take-all selections. Each row's costs (a pixel's disparities adjacent)
// are transposed in 16 x 16 tiles so that the costs of sixteen neighbouring pixels at one
// disparity are adjacent: the left pixels' candidates then load straight down a column of tiles,
// the right pixels' along its diagonal, and each lane keeps its pixel's winner and runner-up,
// with no per-pixel reduction and no strided gather. Lanes whose pixel has every disparity as a
// candidate follow the full rule; lanes with fewer candidates (the first columns of the left
// plane, the last ones of the right plane) follow the scanning rule with the lanes beyond their
// last candidate masked. The row's last partial tile is transposed from a padded copy. Headers
// come before the target pragma so that their inline functions stay baseline x86-64.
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

int TiledWidth(int width) { return (width + kTile - 1) / kTile * kTile; }

// Columns of the transposed row: the tiles, and room for the diagonal loads of the last tile's
// right pixels up to the last disparity (lanes past the row's end read, and ignore, scratch).
int TransposedStride(int width, int count) { return TiledWidth(width) + count + kTile; }

__m256i LoadUnaligned(const std::uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Transposes the 16 x 16 block at `source` (rows `source_stride` apart) into `target` (rows
// `target_stride` apart): target[j][i] = source[i][j].
void TransposeTile(const std::uint16_t* source, std::size_t source_stride, std::uint16_t* target,
                   std::size_t target_stride) {
  __m256i rows[kTile];
  for (int i = 0; i < kTile; ++i) rows[i] = LoadUnaligned(source + i * source_stride);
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

// Transposes a row: transposed[d * stride + x] = costs[x * count + d] for every pixel, the last
// partial tile through `tail` (kTile * count scratch) with its missing pixels left as they are.
void TransposeRow(const std::uint16_t* costs, int width, int count, std::uint16_t* transposed, int stride,
                  std::uint16_t* tail) {
  const int whole_tiles = width / kTile * kTile;
  for (int x = 0; x < TiledWidth(width); x += kTile) {
    const std::uint16_t* source = costs + static_cast<std::size_t>(x) * count;
    if (x >= whole_tiles) {
      std::copy(source, source + static_cast<std::size_t>(width - x) * count, tail);
      source = tail;
    }
    for (int d = 0; d < count; d += kTile) {
      TransposeTile(source + d, count, transposed + static_cast<std::size_t>(d) * stride + x, stride);
    }
  }
}

// The lanes' candidates one disparity at a time in increasing order, by both rules at once: the
// lowest cost (lowest disparity among equals) and the lowest of the others (full rule), and the
// running winner and runner-up of the scanning rule, whose lanes take a disparity only while
// `active`.
struct LaneSelection {
  // Explicit: an implicit constructor would not be compiled for AVX2.
  explicit LaneSelection(__m256i first)
      : best(first),
        second(_mm256_set1_epi16(-1)),
        index(_mm256_setzero_si256()),
        scan_best(first),
        scan_second(first),
        scan_best_index(_mm256_setzero_si256()),
        scan_second_index(_mm256_setzero_si256()) {}

  __m256i best;
  __m256i second;
  __m256i index;
  __m256i scan_best;
  __m256i scan_second;
  __m256i scan_best_index;
  __m256i scan_second_index;

  void Add(__m256i cost, int d) {
    const __m256i not_lower = _mm256_cmpeq_epi16(_mm256_max_epu16(cost, best), cost);
    second = _mm256_min_epu16(second, _mm256_max_epu16(best, cost));
    index = _mm256_blendv_epi8(_mm256_set1_epi16(static_cast<short>(d)), index, not_lower);
    best = _mm256_min_epu16(best, cost);
  }

  void Scan(__m256i cost, int d, __m256i active) {
    const __m256i not_below_second = _mm256_cmpeq_epi16(_mm256_max_epu16(cost, scan_second), cost);
    const __m256i not_below_best = _mm256_cmpeq_epi16(_mm256_max_epu16(cost, scan_best), cost);
    const __m256i taken = _mm256_andnot_si256(not_below_second, active);
    const __m256i promoted = _mm256_andnot_si256(not_below_best, taken);
    const __m256i disparity = _mm256_set1_epi16(static_cast<short>(d));
    // A new winner hands its place to the old one; otherwise the cost becomes the runner-up.
    scan_second = _mm256_blendv_epi8(scan_second, _mm256_blendv_epi8(cost, scan_best, promoted), taken);
    scan_second_index = _mm256_blendv_epi8(scan_second_index,
                                           _mm256_blendv_epi8(disparity, scan_best_index, promoted), taken);
    scan_best = _mm256_blendv_epi8(scan_best, cost, promoted);
    scan_best_index = _mm256_blendv_epi8(scan_best_index, disparity, promoted);
  }
};

struct LaneValues {
  alignas(32) std::uint16_t best[kTile];
  alignas(32) std::uint16_t second[kTile];
  alignas(32) std::uint16_t index[kTile];
  alignas(32) std::uint16_t scan_best[kTile];
  alignas(32) std::uint16_t scan_second[kTile];
  alignas(32) std::uint16_t scan_best_index[kTile];
  alignas(32) std::uint16_t scan_second_index[kTile];
};

void Put(std::uint16_t* target, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(target), v); }

LaneValues Unpack(const LaneSelection& lanes) {
  LaneValues values;
  Put(values.best, lanes.best);
  Put(values.second, lanes.second);
  Put(values.index, lanes.index);
  Put(values.scan_best, lanes.scan_best);
  Put(values.scan_second, lanes.scan_second);
  Put(values.scan_best_index, lanes.scan_best_index);
  Put(values.scan_second_index, lanes.scan_second_index);
  return values;
}

// Per lane, the last candidate of a tile whose pixels lack some: min(last, max_disparity), as a
// 16-bit lane value from -1 (a lane past the row's end) up.
__m256i LastCandidates(const int last[kTile]) {
  alignas(32) std::int16_t lanes[kTile];
  for (int i = 0; i < kTile; ++i) lanes[i] = static_cast<std::int16_t>(last[i]);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

void SelectLeftRow(float* plane, const std::uint16_t* costs, const std::uint16_t* transposed, int stride,
                   int width, int max_disparity, std::uint32_t factor) {
  const int count = max_disparity + 1;
  for (int x0 = 0; x0 < width; x0 += kTile) {
    const std::uint16_t* column = transposed + x0;
    LaneSelection lanes(_mm256_load_si256(reinterpret_cast<const __m256i*>(column)));
    if (x0 + kTile > max_disparity) {
      for (int d = 1; d < count; ++d) {
        lanes.Add(_mm256_load_si256(
                      reinterpret_cast<const __m256i*>(column + static_cast<std::size_t>(d) * stride)),
                  d);
      }
    }
    // Pixels left of max_disparity scan the candidates 0 .. x.
    const bool scans = x0 < max_disparity;
    if (scans) {
      int last[kTile];
      for (int i = 0; i < kTile; ++i) last[i] = std::min(x0 + i, max_disparity);
      const __m256i last_candidate = LastCandidates(last);
      const int end = std::min(x0 + kTile - 1, max_disparity);
      for (int d = 1; d <= end; ++d) {
        const __m256i active =
            _mm256_cmpgt_epi16(last_candidate, _mm256_set1_epi16(static_cast<short>(d - 1)));
        lanes.Scan(_mm256_load_si256(
                       reinterpret_cast<const __m256i*>(column + static_cast<std::size_t>(d) * stride)),
                   d, active);
      }
    }
    const LaneValues values = Unpack(lanes);
    for (int i = 0; i < kTile && x0 + i < width; ++i) {
      const int x = x0 + i;
      if (x < max_disparity) {
        plane[x] = judge_scan_selection(values.scan_best[i], values.scan_best_index[i], values.scan_second[i],
                                        values.scan_second_index[i], factor);
        continue;
      }
      const std::uint16_t* pixel = costs + static_cast<std::size_t>(x) * count;
      plane[x] = judge_full_selection([pixel](int d) { return pixel[d]; }, values.best[i], values.index[i],
                                      values.second[i], max_disparity, kNoNeighbour, factor);
    }
  }
}

void SelectRightRow(float* plane, const std::uint16_t* costs, const std::uint16_t* transposed, int stride,
                    int width, int max_disparity, std::uint32_t factor) {
  const int count = max_disparity + 1;
  auto cost_of = [costs, count](int x, int d) { return costs[static_cast<std::size_t>(x + d) * count + d]; };
  // Right pixel x has the candidates 0 .. min(width - 1 - x, max_disparity), its cost at d lying
  // in column x + d of the transposed row.
  for (int x0 = 0; x0 < width; x0 += kTile) {
    LaneSelection lanes(LoadUnaligned(transposed + x0));
    const bool all_full = x0 + kTile - 1 + max_disparity <= width - 1;
    const bool any_full = x0 + max_disparity <= width - 1;
    if (any_full) {
      for (int d = 1; d < count; ++d)
        lanes.Add(LoadUnaligned(transposed + static_cast<std::size_t>(d) * stride + x0 + d), d);
    }
    if (!all_full) {
      int last[kTile];
      for (int i = 0; i < kTile; ++i) last[i] = std::min(width - 1 - (x0 + i), max_disparity);
      const __m256i last_candidate = LastCandidates(last);
      const int end = std::min(width - 1 - x0, max_disparity);
      for (int d = 1; d <= end; ++d) {
        const __m256i active =
            _mm256_cmpgt_epi16(last_candidate, _mm256_set1_epi16(static_cast<short>(d - 1)));
        lanes.Scan(LoadUnaligned(transposed + static_cast<std::size_t>(d) * stride + x0 + d), d, active);
      }
    }
    const LaneValues values = Unpack(lanes);
    for (int i = 0; i < kTile && x0 + i < width; ++i) {
      const int x = x0 + i;
      if (width - 1 - x < max_disparity) {
        plane[x] = judge_scan_selection(values.scan_best[i], values.scan_best_index[i], values.scan_second[i],
                                        values.scan_second_index[i], factor);
        continue;
      }
      plane[x] = judge_full_selection([&cost_of, x](int d) { return cost_of(x, d); }, values.best[i],
                                      values.index[i], values.second[i], max_disparity, kOutsideCost, factor);
    }
  }
}

}  // namespace

std::size_t selection_workspace_elements(int width, int disparity_count) {
  return static_cast<std::size_t>(TransposedStride(width, disparity_count)) * disparity_count +
         static_cast<std::size_t>(kTile) * disparity_count;
}

void select_disparities_avx2(float* left_plane, float* right_plane, const std::uint16_t* aggregated,
                             int width, int height, int max_disparity, float uniqueness,
                             std::uint16_t* workspace) {
  const int count = max_disparity + 1;
  const std::uint32_t factor = uniqueness_factor(uniqueness);
  const int stride = TransposedStride(width, count);
  std::uint16_t* tail = workspace + static_cast<std::size_t>(stride) * count;
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* costs = aggregated + static_cast<std::size_t>(y) * width * count;
    TransposeRow(costs, width, count, workspace, stride, tail);
    const std::size_t row = static_cast<std::size_t>(y) * width;
    if (left_plane) SelectLeftRow(left_plane + row, costs, workspace, stride, width, max_disparity, factor);
    if (right_plane)
      SelectRightRow(right_plane + row, costs, workspace, stride, width, max_disparity, factor);
  }
}

}  // namespace stereo_matching

#pragma GCC pop_options
