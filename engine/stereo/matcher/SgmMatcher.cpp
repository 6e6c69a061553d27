/*
 * Runs semi-global matching over an image split into horizontal strips, each with its own matcher.
 * create_sgm_strips sizes the strips and allocates their matchers; a run then visits the strips
 * through ForEachStrip and hands each one to Select, which couples path aggregation with row
 * selection. Costs come either from a caller's volume or from census planes that each strip fills
 * just before aggregating, which need reserve_strip_census after the strips are created. Strips
 * read the same inputs, overlap rows included, but write only their own core rows of the output
 * planes, so they need no locking.
 */
#include "engine/stereo/matcher/SgmMatcher.h"

#include <algorithm>
#include <new>

#include "engine/stereo/matcher/CRowSelection.h"
#include "engine/stereo/matcher/CancelFlag.h"
#include "engine/stereo/matcher/CensusTransform.h"
#include "engine/stereo/matcher/DisparitySelection.h"
#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/PathAggregation.h"
#include "engine/stereo/matcher/PathAggregationState.h"

namespace stereo_matching {
namespace {

// Taking the minimum relies on kernel_isa values being ordered from least to most capable.
kernel_isa Capped(kernel_isa requested) { return std::min(requested, best_kernel_isa()); }

// The source from image row `row` on.
sgm_cost_source FromRow(const sgm_cost_source& source, std::size_t row, std::size_t width,
                        std::size_t count) {
  // Only the pointers that are set are moved, so a volume source stays a volume source and a
  // census source stays a census source. A volume holds `count` costs per pixel and a census plane
  // one word: at row 17, width 640 and 64 disparities the offsets are 696320 costs and 10880
  // words.
  sgm_cost_source moved;
  if (source.volume) moved.volume = source.volume + row * width * count;
  if (source.left_census) moved.left_census = source.left_census + row * width;
  if (source.right_census) moved.right_census = source.right_census + row * width;
  return moved;
}

template <typename Pixel>
void Select(sgm_matcher& matcher, const sgm_cost_source& source, const Pixel* left_pixels, float* left_plane,
            float* right_plane) {
  // The selection object is passed into the aggregation, so rows are selected while the sweeps
  // run; Flush then finishes what is still pending once the last row has arrived.
  CRowSelection selection(matcher, left_plane, right_plane);
  aggregate_paths(matcher, source, left_pixels, matcher.aggregated.Data(), &selection);
  // After a cancel the rows the aggregation did not reach have no selection to finish.
  if (!is_cancelled(matcher.cancel)) selection.Flush();
}

// Runs body(i) for every strip i: on the calling thread for a single strip, else on a team of
// `threads` threads with a static schedule in chunks of strip_count / threads strips. Each
// strip's matcher writes its core rows into the whole-image planes: the cores are disjoint, so
// the strips need no planes of their own and nothing is copied.
template <typename StripBody>
void ForEachStrip(const sgm_strips& strips, int threads, const StripBody& body) {
  const int strip_count = static_cast<int>(strips.matchers.size());
  if (strip_count == 1) {
    body(0);
    return;
  }
  threads = std::max(threads, 1);
  // The chunk must be at least 1 for the schedule clause, also with more threads than strips.
  // Eight strips on three threads give chunks of 2: threads 0, 1 and 2 take strips 0-1, 2-3 and
  // 4-5, and thread 0 also takes 6-7.
  const int chunk = std::max(strip_count / threads, 1);
#pragma omp parallel for schedule(static, chunk) num_threads(threads)
  for (int i = 0; i < strip_count; ++i) body(i);
}

template <typename Pixel>
void RunStrips(sgm_strips& strips, const Pixel* left_pixels, float* left_plane, float* right_plane,
               const sgm_cost_source& source, int threads) {
  // Widened before multiplying, because row * width * count can exceed 32 bits on large images.
  const std::size_t width = static_cast<std::size_t>(strips.width);
  const std::size_t count = static_cast<std::size_t>(strips.max_disparity) + 1;
  const int strip_count = static_cast<int>(strips.matchers.size());
  ForEachStrip(strips, threads, [&](int i) {
    const sgm_strip_rows rows = strip_rows(strips.height, strip_count, strips.overlap, i);
    // Source, pixels and planes all shift to the strip's top row, because the matcher counts its
    // rows from 0 there. The planes start at the overlap too, although only core rows are written.
    const std::size_t offset = static_cast<std::size_t>(rows.top) * width;
    Select(*strips.matchers[i], FromRow(source, rows.top, width, count), left_pixels + offset,
           left_plane + offset, right_plane + offset);
  });
}

template <typename Pixel>
bool RunCensusStrips(sgm_strips& strips, const Pixel* left_pixels, const Pixel* right_pixels,
                     float* left_plane, float* right_plane, int threads, const int* cancel) {
  const std::size_t width = static_cast<std::size_t>(strips.width);
  const int strip_count = static_cast<int>(strips.matchers.size());
  ForEachStrip(strips, threads, [&](int i) {
    // A parallel loop cannot be left early, so after a cancel each remaining strip returns at once
    // instead.
    if (is_cancelled(cancel)) return;
    const sgm_strip_rows rows = strip_rows(strips.height, strip_count, strips.overlap, i);
    sgm_matcher& matcher = *strips.matchers[i];
    // Assigned on every census run, null included, so that a flag pointer from an earlier run is
    // not read again.
    matcher.cancel = cancel;
    // The pixels go in unshifted with the whole image's height, and the end row is exclusive. The
    // matcher's planes hold only the strip's rows, so the sources below use them without an
    // offset.
    census_transform_band(left_pixels, matcher.left_census.Data(), strips.width, strips.height, rows.top,
                          rows.bottom + 1);
    census_transform_band(right_pixels, matcher.right_census.Data(), strips.width, strips.height, rows.top,
                          rows.bottom + 1);
    sgm_cost_source costs;
    costs.left_census = matcher.left_census.Data();
    costs.right_census = matcher.right_census.Data();
    const std::size_t offset = static_cast<std::size_t>(rows.top) * width;
    Select(matcher, costs, left_pixels + offset, left_plane + offset, right_plane + offset);
  });
  // Read again after the team has joined: a flag raised late gives false even if every strip had
  // finished.
  return !is_cancelled(cancel);
}

bool FillPenaltyTable(CAlignedBuffer<std::uint16_t>& table, const sgm_params& params) {
  constexpr std::size_t kDifferences = 65536;
  if (!table.Allocate(kDifferences)) return false;
  std::uint16_t* penalties = table.Data();
  for (std::size_t difference = 0; difference < kDifferences; ++difference) {
    // The table has an entry for every difference of two 16-bit intensities, which also covers
    // 8-bit and signed pixels.
    penalties[difference] = adaptive_penalty(static_cast<int>(difference), params);
    // With a positive slope the penalty only falls as the difference grows: once at the floor,
    // it stays there.
    if (params.p2_slope > 0.0f && penalties[difference] == params.p2_floor) {
      std::fill(penalties + difference + 1, penalties + kDifferences, params.p2_floor);
      break;
    }
  }
  return true;
}

}  // namespace

bool is_valid_disparity_count(int disparity_count) {
  // The lower bound comes first, so zero and negative counts are refused although 0 is a multiple
  // of 8. A count of 64 passes, 60 does not.
  return disparity_count >= 8 && disparity_count <= kMaxDisparityCount && disparity_count % 8 == 0;
}

bool init_sgm_matcher(sgm_matcher& matcher, int width, int height, int max_disparity,
                      const sgm_params& params, kernel_isa isa) {
  return init_sgm_matcher_for_rows(matcher, width, height, max_disparity, params, {0, height - 1}, isa);
}

bool init_sgm_matcher_for_rows(sgm_matcher& matcher, int width, int height, int max_disparity,
                               const sgm_params& params, sgm_row_band output, kernel_isa isa) {
  // All arguments are checked before the first field is stored, so a refused call leaves the
  // matcher as it was. An allocation that fails further down does not.
  if (width <= 0 || height <= 0 || !is_valid_disparity_count(max_disparity + 1)) return false;
  if (!is_valid_path_mode(params.path_mode) || params.pass_count < 1) return false;
  if (output.first < 0 || output.first > output.last || output.last >= height) return false;
  matcher.width = static_cast<std::uint32_t>(width);
  matcher.height = static_cast<std::uint32_t>(height);
  matcher.max_disparity = static_cast<std::uint32_t>(max_disparity);
  matcher.params = params;
  matcher.output_first = output.first;
  matcher.output_last = output.last;
  matcher.first_image_row = 0;
  matcher.image_height = height;
  matcher.isa = Capped(isa);
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  // selection_rows reads the height, the parameters and the output rows, so those must be stored
  // before this call.
  const sgm_row_band band = selection_rows(matcher);
  const std::size_t band_pixels = static_cast<std::size_t>(width) * (band.last - band.first + 1);
  // Aggregated costs are kept for the selection band only, as they are the largest buffer: output
  // rows 16..48 of 65 with the median on need rows 14..50, 37 instead of 65. The first failed
  // allocation stops the chain.
  return matcher.aggregated.Allocate(band_pixels * (static_cast<std::size_t>(max_disparity) + 1)) &&
         matcher.left_unfiltered.Allocate(pixels) && matcher.right_unfiltered.Allocate(pixels) &&
         matcher.path_state.Allocate(path_state_elements(width, max_disparity + 1)) &&
         matcher.selection_workspace.Allocate(selection_workspace_elements(width, max_disparity + 1)) &&
         FillPenaltyTable(matcher.penalty_table, params);
}

sgm_row_band output_rows(const sgm_matcher& matcher) {
  // A last row below the first, as in a default-constructed matcher, stands for all rows.
  if (matcher.output_last < matcher.output_first) return {0, static_cast<int>(matcher.height) - 1};
  return {matcher.output_first, matcher.output_last};
}

int median_reach(const sgm_params& params) { return params.median3x3 ? 2 : 0; }

sgm_row_band selection_rows(const sgm_matcher& matcher) {
  const int margin = median_reach(matcher.params);
  const sgm_row_band output = output_rows(matcher);
  return {std::max(output.first - margin, 0),
          std::min(output.last + margin, static_cast<int>(matcher.height) - 1)};
}

std::uint16_t* aggregated_row(const sgm_matcher& matcher, std::uint16_t* aggregated, int y) {
  const std::size_t row_size = static_cast<std::size_t>(matcher.width) * (matcher.max_disparity + 1);
  // y must not lie before the band, since the difference would turn into a huge unsigned offset.
  return aggregated + row_size * static_cast<std::size_t>(y - selection_rows(matcher).first);
}

sgm_strip_rows strip_rows(int height, int strip_count, int overlap, int index) {
  if (strip_count <= 1) return {0, height - 1, 0, height - 1};
  // The last strip takes the remainder. Height 100, three strips and overlap 16 give cores 0..32,
  // 33..65 and 66..99, with extended rows 0..48, 17..81 and 50..99.
  const int rows_per_strip = height / strip_count;
  sgm_strip_rows rows;
  rows.first = index * rows_per_strip;
  rows.last = index == strip_count - 1 ? height - 1 : (index + 1) * rows_per_strip - 1;
  rows.top = std::max(rows.first - overlap, 0);
  rows.bottom = std::min(rows.last + overlap, height - 1);
  return rows;
}

bool create_sgm_strips(sgm_strips& strips, int width, int height, int max_disparity, int strip_count,
                       int overlap, const sgm_params& params, kernel_isa isa) {
  // Emptying the set first lets it be reused with another size, and leaves it empty when the
  // arguments are refused.
  destroy_sgm_strips(strips);
  if (width <= 0 || height <= 0) return false;
  strips.width = width;
  strips.height = height;
  strips.max_disparity = max_disparity;
  // The clamp needs height to be at least 1, which the check above ensures.
  strips.strip_count = std::clamp(strip_count, 1, height);
  strips.overlap = std::max(overlap, 0);
  try {
    for (int i = 0; i < strips.strip_count; ++i) {
      const sgm_strip_rows rows = strip_rows(height, strips.strip_count, strips.overlap, i);
      strips.matchers.push_back(std::make_unique<sgm_matcher>());
      sgm_matcher& matcher = *strips.matchers.back();
      // The core in the matcher's own rows: a strip with core 33..65 and top row 17 gets 16..48.
      const sgm_row_band core{rows.first - rows.top, rows.last - rows.top};
      if (!init_sgm_matcher_for_rows(matcher, width, rows.bottom - rows.top + 1, max_disparity, params, core,
                                     isa)) {
        destroy_sgm_strips(strips);
        return false;
      }
      // Must follow the init call, which sets these two fields as if the matcher covered a whole
      // image.
      matcher.first_image_row = rows.top;
      matcher.image_height = height;
    }
  } catch (const std::bad_alloc&) {
    // make_unique and push_back report lack of memory by throwing, so this path gives the same
    // result as a failed buffer allocation.
    destroy_sgm_strips(strips);
    return false;
  }
  return true;
}

void destroy_sgm_strips(sgm_strips& strips) {
  // The runs count the matchers themselves, so a run on an emptied set loops over nothing.
  strips.matchers.clear();
  strips.strip_count = 0;
}

void sgm_select_8u(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint8_t* left_pixels,
                   float* left_plane, float* right_plane) {
  // The pixel type picks the instantiation of Select; the costs are 16-bit in all three variants.
  Select(matcher, volume_source(cost), left_pixels, left_plane, right_plane);
}

void sgm_select_16u(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint16_t* left_pixels,
                    float* left_plane, float* right_plane) {
  Select(matcher, volume_source(cost), left_pixels, left_plane, right_plane);
}

void sgm_select_16s(sgm_matcher& matcher, const std::uint16_t* cost, const std::int16_t* left_pixels,
                    float* left_plane, float* right_plane) {
  Select(matcher, volume_source(cost), left_pixels, left_plane, right_plane);
}

void run_sgm_strips_8u(sgm_strips& strips, const std::uint8_t* left_pixels, float* left_plane,
                       float* right_plane, const std::uint16_t* cost, int threads) {
  RunStrips(strips, left_pixels, left_plane, right_plane, volume_source(cost), threads);
}

void run_sgm_strips_16u(sgm_strips& strips, const std::uint16_t* left_pixels, float* left_plane,
                        float* right_plane, const std::uint16_t* cost, int threads) {
  RunStrips(strips, left_pixels, left_plane, right_plane, volume_source(cost), threads);
}

void run_sgm_strips_16s(sgm_strips& strips, const std::int16_t* left_pixels, float* left_plane,
                        float* right_plane, const std::uint16_t* cost, int threads) {
  RunStrips(strips, left_pixels, left_plane, right_plane, volume_source(cost), threads);
}

bool reserve_strip_census(sgm_strips& strips) {
  for (const std::unique_ptr<sgm_matcher>& matcher : strips.matchers) {
    // The matcher's height includes the overlap, so rows shared by two strips get census words in
    // both.
    const std::size_t words = static_cast<std::size_t>(matcher->width) * matcher->height;
    if (!matcher->left_census.Allocate(words) || !matcher->right_census.Allocate(words)) return false;
  }
  return true;
}

bool run_census_sgm_strips(sgm_strips& strips, const std::uint8_t* left_pixels,
                           const std::uint8_t* right_pixels, float* left_plane, float* right_plane,
                           int threads, const int* cancel) {
  return RunCensusStrips(strips, left_pixels, right_pixels, left_plane, right_plane, threads, cancel);
}

bool run_census_sgm_strips(sgm_strips& strips, const std::uint16_t* left_pixels,
                           const std::uint16_t* right_pixels, float* left_plane, float* right_plane,
                           int threads, const int* cancel) {
  return RunCensusStrips(strips, left_pixels, right_pixels, left_plane, right_plane, threads, cancel);
}

bool run_census_sgm_strips(sgm_strips& strips, const std::int16_t* left_pixels,
                           const std::int16_t* right_pixels, float* left_plane, float* right_plane,
                           int threads, const int* cancel) {
  return RunCensusStrips(strips, left_pixels, right_pixels, left_plane, right_plane, threads, cancel);
}

}  // namespace stereo_matching
