/*
 * Turns two planes of census words into a volume of Hamming distances, one row at a time.
 * compute_cost_volume marks the top and bottom border rows, then shares the rows between among
 * threads; each row goes through compute_cost_rows_isa, which picks the AVX2, SSE4.1 or scalar
 * kernel. The kernels take whole-plane pointers and row numbers, so threads working on different
 * rows write separate parts of the volume.
 */
#include "engine/stereo/matcher/MatchingCost.h"

#include <algorithm>
#include <cstddef>

#include "engine/stereo/matcher/CensusPattern.h"
#include "engine/stereo/matcher/CpuFeatures.h"
#include "engine/stereo/matcher/MatcherKernels.h"

namespace stereo_matching {
namespace {

void FillMarkerRows(std::uint16_t* cost, int width, int disparity_count, int first_row, int end_row) {
  if (first_row >= end_row) return;
  const std::size_t row_size = static_cast<std::size_t>(width) * disparity_count;
  std::fill(cost + row_size * first_row, cost + row_size * end_row, kNoMatchMarker);
}

}  // namespace

void compute_cost_rows_scalar(const std::uint64_t* left_census, const std::uint64_t* right_census, int width,
                              int disparity_count, std::uint16_t* cost, int first_row, int end_row) {
  for (int y = first_row; y < end_row; ++y) {
    const std::uint64_t* left = left_census + static_cast<std::size_t>(y) * width;
    const std::uint64_t* right = right_census + static_cast<std::size_t>(y) * width;
    std::uint16_t* pixel_cost = cost + static_cast<std::size_t>(y) * width * disparity_count;
    for (int x = 0; x < width; ++x, pixel_cost += disparity_count) {
      // The right pixel x - d must not fall left of column 0. At x = 2 with 64 disparities, d =
      // 0..2 are compared and d = 3..63 get the marker.
      const int last_compared = std::min(x, disparity_count - 1);
      for (int d = 0; d <= last_compared; ++d) {
        pixel_cost[d] = static_cast<std::uint16_t>(__builtin_popcountll(left[x] ^ right[x - d]));
      }
      std::fill(pixel_cost + last_compared + 1, pixel_cost + disparity_count, kNoMatchMarker);
    }
  }
}

void compute_cost_rows_isa(kernel_isa isa, const std::uint64_t* left_census,
                           const std::uint64_t* right_census, int width, int disparity_count,
                           std::uint16_t* cost, int first_row, int end_row) {
  // A request the processor cannot meet steps down: avx2 without AVX2 support tries SSE4.1, and
  // then the scalar loop.
  if (isa == kernel_isa::avx2 && cpu_supports_avx2()) {
    compute_cost_rows_avx2(left_census, right_census, width, disparity_count, cost, first_row, end_row);
  } else if (isa != kernel_isa::scalar && cpu_supports_sse41()) {
    compute_cost_rows_sse41(left_census, right_census, width, disparity_count, cost, first_row, end_row);
  } else {
    compute_cost_rows_scalar(left_census, right_census, width, disparity_count, cost, first_row, end_row);
  }
}

void compute_cost_rows(const std::uint64_t* left_census, const std::uint64_t* right_census, int width,
                       int disparity_count, std::uint16_t* cost, int first_row, int end_row) {
  compute_cost_rows_isa(best_kernel_isa(), left_census, right_census, width, disparity_count, cost, first_row,
                        end_row);
}

void compute_cost_volume(const std::uint64_t* left_census, const std::uint64_t* right_census, int height,
                         int width, int disparity_count, std::uint16_t* cost, int threads) {
  if (height <= 0 || width <= 0 || disparity_count <= 0) return;
  // The two limits never cross on low images. With a half height of 3 and height 4, first is 3 and
  // end is max(3, 1) = 3, so no row is computed and the fills cover rows 0..2 and row 3.
  const int first = std::min(kCensusHalfHeight, height);
  const int end = std::max(first, height - kCensusHalfHeight);
  FillMarkerRows(cost, width, disparity_count, 0, first);
  // Looked up once, so that every row of the volume uses the same kernel.
  const kernel_isa isa = best_kernel_isa();
  // One contiguous band of rows per thread, as in the static schedule.
#pragma omp parallel for schedule(static) num_threads(std::max(threads, 1))
  for (int y = first; y < end; ++y) {
    compute_cost_rows_isa(isa, left_census, right_census, width, disparity_count, cost, y, y + 1);
  }
  FillMarkerRows(cost, width, disparity_count, end, height);
}

}  // namespace stereo_matching
