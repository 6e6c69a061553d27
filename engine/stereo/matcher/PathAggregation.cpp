/*
 * Aggregates matching costs along several paths per pixel with the semi-global matching recurrence
 * and adds the path costs into one sum per disparity. aggregate_paths and the fixed-mode entry
 * points go through Dispatch to a vector kernel or to AggregateScalar, which lays out its working
 * memory with make_path_state_view and lets run_sweeps call it for each row. The first row of a
 * sweep goes to FirstRow, which gives the row paths their start values; later rows go to LaterRow,
 * which reads the previous row's path costs under the opposite parity. FirstRow must therefore
 * come first in each sweep.
 */
#include "engine/stereo/matcher/PathAggregation.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/PathAggregationState.h"

namespace stereo_matching {
namespace {

// Counted in 16-bit elements, not bytes, because the whole path state is one array of uint16_t.
constexpr std::size_t kBlockAlignment = CAlignedBuffer<std::uint16_t>::kAlignment / sizeof(std::uint16_t);

// Rounds up to a multiple of kBlockAlignment: with a value of 32, 33 becomes 64 and 64 stays 64.
std::size_t RoundUp(std::size_t count) {
  return (count + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
}

struct StateSizes {
  std::size_t stride;
  std::size_t row_costs;
  std::size_t row_minima;
};

// Each column holds its disparities followed by guard entries. The two extra columns stand for x =
// -1 and x = width, so that a diagonal predecessor outside the image still has memory to read.
StateSizes SizesOf(int width, int disparity_count) {
  const std::size_t stride = static_cast<std::size_t>(disparity_count) + kGuardEntries;
  const std::size_t columns = static_cast<std::size_t>(width) + 2;
  return {stride, RoundUp(columns * stride), RoundUp(columns)};
}

// With accumulate the row is added to what an earlier sweep left there; without it old contents
// are overwritten, so the buffer needs no clearing beforehand.
void StoreSum(std::uint16_t* aggregated, const std::uint16_t* sum, int count, bool accumulate) {
  for (int d = 0; d < count; ++d) aggregated[d] = accumulate ? saturated_add(aggregated[d], sum[d]) : sum[d];
}

// 255 is the value of kNoMatchMarker. Only FirstRow makes this replacement; LaterRow passes the
// marker on as an ordinary cost of 255.
std::uint16_t NoMatchReplaced(std::uint16_t cost, const sgm_params& params) {
  return cost == 255 ? params.no_match_cost : cost;
}

// Starts the row paths with the pixel's own costs and runs the horizontal path along the row. The
// row sums receive the horizontal path alone, because the other paths have no predecessor row yet.
template <typename Pixel>
void FirstRow(const path_state_view& state, const sgm_matcher& matcher, const std::uint16_t* row_costs,
              const Pixel* pixels, std::uint16_t* row_sums, int y, int direction, int parity,
              bool accumulate) {
  const int width = static_cast<int>(matcher.width);
  const int count = state.disparity_count;
  const sgm_params& params = matcher.params;
  const Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
  std::uint16_t* previous = state.horizontal[0];
  std::uint16_t* current = state.horizontal[1];
  std::uint16_t previous_min = 0;
  for (int i = 0; i < width; ++i) {
    // The scan follows the sweep: direction 1 goes left to right, otherwise right to left, so x -
    // direction is the pixel just handled.
    const int x = direction > 0 ? i : width - 1 - i;
    const std::uint16_t* pixel_cost = row_costs + static_cast<std::size_t>(x) * count;
    // Here the buffer holds the pixel's own costs after marker replacement, not a sum over paths.
    std::uint16_t* sum = state.sum;
    std::uint16_t start_min = kGuardPathCost;
    for (int d = 0; d < count; ++d) {
      sum[d] = NoMatchReplaced(pixel_cost[d], params);
      start_min = std::min(start_min, sum[d]);
    }
    // Stored under this row's parity, where the next row looks for its predecessors through parity
    // ^ 1.
    for (int path = 0; path < kRowPathCount; ++path) {
      if (!mode_uses_row_path(params.path_mode, path)) continue;
      std::copy(sum, sum + count, state.column(path, parity, x));
      state.minimum(path, parity, x) = start_min;
    }
    if (i == 0) {
      std::copy(sum, sum + count, current);
      previous_min = start_min;
    } else {
      // The cost of arriving from any disparity of the neighbour, however far away; the penalty
      // depends on both intensities.
      const int jump = previous_min + penalty_between(row[x], row[x - direction], params);
      std::uint16_t current_min = kGuardPathCost;
      for (int d = 0; d < count; ++d) {
        const int below = (d > 0 ? previous[d - 1] : kGuardPathCost) + params.p1;
        const int above = previous[d + 1] + params.p1;  // previous[count] is the guard
        const int best = std::min({static_cast<int>(previous[d]), below, above, jump});
        // Subtracting the previous minimum keeps the values from growing along the row: best is at
        // most jump, so the result is at most the pixel cost plus the penalty. The arithmetic is
        // in int, so the clamp is what brings it into 16 bits.
        const int value = std::clamp(sum[d] + best - previous_min, 0, 65535);
        current[d] = static_cast<std::uint16_t>(value);
        current_min = std::min(current_min, current[d]);
      }
      previous_min = current_min;
    }
    StoreSum(row_sums + static_cast<std::size_t>(x) * count, current, count, accumulate);
    std::swap(previous, current);
  }
}

// One path's step in a row after the sweep's first; returns the new minimum m(p).
std::uint16_t UpdatePath(const std::uint16_t* previous, std::uint16_t previous_min, std::uint16_t p1,
                         std::uint16_t p2, const std::uint16_t* pixel_cost, std::uint16_t* current,
                         int count) {
  // With previous costs 10, 4, 9, minimum 4, p1 = 3 and p2 = 6, jump is 10. At d = 0 the
  // candidates are 10, 4 + 3 = 7 and 10, so best is 7, and a pixel cost of 5 gives 5 + 7 - 4 = 8.
  const std::uint16_t jump = saturated_add(previous_min, p2);
  std::uint16_t current_min = kGuardPathCost;
  for (int d = 0; d < count; ++d) {
    const std::uint16_t below = d > 0 ? saturated_add(previous[d - 1], p1) : kGuardPathCost;
    // At d = count - 1 this reads previous[count], a guard entry. The loop writes only count
    // entries, which keeps the guards intact for the next step.
    const std::uint16_t above = saturated_add(previous[d + 1], p1);
    const std::uint16_t best = std::min({previous[d], below, above, jump});
    current[d] = saturated_add(pixel_cost[d], saturated_sub(best, previous_min));
    current_min = std::min(current_min, current[d]);
  }
  return current_min;
}

// The first path overwrites the sum, so the buffer carries nothing over from the pixel before.
void AddTo(std::uint16_t* sum, const std::uint16_t* path_costs, int count, bool first_path) {
  for (int d = 0; d < count; ++d) sum[d] = first_path ? path_costs[d] : saturated_add(sum[d], path_costs[d]);
}

// Updates the horizontal path and the selected row paths for each pixel, then stores their sum.
// The horizontal path depends on the scan order, while the row paths read only the previous row.
template <typename Pixel>
void LaterRow(const path_state_view& state, const sgm_matcher& matcher, const std::uint16_t* row_costs,
              const Pixel* pixels, std::uint16_t* row_sums, int y, int direction, int parity, bool accumulate,
              int path_mode) {
  const int width = static_cast<int>(matcher.width);
  const int count = state.disparity_count;
  const sgm_params& params = matcher.params;
  // The row handled just before: the one above when direction is 1, the one below when it is -1.
  const int previous_y = y - direction;
  const Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
  const Pixel* previous_row = pixels + static_cast<std::ptrdiff_t>(previous_y) * width;
  std::uint16_t* horizontal_previous = state.horizontal[0];
  std::uint16_t* horizontal_current = state.horizontal[1];
  // With zero costs and a zero minimum, best is 0 at the first pixel, so the path starts there
  // with the plain pixel cost. Only count entries are cleared and the guard behind them stays.
  std::fill(horizontal_previous, horizontal_previous + count, 0);  // the path restarts at the row's start
  std::uint16_t horizontal_min = 0;
  for (int i = 0; i < width; ++i) {
    const int x = direction > 0 ? i : width - 1 - i;
    const int own = row[x];
    const std::uint16_t* pixel_cost = row_costs + static_cast<std::size_t>(x) * count;
    bool first_path = true;
    if (mode_uses_horizontal(path_mode)) {
      // The row's first pixel has no horizontal neighbour; its own intensity stands in, and the
      // zeroed costs make the jump irrelevant there.
      const int other = i == 0 ? own : row[x - direction];
      horizontal_min = UpdatePath(horizontal_previous, horizontal_min, params.p1,
                                  penalty_between(own, other, params), pixel_cost, horizontal_current, count);
      // After the swap horizontal_previous holds the costs just computed, which are both the ones
      // to add and the predecessor of the next pixel.
      std::swap(horizontal_previous, horizontal_current);
      AddTo(state.sum, horizontal_previous, count, first_path);
      first_path = false;
    }
    for (int path = 0; path < kRowPathCount; ++path) {
      if (!mode_uses_row_path(path_mode, path)) continue;
      // May be -1 or width at the image border; the guard columns of the state cover those two
      // positions.
      const int qx = x + predecessor_column_step(path, direction);
      const int other = predecessor_intensity(pixels, previous_row, matcher, qx, previous_y, own);
      std::uint16_t* current = state.column(path, parity, x);
      // Reading parity ^ 1 and writing parity keeps the previous row whole until this row is done,
      // as neighbouring pixels may share a predecessor column.
      state.minimum(path, parity, x) =
          UpdatePath(state.column(path, parity ^ 1, qx), state.minimum(path, parity ^ 1, qx), params.p1,
                     penalty_between(own, other, params), pixel_cost, current, count);
      AddTo(state.sum, current, count, first_path);
      first_path = false;
    }
    StoreSum(row_sums + static_cast<std::size_t>(x) * count, state.sum, count, accumulate);
  }
}

// Supplies the row callback for run_sweeps, which decides the row order, direction, parity and
// whether sums accumulate. matcher.path_state must already hold path_state_elements values for
// this width and disparity count.
template <typename Pixel>
void AggregateScalar(sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* pixels,
                     std::uint16_t* aggregated, int path_mode, CRowSink* sink) {
  const int width = static_cast<int>(matcher.width);
  // Both parities get their own memory (single_row is false), since updating in place could
  // overwrite a predecessor column that a later pixel still needs.
  const path_state_view state = make_path_state_view(matcher.path_state.Data(), width,
                                                     static_cast<int>(matcher.max_disparity) + 1, false);
  run_sweeps(matcher, aggregated, state.row_costs, sink, [&](const sweep_row& row) {
    // cost_row and row_costs are separate buffers: the first receives costs computed from census
    // words, the second is handed to run_sweeps.
    const std::uint16_t* row_costs = matcher_row_costs(source, matcher, row.y, state.cost_row);
    if (row.first) {
      FirstRow(state, matcher, row_costs, pixels, row.sums, row.y, row.direction, row.parity, row.accumulate);
    } else {
      LaterRow(state, matcher, row_costs, pixels, row.sums, row.y, row.direction, row.parity, row.accumulate,
               path_mode);
    }
    return row.sums;
  });
}

template <typename Pixel>
void Dispatch(sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* pixels,
              std::uint16_t* aggregated, int path_mode, CRowSink* sink) {
  // The AVX2 kernel is chosen only for disparity counts that are multiples of 16. A max_disparity
  // of 63 gives 64 and qualifies; 71 gives 72, which goes to SSE4.1 or the scalar code even when
  // avx2 is requested.
  const bool sixteen_wide = (matcher.max_disparity + 1) % 16 == 0;
  if (matcher.isa == kernel_isa::avx2 && sixteen_wide && cpu_supports_avx2()) {
    aggregate_paths_avx2(matcher, source, pixels, aggregated, path_mode, sink);
  } else if (matcher.isa != kernel_isa::scalar && cpu_supports_sse41()) {
    aggregate_paths_sse41(matcher, source, pixels, aggregated, path_mode, sink);
  } else {
    aggregate_paths_scalar(matcher, source, pixels, aggregated, path_mode, sink);
  }
}

}  // namespace

// Returns the costs of row y, either in place from a ready volume or computed into buffer, which
// then needs width * count elements. A result in buffer lasts only until the next call that uses
// the same buffer.
const std::uint16_t* matcher_row_costs(const sgm_cost_source& source, const sgm_matcher& matcher, int y,
                                       std::uint16_t* buffer) {
  const std::size_t width = matcher.width;
  const int count = static_cast<int>(matcher.max_disparity) + 1;
  if (source.volume) return source.volume + static_cast<std::size_t>(y) * width * count;
  if (is_marker_row(matcher, y)) {
    std::fill(buffer, buffer + width * count, kNoMatchMarker);
  } else {
    // The census pointers are moved to row y and the kernel is asked for row 0 alone, so the costs
    // land at the start of buffer.
    compute_cost_rows_isa(matcher.isa, source.left_census + y * width, source.right_census + y * width,
                          static_cast<int>(width), count, buffer, 0, 1);
  }
  return buffer;
}

// Must count the same pieces as make_path_state_view lays out, or the view runs past the end of
// its memory. The count is for two rows per path, so it also suffices for the single-row layout.
std::size_t path_state_elements(int width, int disparity_count) {
  const StateSizes sizes = SizesOf(width, disparity_count);
  const std::size_t row_costs = static_cast<std::size_t>(width) * disparity_count;
  const std::size_t chunk_row = RoundUp(static_cast<std::size_t>(width) + kBlockAlignment);
  return kRowPathCount * 2 * (kBlockAlignment + sizes.row_costs + sizes.row_minima) + kBlockAlignment +
         6 * RoundUp(sizes.stride) + 2 * RoundUp(row_costs) + kCensusChunks * chunk_row;
}

// Divides one array into the rows, blocks and buffers of the path state. Every piece is a multiple
// of kBlockAlignment long, so each starts as well aligned as base. Guards and border minima are
// written again on each call, and earlier path costs are lost.
path_state_view make_path_state_view(std::uint16_t* base, int width, int disparity_count, bool single_row) {
  const StateSizes sizes = SizesOf(width, disparity_count);
  const std::size_t block = RoundUp(sizes.stride);
  path_state_view state;
  state.width = width;
  state.disparity_count = disparity_count;
  state.stride = static_cast<int>(sizes.stride);
  std::uint16_t* next = base;
  // Each row of column blocks, and the group of single blocks, follows a run of guards, so that
  // the entry before a block's first (its disparity -1) is a guard too.
  const auto guards = [&next](std::size_t count) {
    // Fills and hands out the next count entries, moving the cursor past them.
    std::fill(next, next + count, kGuardPathCost);
    std::uint16_t* start = next;
    next += count;
    return start;
  };
  for (int path = 0; path < kRowPathCount; ++path) {
    for (int parity = 0; parity < 2; ++parity) {
      // Both parities then name the same memory, so a kernel using this layout updates its columns
      // in place.
      if (single_row && parity == 1) {
        state.costs[path][1] = state.costs[path][0];
        state.minima[path][1] = state.minima[path][0];
        continue;
      }
      guards(kBlockAlignment);
      // The fill covers the border columns too. Since columns are written only for x = 0..width -
      // 1 here, those two keep their guards through the whole sweep.
      state.costs[path][parity] = guards(sizes.row_costs);
      state.minima[path][parity] = next;
      // A path entering from outside finds guard costs and a minimum of 0, so its jump candidate
      // is just the penalty. The minima between the borders stay unset until a first row writes
      // them.
      state.minimum(path, parity, -1) = 0;
      state.minimum(path, parity, width) = 0;
      next += sizes.row_minima;
    }
  }
  guards(kBlockAlignment);
  std::uint16_t* blocks[6];
  for (std::uint16_t*& b : blocks) b = guards(block);
  state.horizontal[0] = blocks[0];
  state.horizontal[1] = blocks[1];
  state.saved[0] = blocks[2];
  state.saved[1] = blocks[3];
  state.sum = blocks[4];
  state.pixel_costs = blocks[5];
  // The row buffers and chunks from here on are only assigned, not filled; their users must write
  // before they read.
  state.row_costs = next;
  next += RoundUp(static_cast<std::size_t>(width) * disparity_count);
  state.cost_row = next;
  next += RoundUp(static_cast<std::size_t>(width) * disparity_count);
  const std::size_t chunk_row = RoundUp(static_cast<std::size_t>(width) + kBlockAlignment);
  for (int chunk = 0; chunk < kCensusChunks; ++chunk) {
    state.right_chunks[chunk] = next;
    next += chunk_row;
  }
  return state;
}

// These overloads make the file-local template callable from other sources, one for each pixel
// type.
void aggregate_first_row(const path_state_view& state, const sgm_matcher& matcher,
                         const std::uint16_t* row_costs, const std::uint8_t* pixels, std::uint16_t* row_sums,
                         int y, int direction, int parity, bool accumulate) {
  FirstRow(state, matcher, row_costs, pixels, row_sums, y, direction, parity, accumulate);
}

void aggregate_first_row(const path_state_view& state, const sgm_matcher& matcher,
                         const std::uint16_t* row_costs, const std::uint16_t* pixels, std::uint16_t* row_sums,
                         int y, int direction, int parity, bool accumulate) {
  FirstRow(state, matcher, row_costs, pixels, row_sums, y, direction, parity, accumulate);
}

void aggregate_first_row(const path_state_view& state, const sgm_matcher& matcher,
                         const std::uint16_t* row_costs, const std::int16_t* pixels, std::uint16_t* row_sums,
                         int y, int direction, int parity, bool accumulate) {
  FirstRow(state, matcher, row_costs, pixels, row_sums, y, direction, parity, accumulate);
}

void aggregate_paths_scalar(sgm_matcher& matcher, const sgm_cost_source& source,
                            const std::uint8_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                            CRowSink* sink) {
  AggregateScalar(matcher, source, left_pixels, aggregated, path_mode, sink);
}

void aggregate_paths_scalar(sgm_matcher& matcher, const sgm_cost_source& source,
                            const std::uint16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                            CRowSink* sink) {
  AggregateScalar(matcher, source, left_pixels, aggregated, path_mode, sink);
}

void aggregate_paths_scalar(sgm_matcher& matcher, const sgm_cost_source& source,
                            const std::int16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                            CRowSink* sink) {
  AggregateScalar(matcher, source, left_pixels, aggregated, path_mode, sink);
}

// Accepts exactly the modes that have fixed-mode entry points below: 0 to 3 and 8.
bool is_valid_path_mode(int path_mode) { return (path_mode >= 0 && path_mode <= 3) || path_mode == 8; }

// Each entry point works on a finished cost volume, passes its own mode number to Dispatch and
// uses no row sink. aggregate_paths_8u_3, for instance, takes 8-bit pixels and passes mode 3.
#define QUIVANE_AGGREGATE_PATHS(suffix, Pixel, mode)                                            \
  void aggregate_paths_##suffix##_##mode(sgm_matcher& matcher, const std::uint16_t* cost,       \
                                         const Pixel* left_pixels, std::uint16_t* aggregated) { \
    Dispatch(matcher, volume_source(cost), left_pixels, aggregated, mode, nullptr);             \
  }
QUIVANE_AGGREGATE_PATHS(8u, std::uint8_t, 0)
QUIVANE_AGGREGATE_PATHS(8u, std::uint8_t, 1)
QUIVANE_AGGREGATE_PATHS(8u, std::uint8_t, 2)
QUIVANE_AGGREGATE_PATHS(8u, std::uint8_t, 3)
QUIVANE_AGGREGATE_PATHS(8u, std::uint8_t, 8)
QUIVANE_AGGREGATE_PATHS(16u, std::uint16_t, 0)
QUIVANE_AGGREGATE_PATHS(16u, std::uint16_t, 1)
QUIVANE_AGGREGATE_PATHS(16u, std::uint16_t, 2)
QUIVANE_AGGREGATE_PATHS(16u, std::uint16_t, 3)
QUIVANE_AGGREGATE_PATHS(16u, std::uint16_t, 8)
QUIVANE_AGGREGATE_PATHS(16s, std::int16_t, 0)
QUIVANE_AGGREGATE_PATHS(16s, std::int16_t, 1)
QUIVANE_AGGREGATE_PATHS(16s, std::int16_t, 2)
QUIVANE_AGGREGATE_PATHS(16s, std::int16_t, 3)
QUIVANE_AGGREGATE_PATHS(16s, std::int16_t, 8)
#undef QUIVANE_AGGREGATE_PATHS

void aggregate_paths(sgm_matcher& matcher, const sgm_cost_source& source, const std::uint8_t* left_pixels,
                     std::uint16_t* aggregated, CRowSink* sink) {
  // Here the mode comes from the matcher's parameters, and the source may be census planes as well
  // as a volume.
  Dispatch(matcher, source, left_pixels, aggregated, matcher.params.path_mode, sink);
}

void aggregate_paths(sgm_matcher& matcher, const sgm_cost_source& source, const std::uint16_t* left_pixels,
                     std::uint16_t* aggregated, CRowSink* sink) {
  Dispatch(matcher, source, left_pixels, aggregated, matcher.params.path_mode, sink);
}

void aggregate_paths(sgm_matcher& matcher, const sgm_cost_source& source, const std::int16_t* left_pixels,
                     std::uint16_t* aggregated, CRowSink* sink) {
  Dispatch(matcher, source, left_pixels, aggregated, matcher.params.path_mode, sink);
}

}  // namespace stereo_matching
