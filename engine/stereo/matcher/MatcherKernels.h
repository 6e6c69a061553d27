// The vector kernels of the matcher beside their scalar twins.
//
// Every public operation that has a vector form dispatches at run time (CpuFeatures.h) to one
// of the functions below. The twins of one operation give the same bits for every input; the
// tests compare them on random data. The scalar twins are the reference and the path for
// processors without SSE4.1 and POPCNT. Calling a vector twin on a processor without its
// instruction set is undefined: ask CpuFeatures.h first.
#pragma once

#include <cstdint>

#include "engine/stereo/matcher/PathAggregation.h"
#include "engine/stereo/matcher/SgmMatcher.h"

namespace stereo_matching {

// Census words of image row y for the columns [first, end), whose windows lie inside the image
// (see CensusTransform.h); the words must be 0 beforehand.
void census_row_scalar(const std::uint8_t* pixels, std::uint64_t* row, int width, int y, int first, int end);
void census_row_scalar(const std::uint16_t* pixels, std::uint64_t* row, int width, int y, int first, int end);
void census_row_scalar(const std::int16_t* pixels, std::uint64_t* row, int width, int y, int first, int end);
void census_row_avx2(const std::uint8_t* pixels, std::uint64_t* row, int width, int y, int first, int end);
void census_row_avx2(const std::uint16_t* pixels, std::uint64_t* row, int width, int y, int first, int end);
void census_row_avx2(const std::int16_t* pixels, std::uint64_t* row, int width, int y, int first, int end);

void compute_cost_rows_scalar(const std::uint64_t* left_census, const std::uint64_t* right_census, int width,
                              int disparity_count, std::uint16_t* cost, int first_row, int end_row);
void compute_cost_rows_sse41(const std::uint64_t* left_census, const std::uint64_t* right_census, int width,
                             int disparity_count, std::uint16_t* cost, int first_row, int end_row);
void compute_cost_rows_avx2(const std::uint64_t* left_census, const std::uint64_t* right_census, int width,
                            int disparity_count, std::uint16_t* cost, int first_row, int end_row);
// The disparity_count costs of left pixel x (census word `left_word`) against the right census
// row, into `costs` (AVX2).
void pixel_costs_avx2(std::uint64_t left_word, const std::uint64_t* right_row, int x, int count,
                      std::uint16_t* costs);
// The row-range kernel of `isa` (capped by the processor).
void compute_cost_rows_isa(kernel_isa isa, const std::uint64_t* left_census,
                           const std::uint64_t* right_census, int width, int disparity_count,
                           std::uint16_t* cost, int first_row, int end_row);

// Path aggregation of one matcher in the given path mode (see PathAggregation.h).
void aggregate_paths_scalar(sgm_matcher& matcher, const sgm_cost_source& source,
                            const std::uint8_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                            CRowSink* sink = nullptr);
void aggregate_paths_scalar(sgm_matcher& matcher, const sgm_cost_source& source,
                            const std::uint16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                            CRowSink* sink = nullptr);
void aggregate_paths_scalar(sgm_matcher& matcher, const sgm_cost_source& source,
                            const std::int16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                            CRowSink* sink = nullptr);
void aggregate_paths_sse41(sgm_matcher& matcher, const sgm_cost_source& source,
                           const std::uint8_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                           CRowSink* sink = nullptr);
void aggregate_paths_sse41(sgm_matcher& matcher, const sgm_cost_source& source,
                           const std::uint16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                           CRowSink* sink = nullptr);
void aggregate_paths_sse41(sgm_matcher& matcher, const sgm_cost_source& source,
                           const std::int16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                           CRowSink* sink = nullptr);

// The AVX2 twin needs a disparity count that is a multiple of 16.
void aggregate_paths_avx2(sgm_matcher& matcher, const sgm_cost_source& source,
                          const std::uint8_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                          CRowSink* sink = nullptr);
void aggregate_paths_avx2(sgm_matcher& matcher, const sgm_cost_source& source,
                          const std::uint16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                          CRowSink* sink = nullptr);
void aggregate_paths_avx2(sgm_matcher& matcher, const sgm_cost_source& source,
                          const std::int16_t* left_pixels, std::uint16_t* aggregated, int path_mode,
                          CRowSink* sink = nullptr);

// Winner-take-all selections (see DisparitySelection.h); uniqueness as there.
void select_disparity_left_scalar(float* left_plane, const std::uint16_t* aggregated, int width, int height,
                                  int max_disparity, float uniqueness);
void select_disparity_left_sse41(float* left_plane, const std::uint16_t* aggregated, int width, int height,
                                 int max_disparity, float uniqueness);
void select_disparity_right_scalar(float* right_plane, const std::uint16_t* aggregated, int width, int height,
                                   int max_disparity, float uniqueness);
void select_disparity_right_sse41(float* right_plane, const std::uint16_t* aggregated, int width, int height,
                                  int max_disparity, float uniqueness);

// Both selections at once (either plane may be null) through a transposed copy of each row's
// costs; the disparity count must be a multiple of 16. `workspace`: selection_workspace_elements
// elements, 32-byte aligned, used as scratch.
std::size_t selection_workspace_elements(int width, int disparity_count);
void select_disparities_avx2(float* left_plane, float* right_plane, const std::uint16_t* aggregated,
                             int width, int height, int max_disparity, float uniqueness,
                             std::uint16_t* workspace);

// Left and right selection (either plane may be null) by the fastest twin that `isa`, the
// processor and the disparity count allow; `workspace` may be null (no AVX2 twin then).
void select_disparities(float* left_plane, float* right_plane, const std::uint16_t* aggregated, int width,
                        int height, int max_disparity, float uniqueness, kernel_isa isa,
                        std::uint16_t* workspace);

}  // namespace stereo_matching
