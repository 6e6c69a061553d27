// Winner-take-all disparity selection, sub-pixel refinement, 3 x 3 median and the left-right
// consistency checks, on plain buffers owned by the caller.
#pragma once

#include <cstdint>

namespace stereo_matching {

// Marks an invalid disparity inside the matcher's planes.
constexpr float kInvalidDisparity = -10.0f;

// The largest disparity count the selections take: the right selection gathers a pixel's costs
// into a fixed buffer with room for 271 costs besides its two sentinels, and counts are
// multiples of 8.
constexpr int kMaxDisparityCount = 264;

// Disparity planes are width * height floats, row stride = width; the left plane holds for left
// pixel (x, y) the disparity d of its match (x - d, y) in the right image, the right plane for
// right pixel (x, y) the disparity of its match (x + d, y) in the left image. Aggregated costs
// S have max_disparity + 1 <= kMaxDisparityCount (a multiple of 8) costs per pixel, laid out like
// the cost volume (64-bit indices). None of these functions allocates; each is single-threaded.

// Winner-take-all for every left pixel among d = 0 .. min(x, max_disparity), the lowest cost
// winning and the lowest d among equal costs; writes d, or kInvalidDisparity where the uniqueness
// test fails. With f = trunc(uniqueness * 1024) the test compares best * 1024 > second * f
// (unsigned 32-bit). Where all disparities are candidates, second is the lowest cost of the
// others and the test is forgiven when a neighbour of the winner (d - 1 or d + 1) holds it;
// where fewer are, the costs are scanned in increasing d keeping a winner and a runner-up (the
// cost at d = 0 at first, replaced by every later lower cost), and the test also needs the
// runner-up at least 2 disparities from the winner.
void select_disparity_left(float* left_plane, const std::uint16_t* aggregated, int width, int height,
                           int max_disparity, float uniqueness);

// The same for every right pixel, whose cost at disparity d is S(x + d, y, d), among
// d = 0 .. min(width - 1 - x, max_disparity); disparities outside 0 .. max_disparity count as
// 65534 in the neighbour test.
void select_disparity_right(float* right_plane, const std::uint16_t* aggregated, int width, int height,
                            int max_disparity, float uniqueness);

// Sub-pixel refinement of the left plane in place, columns 1 .. width - 2 (columns 0 and
// width - 1 keep their values). A value not greater than 0 (also NaN) becomes kInvalidDisparity.
// Otherwise, with d = trunc(value) and the costs c0, c1, c2 at d - 1, d, d + 1: method 1 (parabola)
// d + (c0 - c2) / (2 (c0 - 2 c1 + c2)); method 0 (equiangular) d + (c2 - c0) / m with
// m = 2 min(c1 - c0, c1 - c2), and d when m is 0; in single precision. A value whose whole part
// lacks a cost on one side (max_disparity, or a fraction below 1, which the selections never
// give) keeps its value. Other methods change nothing.
void refine_subpixel(float* left_plane, const std::uint16_t* aggregated, int width, int height,
                     int max_disparity, int method);

// 3 x 3 median over the plane taken as one row-major sequence of n = width * height values:
// element i with width + 1 <= i <= n - width - 5 becomes the median of the nine elements
// i + {-width, 0, width} + {-1, 0, 1} of the source; elements 0 .. width and the last width + 4
// are copied. So the windows of the first and last column reach the ends of the neighbouring
// rows, and the last four elements of row height - 2 stay unfiltered. Planes of equal size, not
// overlapping.
void median_3x3(const float* source, float* destination, int width, int height);

// The rows first_row .. end_row - 1 of what median_3x3 writes, reading the source rows
// first_row - 2 .. end_row + 1 only (within the plane); the other rows of the destination are
// left alone.
void median_3x3_rows(const float* source, float* destination, int width, int height, int first_row,
                     int end_row);

// For every left pixel (x, y) with value d: keeps d when d >= 0, x >= d and
// |trunc(d - right(trunc(x - d), y))| <= threshold; otherwise writes kInvalidDisparity. NaN
// values, and NaN partners, fail.
void check_left_right(float* left_plane, const float* right_plane, int width, int height, int threshold);

// For every right pixel (x, y) with value d: keeps d when d >= 0, trunc(x + d) <= width - 1 and
// |trunc(d - left(trunc(x + d), y))| <= threshold; otherwise writes kInvalidDisparity. NaN values,
// and NaN partners, fail.
void check_right_left(float* right_plane, const float* left_plane, int width, int height, int threshold);

}  // namespace stereo_matching
