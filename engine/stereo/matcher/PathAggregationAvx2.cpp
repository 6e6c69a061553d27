// AVX2 twin of the path-aggregation kernels: sixteen disparities per vector (the disparity count
// must be a multiple of 16). Unlike the other twins it keeps a single row of path costs per
// row-to-row path and updates it in place, which halves the working set: the vertical path reads
// each column before writing it, the anti-diagonal reads the column ahead (not yet rewritten),
// and the diagonal reads a saved copy of the column behind. From census planes each pixel's
// costs are computed block by block inside the aggregation (16-bit pieces of the words against
// a reversed copy of the right row), never stored. Rows outside the matcher's selection band
// only carry the path state; in the last sweep each finished row is summed into a row buffer and
// handed to the row sink instead of being written back. Headers come before the target pragma
// so that their inline functions stay baseline x86-64.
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
__m256i LoadUnaligned(const std::uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
void Store(std::uint16_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
__m256i Broadcast(std::uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// The least of sixteen 16-bit values.
std::uint16_t HorizontalMinimum(__m256i v) {
  const __m128i halves = _mm_min_epu16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(halves)) & 0xFFFF);
}

// How a path reads its predecessor's d - 1 and d + 1 neighbours.
enum class Neighbours {
  // From the aligned blocks, shuffled across the two 128-bit lanes: for predecessors written
  // just before (the previous pixel's), whose stores an unaligned load could not take over.
  kShuffled,
  // By unaligned loads at offsets -1 and +1 (the entries beyond either end are guards): for
  // predecessors written a row earlier.
  kLoaded,
  // The same for a path updated in place (the predecessor's costs are the ones being
  // overwritten): each block is stored only after the next block's loads, which still need its
  // old last entry.
  kLoadedInPlace,
};

// One path of one pixel, block by block.
template <Neighbours Kind>
struct PathStep {
  const std::uint16_t* previous;
  std::uint16_t* current;
  std::uint16_t* save_to;  // where current's old contents go before being overwritten, or null
  __m256i previous_min;
  __m256i jump;  // m(q) + P2
  __m256i minimum;
  __m256i block;     // kShuffled: block b of the predecessor; kLoadedInPlace: the last block computed
  __m256i low_pair;  // kShuffled: [high lane of block b - 1, low lane of block b]

  PathStep(const std::uint16_t* previous_costs, std::uint16_t* current_costs, std::uint16_t* save,
           std::uint16_t min_before, std::uint16_t p2)
      : previous(previous_costs),
        current(current_costs),
        save_to(save),
        previous_min(Broadcast(min_before)),
        jump(_mm256_adds_epu16(previous_min, Broadcast(p2))),
        minimum(Broadcast(kGuardPathCost)) {
    if (Kind == Neighbours::kShuffled) {
      block = Load(previous_costs);
      low_pair = _mm256_permute2x128_si256(Broadcast(kGuardPathCost), block, 0x21);
    } else {
      block = _mm256_setzero_si256();
      low_pair = block;
    }
  }

  __m256i Next(int offset, __m256i cost, __m256i p1) {
    __m256i same;
    __m256i below;
    __m256i above;
    if (Kind == Neighbours::kShuffled) {
      const __m256i above_block = Load(previous + offset + 16);
      const __m256i high_pair = _mm256_permute2x128_si256(block, above_block, 0x21);
      same = block;
      below = _mm256_alignr_epi8(block, low_pair, 14);
      above = _mm256_alignr_epi8(high_pair, block, 2);
      block = above_block;
      low_pair = high_pair;
    } else {
      same = Load(previous + offset);
      below = LoadUnaligned(previous + offset - 1);
      above = LoadUnaligned(previous + offset + 1);
    }
    // min(a + P1, b + P1) = min(a, b) + P1: the saturating addition is monotone.
    __m256i best = _mm256_min_epu16(same, _mm256_adds_epu16(_mm256_min_epu16(below, above), p1));
    best = _mm256_min_epu16(best, jump);
    const __m256i value = _mm256_adds_epu16(cost, _mm256_subs_epu16(best, previous_min));
    if (save_to) Store(save_to + offset, Load(current + offset));
    if (Kind == Neighbours::kLoadedInPlace) {
      if (offset > 0) Store(current + offset - 16, block);
      block = value;
    } else {
      Store(current + offset, value);
    }
    minimum = _mm256_min_epu16(minimum, value);
    return value;
  }

  // After the last block (kLoadedInPlace: stores it); the path's minimum.
  std::uint16_t Finish(int count) {
    if (Kind == Neighbours::kLoadedInPlace) Store(current + count - 16, block);
    return HorizontalMinimum(minimum);
  }
};

// The matching costs of a pixel, block by block: stored ones.
struct StoredCosts {
  const std::uint16_t* costs;
  __m256i Block(int offset) const { return Load(costs + offset); }
};

// Or computed from the census words, for a left pixel x whose every disparity has a right
// partner (x >= D - 1): the Hamming distance of 16-bit pieces, counted by nibbles through a
// table, the byte counts of the three pieces added and each 16-bit lane's two bytes summed.
struct CensusCosts {
  __m256i left[kCensusChunks];                // the left word's pieces, broadcast
  const std::uint16_t* right[kCensusChunks];  // the pieces of right columns x, x - 1, ... in order

  CensusCosts(std::uint64_t left_word, std::uint16_t* const right_chunks[kCensusChunks], int width, int x) {
    for (int k = 0; k < kCensusChunks; ++k) {
      left[k] = Broadcast(static_cast<std::uint16_t>(left_word >> (16 * k)));
      right[k] = right_chunks[k] + (width - 1 - x);
    }
  }

  __m256i Block(int offset) const {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2,
                                           2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i bytes = _mm256_setzero_si256();
    for (int k = 0; k < kCensusChunks; ++k) {
      const __m256i differ = _mm256_xor_si256(left[k], LoadUnaligned(right[k] + offset));
      const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(differ, nibble));
      const __m256i high = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(differ, 4), nibble));
      bytes = _mm256_add_epi8(bytes, _mm256_add_epi8(low, high));
    }
    return _mm256_maddubs_epi16(bytes, _mm256_set1_epi8(1));
  }
};

