/*
 * Measures left-right consistency between two disparity planes: right disparities are projected
 * onto left columns, then masked left disparities are copied to the result and compared with that
 * projection. The scans hand a per-row function to ForEachRow, which shares out rows, pumps
 * messages, polls for cancellation and sums counts. project_right_plane must finish before
 * scan_left_plane reads its projection, whereas scan_planes does both steps row by row in
 * per-thread scratch.
 */
#include "engine/stereo/matcher/StereoMatchScans.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/stereo/matcher/CAlignedBuffer.h"
#include "engine/stereo/matcher/CancelFlag.h"
#include "engine/stereo/matcher/PumpStereoMessages.h"

namespace stereo_matching {
namespace {

constexpr int kPumpInterval = 500;
constexpr float kNoProjection = -10.0f;

// Pumps on the rows the user-interface thread must not wait longer for (the pump does nothing
// on other threads); true when cancelled.
bool StopBeforeRow(int y, const int* cancel) {
  if (y % kPumpInterval == 0) PumpStereoMessages();
  return is_cancelled(cancel);
}

void ProjectRow(const float* right, float* target, int width) {
  std::fill(target, target + width, kNoProjection);
  for (int x = 0; x < width; ++x) {
    const float d = right[x];
    const float column = static_cast<float>(x) + d;
    // The test d > 0 also rejects NaN, and the bound is checked before the cast so that the index
    // stays within the row. With width 100, x = 10 and d = 3.7 write 3.7 at column 13.
    if (d > 0.0f && column < static_cast<float>(width)) target[static_cast<int>(column)] = d;
  }
}

void ScanRow(const float* left, const std::uint8_t* mask, const float* projection, int width, float tolerance,
             float* target, match_scan_counts& counts) {
  for (int x = 0; x < width; ++x) {
    const float d = left[x];
    // Written as !(d > 0) so that NaN fails too; a mask byte other than 255, even a nonzero one,
    // excludes the pixel.
    if (mask[x] != 255 || !(d > 0.0f)) {
      target[x] = std::numeric_limits<float>::quiet_NaN();
      continue;
    }
    ++counts.valid;
    target[x] = d;
    if (std::fabs(d - projection[x]) < tolerance) ++counts.consistent;
  }
}

// Runs row_work(y, row_counts) for every row on a team of `threads` threads (static schedule),
// stopping before a row once cancelled; adds the rows' counts to `counts`. False when cancelled.
template <typename RowWork>
bool ForEachRow(int height, int threads, const int* cancel, match_scan_counts& counts,
                const RowWork& row_work) {
  bool cancelled = false;
  long long valid = 0;
  long long consistent = 0;
#pragma omp parallel for schedule(static) num_threads(std::max(threads, 1)) reduction(|| : cancelled) \
    reduction(+ : valid, consistent)
  for (int y = 0; y < height; ++y) {
    // An OpenMP loop cannot be left early, so the remaining rows are skipped one by one. Each
    // thread sets its own copy of the flag, and the copies are joined with || after the loop.
    if (cancelled || StopBeforeRow(y, cancel)) {
      cancelled = true;
      continue;
    }
    match_scan_counts row;
    row_work(y, row);
    valid += row.valid;
    consistent += row.consistent;
  }
  // Also reached after a cancel; the totals are added to what the caller passed in, not stored
  // over it.
  counts.valid += valid;
  counts.consistent += consistent;
  return !cancelled;
}

}  // namespace

bool project_right_plane(const float* right_plane, float* projection, int width, int height,
                         const int* cancel, int threads) {
  match_scan_counts none;
  return ForEachRow(height, threads, cancel, none, [&](int y, match_scan_counts&) {
    const std::size_t offset = static_cast<std::size_t>(y) * width;
    ProjectRow(right_plane + offset, projection + offset, width);
  });
}

bool scan_left_plane(const float* left_plane, const std::uint8_t* mask, const float* projection, int width,
                     int height, float* result, int result_stride, match_scan_counts& counts,
                     const int* cancel, int threads) {
  // For width 640 the tolerance is 6.4, so 20 against a projected 14 is consistent and 20 against
  // 13 is not.
  const float tolerance = static_cast<float>(width / 100.0);
  return ForEachRow(height, threads, cancel, counts, [&](int y, match_scan_counts& row) {
    const std::size_t offset = static_cast<std::size_t>(y) * width;
    ScanRow(left_plane + offset, mask + offset, projection + offset, width, tolerance,
            result + static_cast<std::size_t>(y) * result_stride, row);
  });
}

bool scan_planes(const float* left_plane, const float* right_plane, const std::uint8_t* mask, int width,
                 int height, float* result, int result_stride, match_scan_counts& counts, const int* cancel,
                 int threads) {
  threads = std::max(threads, 1);
  CAlignedBuffer<float> projections;  // one row per thread
  if (!projections.Allocate(static_cast<std::size_t>(threads) * std::max(width, 1))) return false;
  const float tolerance = static_cast<float>(width / 100.0);
  return ForEachRow(height, threads, cancel, counts, [&](int y, match_scan_counts& row) {
    // Thread numbers stay below `threads`, so no two threads share a scratch row: with 4 threads
    // and width 640, thread 3 uses floats 1920 .. 2559. ProjectRow refills the row before it is
    // scanned, so nothing carries over.
    float* projection = projections.Data() + static_cast<std::size_t>(omp_get_thread_num()) * width;
    const std::size_t offset = static_cast<std::size_t>(y) * width;
    ProjectRow(right_plane + offset, projection, width);
    ScanRow(left_plane + offset, mask + offset, projection, width, tolerance,
            result + static_cast<std::size_t>(y) * result_stride, row);
  });
}

float consistency_ratio(const match_scan_counts& counts) {
  return counts.valid > 0 ? static_cast<float>(counts.consistent) / static_cast<float>(counts.valid) : 0.0f;
}

}  // namespace stereo_matching
