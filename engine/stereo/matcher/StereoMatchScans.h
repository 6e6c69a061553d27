// The final scans of CStereoMatch::match: what it derives from the pass's two disparity planes.
#pragma once

#include <cstdint>

namespace stereo_matching {

// Counts of the left scan.
struct match_scan_counts {
  long long valid = 0;       // left pixels given a disparity
  long long consistent = 0;  // of those, the ones within tolerance of the projected right plane
};

// Projects the right plane onto the left columns its disparities point at: each row of
// `projection` is set to -10, then, in increasing x, a right disparity d > 0 with x + d < width
// (in float) writes d at column trunc(x + d), a later pixel overwriting an earlier one. Planes
// are width * height floats, row stride width.
// Pumps messages before rows 0, 500, 1000, ... and reads `cancel` (may be null) atomically
// before every row; false when cancelled. With `threads` above 1 the rows are shared out over a
// team of that many threads, the calling thread (which pumps) among them; rows are independent,
// so the result is the same.
bool project_right_plane(const float* right_plane, float* projection, int width, int height,
                         const int* cancel, int threads = 1);

// For every left pixel whose mask byte is 255 and whose disparity d is greater than 0 (not NaN):
// writes d into `result` (row stride `result_stride` floats; quiet NaN at every other pixel),
// counts it as valid, and as consistent when |d - projection| < width / 100 (computed in double,
// compared in float). Pumps and cancels like project_right_plane; the counts reached stay in
// `counts`.
bool scan_left_plane(const float* left_plane, const std::uint8_t* mask, const float* projection, int width,
                     int height, float* result, int result_stride, match_scan_counts& counts,
                     const int* cancel, int threads = 1);

// Both scans in one pass over the rows: each row of the right plane is projected into a row of
// scratch and the left row scanned against it at once, so that no projection plane is made and
// the rows are shared out over one team of `threads` threads. Same result and counts as
// project_right_plane followed by scan_left_plane; pumps and cancels likewise (once per row).
// False when cancelled or when the scratch rows cannot be had (counts then 0).
bool scan_planes(const float* left_plane, const float* right_plane, const std::uint8_t* mask, int width,
                 int height, float* result, int result_stride, match_scan_counts& counts, const int* cancel,
                 int threads = 1);

// consistent / valid, or 0 when nothing is valid.
float consistency_ratio(const match_scan_counts& counts);

}  // namespace stereo_matching