// Cuts the right census row into the reversed 16-bit pieces of path_state_view::right_chunks,
// sixteen words at a time: a 4 x 16 transposition of their pieces by unpacking, then each
// piece's sixteen values put in reverse order (pairs within the lanes, then the pairs).
void CutRightRow(const std::uint64_t* right_census, int width, std::uint16_t* const chunks[kCensusChunks]) {
  const __m256i pairs_reversed = _mm256_setr_epi8(14, 15, 6, 7, 12, 13, 4, 5, 10, 11, 2, 3, 8, 9, 0, 1, 14,
                                                  15, 6, 7, 12, 13, 4, 5, 10, 11, 2, 3, 8, 9, 0, 1);
  const __m256i pair_order = _mm256_setr_epi32(4, 0, 5, 1, 6, 2, 7, 3);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i* words = reinterpret_cast<const __m256i*>(right_census + x);
    const __m256i v0 = _mm256_loadu_si256(words);
    const __m256i v1 = _mm256_loadu_si256(words + 1);
    const __m256i v2 = _mm256_loadu_si256(words + 2);
    const __m256i v3 = _mm256_loadu_si256(words + 3);
    const __m256i t0 = _mm256_unpacklo_epi16(v0, v1);
    const __m256i t1 = _mm256_unpackhi_epi16(v0, v1);
    const __m256i t2 = _mm256_unpacklo_epi16(v2, v3);
    const __m256i t3 = _mm256_unpackhi_epi16(v2, v3);
    const __m256i u0 = _mm256_unpacklo_epi32(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi32(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi32(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi32(t1, t3);
    // Piece k of words 0, 4, 8, 12, 1, 5, 9, 13 | 2, 6, 10, 14, 3, 7, 11, 15.
    const __m256i pieces[kCensusChunks] = {_mm256_unpacklo_epi64(u0, u2), _mm256_unpackhi_epi64(u0, u2),
                                           _mm256_unpacklo_epi64(u1, u3)};
    for (int k = 0; k < kCensusChunks; ++k) {
      const __m256i reversed =
          _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pieces[k], pairs_reversed), pair_order);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(chunks[k] + (width - 16 - x)), reversed);
    }
  }
  for (; x < width; ++x) {
    const std::uint64_t word = right_census[x];
    for (int k = 0; k < kCensusChunks; ++k)
      chunks[k][width - 1 - x] = static_cast<std::uint16_t>(word >> (16 * k));
  }
}

