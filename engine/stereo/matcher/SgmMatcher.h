// The semi-global matcher of one band of image rows, and the set of horizontal strips that
// splits an image between several of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/stereo/matcher/CAlignedBuffer.h"
#include "engine/stereo/matcher/CpuFeatures.h"

namespace stereo_matching {

// The constants of a matching pass; every matcher copies them.
struct sgm_params {
  std::uint16_t p1 = 7;              // penalty of a disparity change of 1 along a path
  std::uint16_t no_match_cost = 16;  // replaces the cost marker 255 in each sweep's first row
  std::uint16_t pass_count = 2;      // sweeps: forward, then backward ones
  std::uint16_t path_mode = 8;       // 0 horizontal, 1 diagonal, 2 vertical, 3 anti-diagonal, 8 all four
  float uniqueness_ratio = 0.95f;    // winner-take-all uniqueness test
  std::uint8_t median3x3 = 1;        // 3 x 3 median of both disparity planes
  std::uint8_t check_left = 1;       // select the right plane too and check the left plane against it
  std::uint8_t check_right = 1;      // check the right plane against the left plane as well
  std::int32_t check_tolerance = 1;  // pixels, both consistency checks
  std::int32_t subpixel_method = 1;  // -1 none, 0 equiangular, 1 parabola
  float p2_slope = 0.5f;             // adaptive penalty: factor of the intensity difference
  std::uint16_t p2_base = 100;       // adaptive penalty at zero intensity difference
  std::uint16_t p2_floor = 17;       // lower bound of the adaptive penalty
};

// The disparity count a matcher takes: a multiple of 8 (the kernels work on blocks of eight
// disparities) from 8 to kMaxDisparityCount.
bool is_valid_disparity_count(int disparity_count);

// Matcher rows first..last, inclusive.
struct sgm_row_band {
  int first;
  int last;
};

// Aggregation, selection and checks over `height` consecutive rows of the image, starting at
// image row `first_image_row`. Buffers are 64-byte aligned; the object owns them.
//
// Of its rows the matcher delivers disparities for the output rows only (a strip's core; all
// rows unless init_sgm_matcher_for_rows says otherwise). Its selection band is the output rows
// and, when the median is on, the two rows beyond each end that the median reads; the
// aggregation keeps the costs of the band's rows only and its sweeps stop at the band's far end,
// since nothing there reaches the output. The output rows come out as if the matcher had
// selected, filtered and checked all its rows.
struct sgm_matcher {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t max_disparity = 0;  // disparity count - 1
  sgm_params params;
  // The output rows output_first..output_last (see output_rows; set by the init functions).
  int output_first = 0;
  int output_last = -1;
  // (max_disparity + 1) * width aggregated costs per row of the selection band, indexed like
  // the cost volume from the band's first row (see aggregated_row).
  CAlignedBuffer<std::uint16_t> aggregated;
  // width * height disparities before the median filter; only the selection band is written.
  CAlignedBuffer<float> left_unfiltered;
  CAlignedBuffer<float> right_unfiltered;
  // Where the rows lie in the whole image: the aggregation reads the intensity of a diagonal
  // predecessor outside the image from the neighbouring row, and needs to know whether that
  // row exists.
  int first_image_row = 0;
  int image_height = 0;
  // The aggregation's working rows of path costs, and the selection's scratch.
  CAlignedBuffer<std::uint16_t> path_state;
  CAlignedBuffer<std::uint16_t> selection_workspace;
  // The census words of the matcher's rows (width * height each) when the strips compute them
  // (reserve_strip_census); empty otherwise.
  CAlignedBuffer<std::uint64_t> left_census;
  CAlignedBuffer<std::uint64_t> right_census;
  // The adaptive penalty P2 for every intensity difference 0 .. 65535.
  CAlignedBuffer<std::uint16_t> penalty_table;
  // The kernels it runs: at most what the processor has.
  kernel_isa isa = kernel_isa::scalar;
  // The caller's cancel flag or null, read atomically before every row of every sweep: once it
  // is nonzero the aggregation stops, and the rows it did not reach stay unselected.
  const int* cancel = nullptr;
};

// Stores the fields and allocates the matcher's buffers; false when the arguments are out of
// range (no rows, an invalid disparity count, an unknown path mode) or memory runs out. The
// matcher covers the whole image (first_image_row 0, image_height = height); strips set both.
bool init_sgm_matcher(sgm_matcher& matcher, int width, int height, int max_disparity,
                      const sgm_params& params, kernel_isa isa = best_kernel_isa());
// The same for a matcher of which only rows output_first..output_last (within 0 .. height - 1,
// first <= last) are wanted; false for a band outside the rows.
bool init_sgm_matcher_for_rows(sgm_matcher& matcher, int width, int height, int max_disparity,
                               const sgm_params& params, sgm_row_band output,
                               kernel_isa isa = best_kernel_isa());

// The rows on either side of a row whose selection its median reads: 2 with the median (the
// rows beside it, and the first and last elements of the rows two away, as its window runs on
// over the row ends), else 0.
int median_reach(const sgm_params& params);
// The output rows, and the rows whose selection they need (see sgm_matcher).
sgm_row_band output_rows(const sgm_matcher& matcher);
sgm_row_band selection_rows(const sgm_matcher& matcher);
// The aggregated costs of matcher row y, which must lie in the selection band, in a buffer laid
// out like sgm_matcher::aggregated.
std::uint16_t* aggregated_row(const sgm_matcher& matcher, std::uint16_t* aggregated, int y);

// Core and extended rows of strip `index`: the strip owns rows first..last; its matcher covers
// top..bottom, up to `overlap` rows more on each side, clipped to the image.
struct sgm_strip_rows {
  int first;
  int last;
  int top;
  int bottom;
};
sgm_strip_rows strip_rows(int height, int strip_count, int overlap, int index);

// The strips of one image. Strip i has its own matcher over its rows top..bottom, whose output
// rows are the strip's core first..last: the matchers write their cores straight into the
// whole-image planes. With a strip count of 1 one matcher covers the whole image.
struct sgm_strips {
  int width = 0;
  int height = 0;
  int max_disparity = 0;
  int strip_count = 0;
  int overlap = 16;
  std::vector<std::unique_ptr<sgm_matcher>> matchers;
};

// Fills the strip set and allocates its matchers. The strip count is clamped to 1 .. height so
// that every strip owns at least one row. False (and an empty set) when a matcher cannot be made
// or memory runs out.
bool create_sgm_strips(sgm_strips& strips, int width, int height, int max_disparity, int strip_count,
                       int overlap, const sgm_params& params, kernel_isa isa = best_kernel_isa());
// Frees the matchers; the set is empty afterwards.
void destroy_sgm_strips(sgm_strips& strips);

// Aggregation and selection for one matcher: cost volume, left pixels and the two planes all
// start at the matcher's first row. Writes the matcher's output rows of both planes (the right
// plane only when check_left is set) and no others: disparities in pixels, -10.0 where invalid.
void sgm_select_8u(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint8_t* left_pixels,
                   float* left_plane, float* right_plane);
void sgm_select_16u(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint16_t* left_pixels,
                    float* left_plane, float* right_plane);
void sgm_select_16s(sgm_matcher& matcher, const std::uint16_t* cost, const std::int16_t* left_pixels,
                    float* left_plane, float* right_plane);

// Aggregation and selection over all strips, in parallel over a team of `threads` threads (a
// static schedule in chunks of strip_count / threads strips); each output row comes from the
// one strip whose core holds it. The cost volume and pixels cover the whole image and are only
// read; strips share nothing else. A strip count of 1 runs on the calling thread.
void run_sgm_strips_8u(sgm_strips& strips, const std::uint8_t* left_pixels, float* left_plane,
                       float* right_plane, const std::uint16_t* cost, int threads);
void run_sgm_strips_16u(sgm_strips& strips, const std::uint16_t* left_pixels, float* left_plane,
                        float* right_plane, const std::uint16_t* cost, int threads);
void run_sgm_strips_16s(sgm_strips& strips, const std::int16_t* left_pixels, float* left_plane,
                        float* right_plane, const std::uint16_t* cost, int threads);

// Allocates every strip matcher's census planes; false when memory runs out.
bool reserve_strip_census(sgm_strips& strips);

// Aggregation and selection over all strips as in run_sgm_strips_8u, with no cost volume: each
// strip computes the census of its own rows (core and overlap) into its matcher's census planes
// (reserve_strip_census first), and the costs of a row from them when its aggregation reaches
// it. The census runs in the strips' team and no strip waits for another. The pixel buffers
// cover the whole image.
// `cancel` (may be null) is read atomically before every strip and, by its matcher, before every
// row of its sweeps, so that a cancel from another thread ends the loop within about one row's
// work. False when it is nonzero at the end; the planes are then unspecified.
bool run_census_sgm_strips(sgm_strips& strips, const std::uint8_t* left_pixels,
                           const std::uint8_t* right_pixels, float* left_plane, float* right_plane,
                           int threads, const int* cancel = nullptr);
bool run_census_sgm_strips(sgm_strips& strips, const std::uint16_t* left_pixels,
                           const std::uint16_t* right_pixels, float* left_plane, float* right_plane,
                           int threads, const int* cancel = nullptr);
bool run_census_sgm_strips(sgm_strips& strips, const std::int16_t* left_pixels,
                           const std::int16_t* right_pixels, float* left_plane, float* right_plane,
                           int threads, const int* cancel = nullptr);

}  // namespace stereo_matching
