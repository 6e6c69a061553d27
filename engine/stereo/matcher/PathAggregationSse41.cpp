// SSE4.1 twin of the path-aggregation kernels: eight disparities per vector with 16-bit unsigned
// saturating arithmetic; the d - 1 and d + 1 neighbours of a block come from two consecutive
// aligned blocks of the predecessor, and each path's minimum from PHMINPOSUW. The first row of a
// sweep is shared with the scalar twin. Headers come before the target pragma so that their
// inline functions stay baseline x86-64.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/PathAggregationState.h"

#pragma GCC push_options
#pragma GCC target("sse4.1,popcnt")
#include <smmintrin.h>

namespace stereo_matching {
namespace {

// The predecessor's path costs streamed block by block for one path of one pixel.
struct PathStep {
  // Both pointers must be 16-byte aligned, and the predecessor's costs must be followed by eight
  // more readable entries, which Next loads along with the last block.
  const std::uint16_t* previous;
  std::uint16_t* current;
  __m128i below_block;  // block b - 1 of the predecessor (the guard before block 0)
  __m128i block;        // block b
  // Must stay declared before jump: members are initialised in declaration order, and jump's
  // initialiser reads it.
  __m128i previous_min;
  __m128i jump;  // m(q) + P2
  __m128i minimum;

  PathStep(const std::uint16_t* previous_costs, std::uint16_t* current_costs, std::uint16_t min_before,
           std::uint16_t p2)
      : previous(previous_costs),
        current(current_costs),
        below_block(_mm_set1_epi16(static_cast<short>(kGuardPathCost))),
        block(_mm_load_si128(reinterpret_cast<const __m128i*>(previous_costs))),
        previous_min(_mm_set1_epi16(static_cast<short>(min_before))),
        jump(_mm_adds_epu16(previous_min, _mm_set1_epi16(static_cast<short>(p2)))),
        minimum(_mm_set1_epi16(static_cast<short>(kGuardPathCost))) {}

  // Call with offsets 0, 8, 16 and so on without gaps, since the predecessor's blocks are carried
  // over from call to call. For one disparity with cost 10, predecessor costs 22, 30, 40 at d - 1,
  // d, d + 1, previous_min 20, P1 5 and P2 12: best is min(30, 27, 45, 32) = 27 and the new path
  // cost is 10 + 27 - 20 = 17.
  __m128i Next(int offset, __m128i cost, __m128i p1) {
    const __m128i above_block = _mm_load_si128(reinterpret_cast<const __m128i*>(previous + offset + 8));
    // Lane i must hold the predecessor's cost at d - 1, so the last entry of block b - 1 is joined
    // to the first seven of block b; the shift by 2 bytes below does the same for d + 1.
    const __m128i below = _mm_alignr_epi8(block, below_block, 14);
    const __m128i above = _mm_alignr_epi8(above_block, block, 2);
    __m128i best = _mm_min_epu16(block, _mm_adds_epu16(below, p1));
    best = _mm_min_epu16(best, _mm_adds_epu16(above, p1));
    best = _mm_min_epu16(best, jump);
    // Since best is at most m(q) + P2, taking m(q) off keeps a path cost within the matching cost
    // plus P2, however long the path gets.
    const __m128i value = _mm_adds_epu16(cost, _mm_subs_epu16(best, previous_min));
    _mm_store_si128(reinterpret_cast<__m128i*>(current + offset), value);
    minimum = _mm_min_epu16(minimum, value);
    below_block = block;
    block = above_block;
    return value;
  }

  // Meaningful once Next has run over all blocks of the pixel. PHMINPOSUW puts the minimum in the
  // low 16 bits and its lane index above them, which the mask drops.
  std::uint16_t Minimum() const {
    return static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(minimum)) & 0xFFFF);
  }
};