constexpr int kPrefetchPixels = 6;

struct RowTargets {
  const std::uint16_t* forward_sums;  // what earlier sweeps left, read when accumulating
  std::uint16_t* sums;                // where this sweep's totals go
};

// The four paths of one pixel.
struct PixelPaths {
  PathStep<Neighbours::kShuffled> horizontal;
  PathStep<Neighbours::kShuffled> diagonal;
  PathStep<Neighbours::kLoadedInPlace> vertical;
  PathStep<Neighbours::kLoaded> anti_diagonal;
};

// Updates the paths of the mode block by block and writes (KeepSums) the pixel's sums.
template <int Mode, bool Accumulate, bool KeepSums, typename Costs>
__attribute__((always_inline)) inline void UpdatePixel(PixelPaths& paths, const Costs& costs,
                                                       const std::uint16_t* forward, std::uint16_t* sums,
                                                       int count, __m256i p1) {
  for (int d = 0; d < count; d += 16) {
    const __m256i block_cost = costs.Block(d);
    __m256i sum = _mm256_setzero_si256();
    if (mode_uses_horizontal(Mode)) sum = _mm256_adds_epu16(sum, paths.horizontal.Next(d, block_cost, p1));
    if (mode_uses_row_path(Mode, kDiagonal))
      sum = _mm256_adds_epu16(sum, paths.diagonal.Next(d, block_cost, p1));
    if (mode_uses_row_path(Mode, kVertical))
      sum = _mm256_adds_epu16(sum, paths.vertical.Next(d, block_cost, p1));
    if (mode_uses_row_path(Mode, kAntiDiagonal))
      sum = _mm256_adds_epu16(sum, paths.anti_diagonal.Next(d, block_cost, p1));
    if (Accumulate) sum = _mm256_adds_epu16(sum, Load(forward + d));
    if (KeepSums) Store(sums + d, sum);
  }
}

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
  // just before it is aggregated.
  const bool from_census = !source.volume && !is_marker_row(matcher, y);
  const std::uint16_t* row_cost =
      from_census ? nullptr : matcher_row_costs(source, matcher, y, state.cost_row);
  const std::uint64_t* left_census =
      from_census ? source.left_census + static_cast<std::size_t>(y) * width : nullptr;
  const std::uint64_t* right_census =
      from_census ? source.right_census + static_cast<std::size_t>(y) * width : nullptr;
  if (from_census) CutRightRow(right_census, width, state.right_chunks);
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
    const int horizontal_other = i == 0 ? own : row[x - direction];
    std::uint16_t* diagonal_column = state.column(kDiagonal, 0, x);
    const std::uint16_t diagonal_old_min = state.minimum(kDiagonal, 0, x);
    const int diagonal_other =
        predecessor_intensity(pixels, previous_row, matcher, x - direction, previous_y, own);
    std::uint16_t* vertical_column = state.column(kVertical, 0, x);
    const int anti_diagonal_other =
        predecessor_intensity(pixels, previous_row, matcher, x + direction, previous_y, own);
    PixelPaths paths{
        {horizontal_previous, horizontal_current, nullptr, horizontal_min,
         penalties[std::abs(own - horizontal_other)]},
        {diagonal_previous, diagonal_column, spare, diagonal_previous_min,
         penalties[std::abs(own - diagonal_other)]},
        {vertical_column, vertical_column, nullptr, state.minimum(kVertical, 0, x),
         penalties[std::abs(own - previous_row[x])]},
        {state.column(kAntiDiagonal, 0, x + direction), state.column(kAntiDiagonal, 0, x), nullptr,
         state.minimum(kAntiDiagonal, 0, x + direction), penalties[std::abs(own - anti_diagonal_other)]}};
    const std::uint16_t* forward = targets.forward_sums + offset;
    std::uint16_t* sums = targets.sums + offset;
    // The cost volume and the earlier sweeps' sums stream from memory: ask for them a few pixels
    // ahead (a prefetch beyond the row's end is harmless).
    const std::ptrdiff_t ahead = static_cast<std::ptrdiff_t>(direction) * kPrefetchPixels * count;
    for (int d = 0; d < count; d += 32) {
      if (!from_census)
        _mm_prefetch(reinterpret_cast<const char*>(row_cost + offset + ahead + d), _MM_HINT_T0);
      if (Accumulate) _mm_prefetch(reinterpret_cast<const char*>(forward + ahead + d), _MM_HINT_T0);
    }
    if (!from_census) {
      UpdatePixel<Mode, Accumulate, KeepSums>(paths, StoredCosts{row_cost + offset}, forward, sums, count,
                                              p1);
    } else if (x >= count - 1) {
      UpdatePixel<Mode, Accumulate, KeepSums>(
          paths, CensusCosts(left_census[x], state.right_chunks, width, x), forward, sums, count, p1);
    } else {
      avx2::PixelCosts(left_census[x], right_census, x, count, state.pixel_costs);
      UpdatePixel<Mode, Accumulate, KeepSums>(paths, StoredCosts{state.pixel_costs}, forward, sums, count,
                                              p1);
    }
    if (mode_uses_horizontal(Mode)) {
      horizontal_min = paths.horizontal.Finish(count);
      std::swap(horizontal_previous, horizontal_current);
    }
    if (mode_uses_row_path(Mode, kDiagonal)) {
      state.minimum(kDiagonal, 0, x) = paths.diagonal.Finish(count);
      diagonal_previous_min = diagonal_old_min;
      diagonal_previous = spare;  // the old column x, the predecessor of the next pixel
      std::swap(saved, spare);
    }
    if (mode_uses_row_path(Mode, kVertical)) state.minimum(kVertical, 0, x) = paths.vertical.Finish(count);
    if (mode_uses_row_path(Mode, kAntiDiagonal))
      state.minimum(kAntiDiagonal, 0, x) = paths.anti_diagonal.Finish(count);
  }
}

