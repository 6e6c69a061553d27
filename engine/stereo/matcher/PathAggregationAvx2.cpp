// AVX2 twin of the path-aggregation kernels: sixteen disparities per vector (the disparity count
// must be a multiple of 16). Unlike the other twins it keeps a single row of path costs per
// row-to-row path and updates it in place, which halves the working set: the vertical path reads
// each column before writing it, the anti-diagonal reads the column ahead (not yet rewritten),
// and the diagonal reads a saved copy of the column behind. In the last sweep each finished row
// is summed into a row buffer and handed to the row sink instead of being written back. The
// first row of a sweep is shared with the scalar twin. Headers come before the target pragma so
// that their inline functions stay baseline x86-64.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/PathAggregationState.h"

#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#include <immintrin.h>

#include "engine/stereo/matcher/PixelCostsAvx2.h"

namespace stereo_matching {
namespace {

__m256i Load(const std::uint16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
void Store(std::uint16_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
__m256i Broadcast(std::uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// One path of one pixel, block by block. The d - 1 and d + 1 neighbours cross the two 128-bit
// lanes of a block, so they are formed from lane pairs of consecutive blocks.
struct PathStep {
  const std::uint16_t* previous;
  std::uint16_t* current;
  std::uint16_t* save_to;  // where current's old contents go before being overwritten, or null
  __m256i block;           // block b of the predecessor
  __m256i low_pair;        // [high lane of block b - 1, low lane of block b]
  __m256i previous_min;
  __m256i jump;  // m(q) + P2
  __m256i minimum;

  PathStep(const std::uint16_t* previous_costs, std::uint16_t* current_costs, std::uint16_t* save,
           std::uint16_t min_before, std::uint16_t p2)
      : previous(previous_costs),
        current(current_costs),
        save_to(save),
        block(Load(previous_costs)),
        low_pair(_mm256_permute2x128_si256(Broadcast(kGuardPathCost), block, 0x21)),
        previous_min(Broadcast(min_before)),
        jump(_mm256_adds_epu16(previous_min, Broadcast(p2))),
        minimum(Broadcast(kGuardPathCost)) {}

  __m256i Next(int offset, __m256i cost, __m256i p1) {
    const __m256i above_block = Load(previous + offset + 16);
    const __m256i high_pair = _mm256_permute2x128_si256(block, above_block, 0x21);
    const __m256i below = _mm256_alignr_epi8(block, low_pair, 14);
    const __m256i above = _mm256_alignr_epi8(high_pair, block, 2);
    // min(a + P1, b + P1) = min(a, b) + P1: the saturating addition is monotone.
    __m256i best = _mm256_min_epu16(block, _mm256_adds_epu16(_mm256_min_epu16(below, above), p1));
    best = _mm256_min_epu16(best, jump);
    const __m256i value = _mm256_adds_epu16(cost, _mm256_subs_epu16(best, previous_min));
    if (save_to) Store(save_to + offset, Load(current + offset));
    Store(current + offset, value);
    minimum = _mm256_min_epu16(minimum, value);
    block = above_block;
    low_pair = high_pair;
    return value;
  }

  std::uint16_t Minimum() const {
    const __m128i halves =
        _mm_min_epu16(_mm256_castsi256_si128(minimum), _mm256_extracti128_si256(minimum, 1));
    return static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(halves)) & 0xFFFF);
  }
};

template <int Mode>
constexpr bool kUsesHorizontal = Mode == 0 || Mode == 8;
constexpr int kPrefetchPixels = 6;
template <int Mode, int Path>
constexpr bool kUsesRowPath = Mode == 8 || Mode == Path + 1;

template <typename Pixel>
int Intensity(const sgm_matcher& matcher, const Pixel* pixels, const Pixel* previous_row, int qx, int qy,
              int own) {
  if (qx >= 0 && qx < static_cast<int>(matcher.width)) return previous_row[qx];
  return predecessor_intensity(pixels, matcher, qx, qy, own);
}

struct RowTargets {
  const std::uint16_t* forward_sums;  // what earlier sweeps left, read when accumulating
  std::uint16_t* sums;                // where this sweep's totals go
};

// KeepSums false: a row outside the selection band, whose path costs only carry the state on.
template <int Mode, bool Accumulate, bool KeepSums, typename Pixel>
void LaterRow(path_state_view& state, const sgm_matcher& matcher, const sgm_cost_source& source,
              const Pixel* pixels, RowTargets targets, int y, int direction) {
  const int width = static_cast<int>(matcher.width);
  const int count = state.disparity_count;
  const sgm_params& params = matcher.params;
  const int previous_y = y - direction;
  const Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
  const Pixel* previous_row = pixels + static_cast<std::ptrdiff_t>(previous_y) * width;
  // Costs from the volume (or the marker row), else each pixel's computed from the census words
  // just before it is aggregated, while they are in the first-level cache.
  const bool from_census = !source.volume && !is_marker_row(matcher, y);
  const std::uint16_t* row_cost =
      from_census ? nullptr : matcher_row_costs(source, matcher, y, state.cost_row);
  const std::uint64_t* left_census =
      from_census ? source.left_census + static_cast<std::size_t>(y) * width : nullptr;
  const std::uint64_t* right_census =
      from_census ? source.right_census + static_cast<std::size_t>(y) * width : nullptr;
  const __m256i p1 = Broadcast(params.p1);
  const std::uint16_t* penalties = matcher.penalty_table.Data();  // P2 by intensity difference
  std::uint16_t* horizontal_previous = state.horizontal[0];
  std::uint16_t* horizontal_current = state.horizontal[1];
  std::fill(horizontal_previous, horizontal_previous + count, 0);  // the path restarts at the row's start
  std::uint16_t horizontal_min = 0;
  // The diagonal's predecessor: the guard column at the row's start, then the saved old column.
  const std::uint16_t* diagonal_previous = state.column(kDiagonal, 0, direction > 0 ? -1 : width);
  std::uint16_t diagonal_previous_min = 0;
  std::uint16_t* saved = state.saved[0];
  std::uint16_t* spare = state.saved[1];
  for (int i = 0; i < width; ++i) {
    const int x = direction > 0 ? i : width - 1 - i;
    const int own = row[x];
    const std::size_t offset = static_cast<std::size_t>(x) * count;
    const std::uint16_t* pixel_cost = state.pixel_costs;
    if (from_census) {
      avx2::PixelCosts(left_census[x], right_census, x, count, state.pixel_costs);
    } else {
      pixel_cost = row_cost + offset;
    }
    const int horizontal_other = i == 0 ? own : row[x - direction];
    PathStep horizontal(horizontal_previous, horizontal_current, nullptr, horizontal_min,
                        penalties[std::abs(own - horizontal_other)]);
    std::uint16_t* diagonal_column = state.column(kDiagonal, 0, x);
    const std::uint16_t diagonal_old_min = state.minimum(kDiagonal, 0, x);
    const int diagonal_other = Intensity(matcher, pixels, previous_row, x - direction, previous_y, own);
    PathStep diagonal(diagonal_previous, diagonal_column, spare, diagonal_previous_min,
                      penalties[std::abs(own - diagonal_other)]);
    std::uint16_t* vertical_column = state.column(kVertical, 0, x);
    PathStep vertical(vertical_column, vertical_column, nullptr, state.minimum(kVertical, 0, x),
                      penalties[std::abs(own - previous_row[x])]);
    const int anti_diagonal_other = Intensity(matcher, pixels, previous_row, x + direction, previous_y, own);
    PathStep anti_diagonal(state.column(kAntiDiagonal, 0, x + direction), state.column(kAntiDiagonal, 0, x),
                           nullptr, state.minimum(kAntiDiagonal, 0, x + direction),
                           penalties[std::abs(own - anti_diagonal_other)]);
    const std::uint16_t* forward = targets.forward_sums + offset;
    std::uint16_t* sums = targets.sums + offset;
    // The cost volume and the earlier sweeps' sums stream from memory: ask for them a few pixels
    // ahead (a prefetch beyond the row's end is harmless).
    const std::ptrdiff_t ahead = static_cast<std::ptrdiff_t>(direction) * kPrefetchPixels * count;
    for (int d = 0; d < count; d += 32) {
      if (!from_census) _mm_prefetch(reinterpret_cast<const char*>(pixel_cost + ahead + d), _MM_HINT_T0);
      if (Accumulate) _mm_prefetch(reinterpret_cast<const char*>(forward + ahead + d), _MM_HINT_T0);
    }
    for (int d = 0; d < count; d += 16) {
      const __m256i block_cost = Load(pixel_cost + d);
      __m256i sum = _mm256_setzero_si256();
      if (kUsesHorizontal<Mode>) sum = _mm256_adds_epu16(sum, horizontal.Next(d, block_cost, p1));
      if (kUsesRowPath<Mode, kDiagonal>) sum = _mm256_adds_epu16(sum, diagonal.Next(d, block_cost, p1));
      if (kUsesRowPath<Mode, kVertical>) sum = _mm256_adds_epu16(sum, vertical.Next(d, block_cost, p1));
      if (kUsesRowPath<Mode, kAntiDiagonal>)
        sum = _mm256_adds_epu16(sum, anti_diagonal.Next(d, block_cost, p1));
      if (Accumulate) sum = _mm256_adds_epu16(sum, Load(forward + d));
      if (KeepSums) Store(sums + d, sum);
    }
    if (kUsesHorizontal<Mode>) {
      horizontal_min = horizontal.Minimum();
      std::swap(horizontal_previous, horizontal_current);
    }
    if (kUsesRowPath<Mode, kDiagonal>) {
      state.minimum(kDiagonal, 0, x) = diagonal.Minimum();
      diagonal_previous_min = diagonal_old_min;
      diagonal_previous = spare;  // the old column x, the predecessor of the next pixel
      std::swap(saved, spare);
    }
    if (kUsesRowPath<Mode, kVertical>) state.minimum(kVertical, 0, x) = vertical.Minimum();
    if (kUsesRowPath<Mode, kAntiDiagonal>) state.minimum(kAntiDiagonal, 0, x) = anti_diagonal.Minimum();
  }
}

template <int Mode, typename Pixel>
void Aggregate(sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* pixels,
               std::uint16_t* aggregated, sgm_row_sink* sink) {
  const int width = static_cast<int>(matcher.width);
  const int count = static_cast<int>(matcher.max_disparity) + 1;
  path_state_view state = make_path_state_view(matcher.path_state.Data(), width, count, true);
  const sgm_row_band band = selection_rows(matcher);
  for (int sweep = 0; sweep < matcher.params.pass_count; ++sweep) {
    const sweep_rows rows = rows_of_sweep(matcher, sweep);
    const bool accumulate = sweep > 0;
    const bool hand_over = sink && sweep + 1 == matcher.params.pass_count;
    for (int y = rows.start;; y += rows.direction) {
      const bool kept = in_band(band, y);
      std::uint16_t* row_sums = kept ? aggregated_row(matcher, aggregated, y) : state.row_costs;
      if (y == rows.start) {
        aggregate_first_row(state, matcher, matcher_row_costs(source, matcher, y, state.cost_row), pixels,
                            row_sums, y, rows.direction, 0, accumulate && kept);
        if (hand_over && kept) sink->Row(y, row_sums);
      } else {
        const RowTargets targets{row_sums, hand_over ? state.row_costs : row_sums};
        if (!kept) {
          LaterRow<Mode, false, false>(state, matcher, source, pixels, targets, y, rows.direction);
        } else if (accumulate) {
          LaterRow<Mode, true, true>(state, matcher, source, pixels, targets, y, rows.direction);
        } else {
          LaterRow<Mode, false, true>(state, matcher, source, pixels, targets, y, rows.direction);
        }
        if (hand_over && kept) sink->Row(y, targets.sums);
      }
      if (y == rows.end) break;
    }
  }
}

template <typename Pixel>
void AggregateMode(sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* pixels,
                   std::uint16_t* aggregated, int path_mode, sgm_row_sink* sink) {
  switch (path_mode) {
    case 0:
      Aggregate<0>(matcher, source, pixels, aggregated, sink);
      break;
    case 1:
      Aggregate<1>(matcher, source, pixels, aggregated, sink);
      break;
    case 2:
      Aggregate<2>(matcher, source, pixels, aggregated, sink);
      break;
    case 3:
      Aggregate<3>(matcher, source, pixels, aggregated, sink);
      break;
    default:
      Aggregate<8>(matcher, source, pixels, aggregated, sink);
      break;
  }
}

}  // namespace

void aggregate_paths_avx2(sgm_matcher& matcher, const sgm_cost_source& source,
                          const std::uint8_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                          sgm_row_sink* sink) {
  AggregateMode(matcher, source, left_pixels, aggregated, path_mode, sink);
}

void aggregate_paths_avx2(sgm_matcher& matcher, const sgm_cost_source& source,
                          const std::uint16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                          sgm_row_sink* sink) {
  AggregateMode(matcher, source, left_pixels, aggregated, path_mode, sink);
}

void aggregate_paths_avx2(sgm_matcher& matcher, const sgm_cost_source& source,
                          const std::int16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                          sgm_row_sink* sink) {
  AggregateMode(matcher, source, left_pixels, aggregated, path_mode, sink);
}

}  // namespace stereo_matching

#pragma GCC pop_options