template <int Path, typename Pixel>
PathStep RowPathStep(const path_state_view& state, const sgm_matcher& matcher, const Pixel* pixels,
                     const Pixel* previous_row, int x, int previous_y, int direction, int parity, int own) {
  // At a row end qx can fall one column outside the row, so the path state needs a guard column on
  // either side.
  const int qx = x + predecessor_column_step(Path, direction);
  const int other = predecessor_intensity(pixels, previous_row, matcher, qx, previous_y, own);
  // The previous row's costs are read under the opposite parity and this row's written under its
  // own, so no column is overwritten while a later pixel still needs it.
  return PathStep(state.column(Path, parity ^ 1, qx), state.column(Path, parity, x),
                  state.minimum(Path, parity ^ 1, qx), penalty_between(own, other, matcher.params));
}

// With Accumulate, row_sums must already hold the earlier sweeps' totals for this row; without it
// the old contents are overwritten unread.
template <int Mode, bool Accumulate, typename Pixel>
void LaterRow(const path_state_view& state, const sgm_matcher& matcher, const std::uint16_t* row_costs,
              const Pixel* pixels, std::uint16_t* row_sums, int y, int direction, int parity) {
  const int width = static_cast<int>(matcher.width);
  const int count = state.disparity_count;
  const std::size_t pixel_stride = static_cast<std::size_t>(count);
  // The row visited just before: y - 1 going down, y + 1 going up.
  const int previous_y = y - direction;
  const Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
  const Pixel* previous_row = pixels + static_cast<std::ptrdiff_t>(previous_y) * width;
  const __m128i p1 = _mm_set1_epi16(static_cast<short>(matcher.params.p1));
  std::uint16_t* horizontal_previous = state.horizontal[0];
  std::uint16_t* horizontal_current = state.horizontal[1];
  // With zero costs and a zero minimum, best is 0 at the first pixel, so its horizontal path cost
  // is just its matching cost.
  std::fill(horizontal_previous, horizontal_previous + count, 0);  // the path restarts at the row's start
  std::uint16_t horizontal_min = 0;
  for (int i = 0; i < width; ++i) {
    const int x = direction > 0 ? i : width - 1 - i;
    // Widened to int so that 16-bit intensities can be subtracted without wrapping: 30000 and
    // -30000 differ by 60000.
    const int own = row[x];
    const std::uint16_t* pixel_cost = row_costs + static_cast<std::size_t>(x) * pixel_stride;
    std::uint16_t* pixel_sum = row_sums + static_cast<std::size_t>(x) * pixel_stride;
    // The first pixel has no horizontal predecessor; its own intensity stands in, which also
    // avoids reading outside the row.
    const int horizontal_other = i == 0 ? own : row[x - direction];
    PathStep horizontal(horizontal_previous, horizontal_current, horizontal_min,
                        penalty_between(own, horizontal_other, matcher.params));
    // The steps are set up whatever the mode, but only those the mode uses advance and store
    // costs.
    PathStep diagonal =
        RowPathStep<kDiagonal>(state, matcher, pixels, previous_row, x, previous_y, direction, parity, own);
    PathStep vertical =
        RowPathStep<kVertical>(state, matcher, pixels, previous_row, x, previous_y, direction, parity, own);
    PathStep anti_diagonal = RowPathStep<kAntiDiagonal>(state, matcher, pixels, previous_row, x, previous_y,
                                                        direction, parity, own);
    // The disparity count must be a multiple of 8: blocks are handled whole, and each pixel's
    // costs and sums must start on a 16-byte boundary for the aligned accesses.
    for (int d = 0; d < count; d += 8) {
      const __m128i block_cost = _mm_load_si128(reinterpret_cast<const __m128i*>(pixel_cost + d));
      __m128i sum = _mm_setzero_si128();
      // Saturating sums stop at 65535, where wrapping would make a bad disparity look cheap: 40000
      // + 30000 would come out as 4464.
      if (mode_uses_horizontal(Mode)) sum = _mm_adds_epu16(sum, horizontal.Next(d, block_cost, p1));
      if (mode_uses_row_path(Mode, kDiagonal)) sum = _mm_adds_epu16(sum, diagonal.Next(d, block_cost, p1));
      if (mode_uses_row_path(Mode, kVertical)) sum = _mm_adds_epu16(sum, vertical.Next(d, block_cost, p1));
      if (mode_uses_row_path(Mode, kAntiDiagonal))
        sum = _mm_adds_epu16(sum, anti_diagonal.Next(d, block_cost, p1));
      __m128i* target = reinterpret_cast<__m128i*>(pixel_sum + d);
      if (Accumulate) sum = _mm_adds_epu16(sum, _mm_load_si128(target));
      _mm_store_si128(target, sum);
    }
    if (mode_uses_horizontal(Mode)) {
      horizontal_min = horizontal.Minimum();
      // The costs just written become the next pixel's predecessor, and the older buffer is
      // reused.
      std::swap(horizontal_previous, horizontal_current);
    }
    // Kept beside the column's costs for the next row, which looks both up under the opposite
    // parity.
    if (mode_uses_row_path(Mode, kDiagonal)) state.minimum(kDiagonal, parity, x) = diagonal.Minimum();
    if (mode_uses_row_path(Mode, kVertical)) state.minimum(kVertical, parity, x) = vertical.Minimum();
    if (mode_uses_row_path(Mode, kAntiDiagonal))
      state.minimum(kAntiDiagonal, parity, x) = anti_diagonal.Minimum();
  }
}