// The first row of a sweep, as the scalar twin's (aggregate_first_row) sixteen disparities at a
// time: its integer arithmetic never leaves 0 .. 65535 but where the saturating one gives the
// same minimum (a predecessor cost is at most 65535, and the best is at least m(q)).
template <int Mode, typename Pixel>
void FirstRow(const path_state_view& state, const sgm_matcher& matcher, const std::uint16_t* row_costs,
              const Pixel* pixels, std::uint16_t* row_sums, int y, int direction, bool accumulate) {
  const int width = static_cast<int>(matcher.width);
  const int count = state.disparity_count;
  const sgm_params& params = matcher.params;
  const Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
  const std::uint16_t* penalties = matcher.penalty_table.Data();
  const __m256i p1 = Broadcast(params.p1);
  const __m256i marker = Broadcast(kNoMatchMarker);
  const __m256i replacement = Broadcast(params.no_match_cost);
  std::uint16_t* previous = state.horizontal[0];
  std::uint16_t* current = state.horizontal[1];
  std::uint16_t previous_min = 0;
  for (int i = 0; i < width; ++i) {
    const int x = direction > 0 ? i : width - 1 - i;
    const std::uint16_t* pixel_cost = row_costs + static_cast<std::size_t>(x) * count;
    // C', which also starts the row-to-row paths.
    std::uint16_t* starts = i == 0 ? current : state.sum;
    __m256i lowest = Broadcast(kGuardPathCost);
    for (int d = 0; d < count; d += 16) {
      const __m256i cost = Load(pixel_cost + d);
      const __m256i replaced = _mm256_blendv_epi8(cost, replacement, _mm256_cmpeq_epi16(cost, marker));
      Store(starts + d, replaced);
      if (mode_uses_row_path(Mode, kDiagonal)) Store(state.column(kDiagonal, 0, x) + d, replaced);
      if (mode_uses_row_path(Mode, kVertical)) Store(state.column(kVertical, 0, x) + d, replaced);
      if (mode_uses_row_path(Mode, kAntiDiagonal)) Store(state.column(kAntiDiagonal, 0, x) + d, replaced);
      lowest = _mm256_min_epu16(lowest, replaced);
    }
    const std::uint16_t start_min = HorizontalMinimum(lowest);
    for (int path = 0; path < kRowPathCount; ++path) {
      if (mode_uses_row_path(Mode, path)) state.minimum(path, 0, x) = start_min;
    }
    if (i == 0) {
      previous_min = start_min;
    } else {
      PathStep<Neighbours::kShuffled> horizontal(previous, current, nullptr, previous_min,
                                                 penalties[std::abs(row[x] - row[x - direction])]);
      for (int d = 0; d < count; d += 16) horizontal.Next(d, Load(starts + d), p1);
      previous_min = horizontal.Finish(count);
    }
    std::uint16_t* sums = row_sums + static_cast<std::size_t>(x) * count;
    for (int d = 0; d < count; d += 16) {
      const __m256i value = Load(current + d);
      Store(sums + d, accumulate ? _mm256_adds_epu16(value, Load(sums + d)) : value);
    }
    std::swap(previous, current);
  }
}

