#include "engine/stereo/matcher/StereoMatchScans.h"

#include <cmath>
#include <cstddef>

#include "engine/stereo/matcher/PumpStereoMessages.h"

namespace stereo_matching {
namespace {

constexpr int kPumpInterval = 500;

// Pumps on the rows the user-interface thread must not wait longer for; true when cancelled.
bool StopBeforeRow(int y, const int* cancel) {
  if (y % kPumpInterval == 0) PumpStereoMessages();
  return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0;
}

}  // namespace

bool project_right_plane(const float* right_plane, float* projection, int width, int height,
                         const int* cancel) {
  for (int y = 0; y < height; ++y) {
    if (StopBeforeRow(y, cancel)) return false;
    const float* right = right_plane + static_cast<std::size_t>(y) * width;
    float* target = projection + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const float d = right[x];
      const float column = static_cast<float>(x) + d;
      if (d > 0.0f && column < static_cast<float>(width)) target[static_cast<int>(column)] = d;
    }
  }
  return true;
}

bool scan_left_plane(const float* left_plane, const std::uint8_t* mask, const float* projection, int width,
                     int height, float* result, int result_stride, match_scan_counts& counts,
                     const int* cancel) {
  const float tolerance = static_cast<float>(width / 100.0);
  for (int y = 0; y < height; ++y) {
    if (StopBeforeRow(y, cancel)) return false;
    const std::size_t offset = static_cast<std::size_t>(y) * width;
    float* target = result + static_cast<std::size_t>(y) * result_stride;
    for (int x = 0; x < width; ++x) {
      const float d = left_plane[offset + x];
      if (mask[offset + x] != 255 || !(d > 0.0f)) continue;
      ++counts.valid;
      target[x] = d;
      if (std::fabs(d - projection[offset + x]) < tolerance) ++counts.consistent;
    }
  }
  return true;
}

float consistency_ratio(const match_scan_counts& counts) {
  return counts.valid > 0 ? static_cast<float>(counts.consistent) / static_cast<float>(counts.valid) : 0.0f;
}

}  // namespace stereo_matching