template <int Mode, typename Pixel>
void Aggregate(sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* pixels,
               std::uint16_t* aggregated, CRowSink* sink) {
  const int width = static_cast<int>(matcher.width);
  const path_state_view state = make_path_state_view(matcher.path_state.Data(), width,
                                                     static_cast<int>(matcher.max_disparity) + 1, false);
  // Each row is summed straight into row.sums, whether or not it is kept or handed over, and that
  // pointer is returned to run_sweeps.
  run_sweeps(matcher, aggregated, state.row_costs, sink, [&](const sweep_row& row) {
    const std::uint16_t* row_costs = matcher_row_costs(source, matcher, row.y, state.cost_row);
    // A sweep's first row has no row before it to read, so it starts the path state that LaterRow
    // then continues from row to row.
    if (row.first) {
      aggregate_first_row(state, matcher, row_costs, pixels, row.sums, row.y, row.direction, row.parity,
                          row.accumulate);
    } else if (row.accumulate) {
      LaterRow<Mode, true>(state, matcher, row_costs, pixels, row.sums, row.y, row.direction, row.parity);
    } else {
      LaterRow<Mode, false>(state, matcher, row_costs, pixels, row.sums, row.y, row.direction, row.parity);
    }
    return row.sums;
  });
}

template <typename Pixel>
void AggregateMode(sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* pixels,
                   std::uint16_t* aggregated, int path_mode, CRowSink* sink) {
  // Turns the run-time mode into a template argument, so that the mode tests in the inner loop are
  // settled at compile time.
  with_path_mode(path_mode, [&](auto mode) {
    Aggregate<decltype(mode)::value>(matcher, source, pixels, aggregated, sink);
  });
}

}  // namespace

void aggregate_paths_sse41(sgm_matcher& matcher, const sgm_cost_source& source,
                           const std::uint8_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                           CRowSink* sink) {
  AggregateMode(matcher, source, left_pixels, aggregated, path_mode, sink);
}

void aggregate_paths_sse41(sgm_matcher& matcher, const sgm_cost_source& source,
                           const std::uint16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                           CRowSink* sink) {
  AggregateMode(matcher, source, left_pixels, aggregated, path_mode, sink);
}

void aggregate_paths_sse41(sgm_matcher& matcher, const sgm_cost_source& source,
                           const std::int16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                           CRowSink* sink) {
  AggregateMode(matcher, source, left_pixels, aggregated, path_mode, sink);
}

}  // namespace stereo_matching

#pragma GCC pop_options
