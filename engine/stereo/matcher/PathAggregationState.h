// Working state of the path-aggregation kernels, shared by their scalar and vector twins.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "engine/stereo/matcher/CancelFlag.h"
#include "engine/stereo/matcher/CensusPattern.h"
#include "engine/stereo/matcher/MatchingCost.h"
#include "engine/stereo/matcher/PathAggregation.h"
#include "engine/stereo/matcher/SgmMatcher.h"

namespace stereo_matching {

// Path cost of a missing predecessor: the guard disparities -1 and D, and the guard columns.
constexpr std::uint16_t kGuardPathCost = 65535;

// The row-to-row paths, by their index in path_state_view.
enum row_path { kDiagonal = 0, kVertical = 1, kAntiDiagonal = 2, kRowPathCount = 3 };

// Constant expressions for a constant mode: the vector twins, compiled per mode, drop the paths
// the mode does not use.
constexpr bool mode_uses_horizontal(int path_mode) { return path_mode == 0 || path_mode == 8; }
constexpr bool mode_uses_row_path(int path_mode, int path) { return path_mode == 8 || path_mode == path + 1; }

// Calls kernel(std::integral_constant<int, Mode>()) with the path mode as a constant (any mode
// but 0 .. 3 as 8), so that a twin compiles one kernel per mode.
template <typename ModeKernel>
void with_path_mode(int path_mode, const ModeKernel& kernel) {
  switch (path_mode) {
    case 0:
      kernel(std::integral_constant<int, 0>());
      break;
    case 1:
      kernel(std::integral_constant<int, 1>());
      break;
    case 2:
      kernel(std::integral_constant<int, 2>());
      break;
    case 3:
      kernel(std::integral_constant<int, 3>());
      break;
    default:
      kernel(std::integral_constant<int, 8>());
      break;
  }
}

// 16-bit pieces of a census word (44 bits used).
constexpr int kCensusChunks = 3;

// Entries of a column block beyond its D path costs: the guard L(q, D) and padding, so that a
// 32-byte load of the block after the last one reads guards.
constexpr int kGuardEntries = 16;

// The path costs kept while a sweep runs, carved out of sgm_matcher::path_state. Each column's
// block has D + kGuardEntries entries, the extra ones holding kGuardPathCost, and starts on a
// 32-byte boundary; each row of blocks, and the group of single blocks, follows a run of guards,
// so that the entry before any block is a guard. Row-to-row paths keep a row of width + 2 columns: column x
// of the image is block x + 1, and blocks 0 and width + 1 are guard columns (all entries kGuardPathCost,
// minimum 0). The scalar and SSE4.1 twins keep two such rows per path (previous and current, by
// parity); the AVX2 twin one row updated in place (both parities alias it), saving the
// diagonal's overwritten column in `saved`. The horizontal path keeps two blocks.
struct path_state_view {
  int width = 0;
  int disparity_count = 0;
  int stride = 0;  // entries per column block
  std::uint16_t* costs[kRowPathCount][2] = {};
  std::uint16_t* minima[kRowPathCount][2] = {};
  std::uint16_t* horizontal[2] = {};
  std::uint16_t* saved[2] = {};          // two column blocks
  std::uint16_t* sum = nullptr;          // one block: the mode's paths summed for a pixel
  std::uint16_t* pixel_costs = nullptr;  // one block: a pixel's matching costs
  std::uint16_t* row_costs = nullptr;    // width * D: the final costs of one row for a row sink
  std::uint16_t* cost_row = nullptr;     // width * D: the matching costs of one row
  // The right census words of one row cut into 16-bit pieces, in reverse column order: piece k
  // of the word at column x is right_chunks[k][width - 1 - x]. Room for width + 32 entries.
  std::uint16_t* right_chunks[kCensusChunks] = {};

  std::uint16_t* column(int path, int parity, int x) const {
    return costs[path][parity] + static_cast<std::ptrdiff_t>(x + 1) * stride;
  }
  std::uint16_t& minimum(int path, int parity, int x) const { return minima[path][parity][x + 1]; }
};

// Elements of sgm_matcher::path_state the kernels need.
std::size_t path_state_elements(int width, int disparity_count);
// Lays the view over `base` and sets every guard (entries and columns); `single_row` lets both
// parities of a path share one row.
path_state_view make_path_state_view(std::uint16_t* base, int width, int disparity_count, bool single_row);

// True for the matcher rows that lie in the image's first or last kCensusHalfHeight rows, which
// have no census words and carry the cost marker throughout.
inline bool is_marker_row(const sgm_matcher& matcher, int y) {
  const int image_row = matcher.first_image_row + y;
  return image_row < kCensusHalfHeight || image_row >= matcher.image_height - kCensusHalfHeight;
}

// The matching costs of matcher row y (width * D, a pixel's disparities adjacent): a row of the
// volume, or computed into `buffer` from the census planes by the matcher's kernels.
const std::uint16_t* matcher_row_costs(const sgm_cost_source& source, const sgm_matcher& matcher, int y,
                                       std::uint16_t* buffer);

inline std::uint16_t saturated_add(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(a + b, 65535u));
}
inline std::uint16_t saturated_sub(std::uint16_t a, std::uint16_t b) {
  return static_cast<std::uint16_t>(a > b ? a - b : 0);
}

// max(trunc(p2_base - difference * p2_slope), p2_floor) in single precision, within 0..65535.
inline std::uint16_t adaptive_penalty(int abs_difference, const sgm_params& params) {
  const float value =
      static_cast<float>(params.p2_base) - static_cast<float>(abs_difference) * params.p2_slope;
  // trunc(value) > floor exactly when value > floor (floor is whole); the conversion truncates.
  if (!(value > static_cast<float>(params.p2_floor))) return params.p2_floor;
  if (value >= 65535.0f) return 65535;
  return static_cast<std::uint16_t>(static_cast<int>(value));
}

