// Matching cost of a rectified pair: Hamming distances of census words.
#pragma once

#include <cstdint>

namespace stereo_matching {

// The cost marker of a pixel pair that cannot be compared: a disparity beyond the left pixel's
// column, or a row without census words.
constexpr std::uint16_t kNoMatchMarker = 255;

// Cost volume: width * height * D unsigned 16-bit costs, the cost of left pixel (x, y) at
// disparity d at index (y * width + x) * D + d (a pixel's disparities adjacent, 0 first; indices
// are 64-bit, the volume may exceed 2^31 elements). The right pixel of disparity d is (x - d, y).
// Costs of compared pairs are 0..44; kNoMatchMarker where d > x.
//
// compute_cost_rows fills the rows [first_row, end_row) from the two census planes (see
// CensusTransform.h); it does nothing when first_row >= end_row. Uses the population-count
// instruction when the processor has it.
void compute_cost_rows(const std::uint64_t* left_census, const std::uint64_t* right_census, int width,
                       int disparity_count, std::uint16_t* cost, int first_row, int end_row);

// Fills the whole volume: rows 0..2 and the last three rows (which have no census words) with
// kNoMatchMarker everywhere, the rows between by compute_cost_rows, split into contiguous bands
// over a team of `threads` threads (a `num_threads` clause: the caller's later parallel regions
// keep their own thread count). Height comes before width. The caller owns every buffer.
void compute_cost_volume(const std::uint64_t* left_census, const std::uint64_t* right_census, int height,
                         int width, int disparity_count, std::uint16_t* cost, int threads);

}  // namespace stereo_matching
