// The matching pass: census, cost volume and semi-global matching of a rectified grey pair.
#pragma once

#include <cstdint>

#include "engine/stereo/matcher/CpuFeatures.h"

namespace stereo_matching {

// Smallest image the pass takes: the 9 x 7 census window needs 9 columns; the pass's border rows
// need 3.
constexpr int kMinMatchWidth = 9;
constexpr int kMinMatchHeight = 3;

// Fills the left and right disparity planes of a rectified pair: census transform of both
// images (each strip's own rows, in the strips' team), Hamming matching costs (computed row by row as the
// aggregation needs them, not stored as a volume), semi-global aggregation along 8 paths in `strip_count`
// horizontal strips (16 rows of overlap) on a team of `threads` threads, winner-take-all selection with a
// uniqueness test, parabola refinement of the left plane, a 3 x 3 median and the left-right and right-left
// checks with a tolerance of 1 pixel (the constants of sgm_params).
//
// Pixels are width * height values, row-major without padding (pixel (x, y) at y * width + x); a
// left pixel at x matches the right pixel at x - d. The planes receive width * height floats: the
// disparity of each left pixel (sub-pixel, except in the first and last column) and of each
// right pixel (whole, its left match at x + d), or -10.0 where invalid. The caller owns all four
// buffers.
//
// Returns false, leaving the planes unspecified, when a buffer is null, the image is smaller than
// kMinMatchWidth x kMinMatchHeight, the disparity count is not a multiple of 8 within 8 ..
// kMaxDisparityCount, memory runs out or the pass is cancelled (below). Memory: disparity_count * 2
// bytes per pixel for the aggregated costs of each strip's core and the two rows beyond each end
// ((height + 4 * (strip_count - 1)) rows in all), 24 bytes per pixel of census words and unfiltered
// planes over the strips' rows with their 16-row overlaps ((height + 32 * (strip_count - 1)) rows),
// and per strip a few rows of width * (disparity_count + 16) * 2 bytes.
//
// Several passes may run at once on different buffers. Nested parallelism is never enabled, so
// a pass started inside another team runs on its calling thread. `isa` caps the kernels used
// (tests compare the scalar and vector paths). `cancel` (may be null) is read atomically before
// every strip and every row of its sweeps: a nonzero value stops the pass within about one row's
// work of each strip, and it returns false with the planes unspecified.
bool census_sgm_pass_8u(const std::uint8_t* left_pixels, const std::uint8_t* right_pixels, float* left_plane,
                        float* right_plane, int width, int height, int threads, int strip_count,
                        int disparity_count, kernel_isa isa = best_kernel_isa(), const int* cancel = nullptr);
bool census_sgm_pass_16u(const std::uint16_t* left_pixels, const std::uint16_t* right_pixels,
                         float* left_plane, float* right_plane, int width, int height, int threads,
                         int strip_count, int disparity_count, kernel_isa isa = best_kernel_isa(),
                         const int* cancel = nullptr);
bool census_sgm_pass_16s(const std::int16_t* left_pixels, const std::int16_t* right_pixels, float* left_plane,
                         float* right_plane, int width, int height, int threads, int strip_count,
                         int disparity_count, kernel_isa isa = best_kernel_isa(),
                         const int* cancel = nullptr);

}  // namespace stereo_matching