template <int Mode, typename Pixel>
void Aggregate(sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* pixels,
               std::uint16_t* aggregated, CRowSink* sink) {
  const int width = static_cast<int>(matcher.width);
  const int count = static_cast<int>(matcher.max_disparity) + 1;
  path_state_view state = make_path_state_view(matcher.path_state.Data(), width, count, true);
  run_sweeps(matcher, aggregated, state.row_costs, sink, [&](const sweep_row& row) -> const std::uint16_t* {
    if (row.first) {
      FirstRow<Mode>(state, matcher, matcher_row_costs(source, matcher, row.y, state.cost_row), pixels,
                     row.sums, row.y, row.direction, row.accumulate);
      return row.sums;
    }
    // A row for the sink is summed into the row buffer and handed over from there, not written back.
    const RowTargets targets{row.sums, row.hand_over ? state.row_costs : row.sums};
    if (!row.kept) {
      LaterRow<Mode, false, false>(state, matcher, source, pixels, targets, row.y, row.direction);
    } else if (row.accumulate) {
      LaterRow<Mode, true, true>(state, matcher, source, pixels, targets, row.y, row.direction);
    } else {
      LaterRow<Mode, false, true>(state, matcher, source, pixels, targets, row.y, row.direction);
    }
    return targets.sums;
  });
}

template <typename Pixel>
void AggregateMode(sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* pixels,
                   std::uint16_t* aggregated, int path_mode, CRowSink* sink) {
  with_path_mode(path_mode, [&](auto mode) {
    Aggregate<decltype(mode)::value>(matcher, source, pixels, aggregated, sink);
  });
}

}  // namespace

void aggregate_paths_avx2(sgm_matcher& matcher, const sgm_cost_source& source,
                          const std::uint8_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                          CRowSink* sink) {
  AggregateMode(matcher, source, left_pixels, aggregated, path_mode, sink);
}

void aggregate_paths_avx2(sgm_matcher& matcher, const sgm_cost_source& source,
                          const std::uint16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                          CRowSink* sink) {
  AggregateMode(matcher, source, left_pixels, aggregated, path_mode, sink);
}

void aggregate_paths_avx2(sgm_matcher& matcher, const sgm_cost_source& source,
                          const std::int16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                          CRowSink* sink) {
  AggregateMode(matcher, source, left_pixels, aggregated, path_mode, sink);
}

}  // namespace stereo_matching

#pragma GCC pop_options