// Column offset of the predecessor on a row-to-row path, in sweep direction.
constexpr int predecessor_column_step(int path, int direction) {
  return path == kDiagonal ? -direction : path == kAntiDiagonal ? direction : 0;
}

// Intensity of predecessor (qx, qy) (matcher rows and columns; `previous_row` holds row qy) of
// pixel p with intensity `own`. A column outside the row is read at its row-major position
// qy * width + qx, which is a pixel of the neighbouring row; when that position lies outside the
// whole image the pixel's own intensity stands in.
template <typename Pixel>
int predecessor_intensity(const Pixel* pixels, const Pixel* previous_row, const sgm_matcher& matcher, int qx,
                          int qy, int own) {
  const std::ptrdiff_t width = matcher.width;
  if (qx >= 0 && qx < width) return previous_row[qx];
  const std::ptrdiff_t position = static_cast<std::ptrdiff_t>(qy) * width + qx;
  const std::ptrdiff_t lowest = -static_cast<std::ptrdiff_t>(matcher.first_image_row) * width;
  const std::ptrdiff_t end =
      static_cast<std::ptrdiff_t>(matcher.image_height - matcher.first_image_row) * width;
  if (position < lowest || position >= end) return own;
  return pixels[position];
}

inline std::uint16_t penalty_between(int own, int other, const sgm_params& params) {
  return adaptive_penalty(std::abs(own - other), params);
}

// The rows a sweep visits, in its order: from its first row (the matcher's first, or its last
// for a backward sweep) to the far end of the selection band. Rows beyond that end reach no
// selected row on this sweep's paths; rows before the band's near end only carry path state.
struct sweep_rows {
  int start;
  int end;  // inclusive
  int direction;
};
inline sweep_rows rows_of_sweep(const sgm_matcher& matcher, int sweep) {
  const sgm_row_band band = selection_rows(matcher);
  if (sweep == 0) return {0, band.last, 1};
  return {static_cast<int>(matcher.height) - 1, band.first, -1};
}

// One row of a sweep, as run_sweeps hands it to a twin's row kernel.
struct sweep_row {
  int y;
  int direction;        // +1 top-down, -1 bottom-up
  int parity;           // of the row-to-row state: 0 on the sweep's first row, then alternating
  bool first;           // the sweep's first row
  bool kept;            // in the selection band
  bool accumulate;      // a kept row of a later sweep: add to what the earlier sweeps left in `sums`
  bool hand_over;       // a kept row of the last sweep, with a row sink
  std::uint16_t* sums;  // the row of the aggregated buffer; for rows outside the band, scratch
};

// The sweeps of the path aggregation, shared by the twins: `aggregate_row(row)` is called for
// each row a sweep visits, in its order, and returns where it left the row's final costs; those
// of hand_over rows go to the sink. Rows outside the selection band only carry the path state
// on: their sums go to `scratch`. The matcher's cancel flag is read before every row (a row of
// a large image takes milliseconds, a whole pass seconds), and once it is raised the sweeps end.
template <typename RowKernel>
void run_sweeps(const sgm_matcher& matcher, std::uint16_t* aggregated, std::uint16_t* scratch, CRowSink* sink,
                const RowKernel& aggregate_row) {
  const sgm_row_band band = selection_rows(matcher);
  for (int sweep = 0; sweep < matcher.params.pass_count; ++sweep) {
    const sweep_rows rows = rows_of_sweep(matcher, sweep);
    const bool last_sweep = sweep + 1 == matcher.params.pass_count;
    for (int y = rows.start;; y += rows.direction) {
      if (is_cancelled(matcher.cancel)) return;
      const bool kept = y >= band.first && y <= band.last;
      const sweep_row row{y,
                          rows.direction,
                          std::abs(y - rows.start) & 1,
                          y == rows.start,
                          kept,
                          kept && sweep > 0,
                          kept && last_sweep && sink,
                          kept ? aggregated_row(matcher, aggregated, y) : scratch};
      const std::uint16_t* finished = aggregate_row(row);
      if (row.hand_over) sink->Row(y, finished);
      if (y == rows.end) break;
    }
  }
}

// The first row of a sweep (row y with costs `row_costs`, direction +1 or -1), one disparity at a time: the
// sweep's first pixel takes C' on every path; the rest of the row aggregates the horizontal path on C' (the
// cost marker replaced by no_match_cost) and starts the row-to-row paths of the mode at C'. `row_sums` (the
// row's aggregated costs) receives (or, when accumulating, adds) the horizontal path cost. The row-to-row
// state goes to row parity `parity`.
void aggregate_first_row(const path_state_view& state, const sgm_matcher& matcher,
                         const std::uint16_t* row_costs, const std::uint8_t* pixels, std::uint16_t* row_sums,
                         int y, int direction, int parity, bool accumulate);
void aggregate_first_row(const path_state_view& state, const sgm_matcher& matcher,
                         const std::uint16_t* row_costs, const std::uint16_t* pixels, std::uint16_t* row_sums,
                         int y, int direction, int parity, bool accumulate);
void aggregate_first_row(const path_state_view& state, const sgm_matcher& matcher,
                         const std::uint16_t* row_costs, const std::int16_t* pixels, std::uint16_t* row_sums,
                         int y, int direction, int parity, bool accumulate);

}  // namespace stereo_matching
