#include "engine/stereo/matcher/DisparitySelection.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "engine/stereo/matcher/CAlignedBuffer.h"
#include "engine/stereo/matcher/CpuFeatures.h"
#include "engine/stereo/matcher/MatcherKernels.h"
#include "engine/stereo/matcher/SelectionRules.h"

namespace stereo_matching {
namespace {

const std::uint16_t* PixelCosts(const std::uint16_t* aggregated, int width, int count, int x, int y) {
  return aggregated + (static_cast<std::size_t>(y) * width + x) * count;
}

// The full form over the disparities 0 .. max_disparity of `costs`; `outside` as in
// judge_full_selection.
float SelectFull(const std::uint16_t* costs, int max_disparity, std::uint32_t factor, int outside) {
  std::uint16_t best = costs[0];
  int best_index = 0;
  for (int d = 1; d <= max_disparity; ++d) {
    if (costs[d] < best) {
      best = costs[d];
      best_index = d;
    }
  }
  std::uint16_t second = 65535;
  for (int d = 0; d <= max_disparity; ++d) {
    if (d != best_index) second = std::min(second, costs[d]);
  }
  return judge_full_selection([costs](int d) { return costs[d]; }, best, best_index, second, max_disparity,
                              outside, factor);
}

// The classic 19-exchange network for the median of nine: sort2(a, b) puts the lower of elements
// a and b at a, the higher at b; element 4 ends as the median.
template <typename Exchange>
void MedianNetwork(const Exchange& sort2) {
  sort2(1, 2), sort2(4, 5), sort2(7, 8), sort2(0, 1), sort2(3, 4), sort2(6, 7), sort2(1, 2);
  sort2(4, 5), sort2(7, 8), sort2(0, 3), sort2(5, 8), sort2(4, 7), sort2(3, 6), sort2(1, 4);
  sort2(2, 5), sort2(4, 7), sort2(4, 2), sort2(6, 4), sort2(4, 2);
}

// Each exchange is a minimum and a maximum written as comparisons so that the result does not
// depend on the order of equal values.
float Median9(float p[9]) {
  MedianNetwork([p](int a, int b) {
    const float low = p[b] < p[a] ? p[b] : p[a];
    const float high = p[b] < p[a] ? p[a] : p[b];
    p[a] = low;
    p[b] = high;
  });
  return p[4];
}

// Median9 of four consecutive elements at once. The exchanges take their minimum and maximum by
// the SSE instructions, which choose their operands exactly as Median9's comparisons do
// (minps(b, a) = b < a ? b : a, maxps(a, b) = a > b ? a : b, also for NaN and signed zeros), so
// the two give the same bits.
__m128 Median9Of4(const float* centre, std::ptrdiff_t w) {
  __m128 p[9] = {_mm_loadu_ps(centre - w - 1), _mm_loadu_ps(centre - w), _mm_loadu_ps(centre - w + 1),
                 _mm_loadu_ps(centre - 1),     _mm_loadu_ps(centre),     _mm_loadu_ps(centre + 1),
                 _mm_loadu_ps(centre + w - 1), _mm_loadu_ps(centre + w), _mm_loadu_ps(centre + w + 1)};
  MedianNetwork([&p](int a, int b) {
    const __m128 low = _mm_min_ps(p[b], p[a]);
    const __m128 high = _mm_max_ps(p[a], p[b]);
    p[a] = low;
    p[b] = high;
  });
  return p[4];
}

// |trunc(a - b)| <= threshold in single precision; false when either is NaN. Truncating
// conversions, not std::trunc: without SSE4.1 that is a library call per pixel.
bool WithinTolerance(float a, float b, int threshold) {
  const float difference = a - b;
  if (!(std::fabs(difference) < 2147483648.0f)) return false;  // NaN, infinite, or far beyond any tolerance
  return std::abs(static_cast<int>(difference)) <= threshold;
}

}  // namespace

void select_disparity_left_scalar(float* left_plane, const std::uint16_t* aggregated, int width, int height,
                                  int max_disparity, float uniqueness) {
  const int count = max_disparity + 1;
  const std::uint32_t factor = uniqueness_factor(uniqueness);
  for (int y = 0; y < height; ++y) {
    float* row = left_plane + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const std::uint16_t* costs = PixelCosts(aggregated, width, count, x, y);
      if (x < max_disparity) {
        row[x] = select_by_scan([costs](int d) { return costs[d]; }, x, factor);
      } else {
        row[x] = SelectFull(costs, max_disparity, factor, kNoNeighbour);
      }
    }
  }
}

void select_disparity_right_scalar(float* right_plane, const std::uint16_t* aggregated, int width, int height,
                                   int max_disparity, float uniqueness) {
  const int count = max_disparity + 1;
  const std::uint32_t factor = uniqueness_factor(uniqueness);
  std::uint16_t gathered[kMaxDisparityCount];
  for (int y = 0; y < height; ++y) {
    float* row = right_plane + static_cast<std::size_t>(y) * width;
    const std::uint16_t* row_costs = PixelCosts(aggregated, width, count, 0, y);
    for (int x = 0; x < width; ++x) {
      const int last = std::min(width - 1 - x, max_disparity);
      for (int d = 0; d <= last; ++d) gathered[d] = row_costs[static_cast<std::size_t>(x + d) * count + d];
      if (last < max_disparity) {
        row[x] = select_by_scan([&gathered](int d) { return gathered[d]; }, last, factor);
      } else {
        row[x] = SelectFull(gathered, max_disparity, factor, kOutsideCost);
      }
    }
  }
}

void select_disparities(float* left_plane, float* right_plane, const std::uint16_t* aggregated, int width,
                        int height, int max_disparity, float uniqueness, kernel_isa isa,
                        std::uint16_t* workspace) {
  if (isa == kernel_isa::avx2 && workspace && (max_disparity + 1) % 16 == 0 && cpu_supports_avx2()) {
    select_disparities_avx2(left_plane, right_plane, aggregated, width, height, max_disparity, uniqueness,
                            workspace);
    return;
  }
  const bool vector = isa != kernel_isa::scalar && cpu_supports_sse41();
  if (left_plane && vector) {
    select_disparity_left_sse41(left_plane, aggregated, width, height, max_disparity, uniqueness);
  } else if (left_plane) {
    select_disparity_left_scalar(left_plane, aggregated, width, height, max_disparity, uniqueness);
  }
  if (right_plane && vector) {
    select_disparity_right_sse41(right_plane, aggregated, width, height, max_disparity, uniqueness);
  } else if (right_plane) {
    select_disparity_right_scalar(right_plane, aggregated, width, height, max_disparity, uniqueness);
  }
}

void select_disparity_left(float* left_plane, const std::uint16_t* aggregated, int width, int height,
                           int max_disparity, float uniqueness) {
  CAlignedBuffer<std::uint16_t> workspace;  // without it the vector twins need none
  if (!workspace.Allocate(selection_workspace_elements(width, max_disparity + 1))) workspace.Release();
  select_disparities(left_plane, nullptr, aggregated, width, height, max_disparity, uniqueness,
                     best_kernel_isa(), workspace.Data());
}

void select_disparity_right(float* right_plane, const std::uint16_t* aggregated, int width, int height,
                            int max_disparity, float uniqueness) {
  CAlignedBuffer<std::uint16_t> workspace;
  if (!workspace.Allocate(selection_workspace_elements(width, max_disparity + 1))) workspace.Release();
  select_disparities(nullptr, right_plane, aggregated, width, height, max_disparity, uniqueness,
                     best_kernel_isa(), workspace.Data());
}

void refine_subpixel(float* left_plane, const std::uint16_t* aggregated, int width, int height,
                     int max_disparity, int method) {
  if (method != 0 && method != 1) return;
  const int count = max_disparity + 1;
  for (int y = 0; y < height; ++y) {
    float* row = left_plane + static_cast<std::size_t>(y) * width;
    for (int x = 1; x < width - 1; ++x) {
      const float value = row[x];
      if (!(value > 0.0f)) {
        row[x] = kInvalidDisparity;
        continue;
      }
      // A whole part without a cost on each side (below 1, or the last disparity) stays as it is.
      if (!(value >= 1.0f && value < static_cast<float>(max_disparity))) continue;
      const int d = static_cast<int>(value);
      const float whole = static_cast<float>(d);
      const std::uint16_t* costs = PixelCosts(aggregated, width, count, x, y);
      const float c0 = costs[d - 1];
      const float c1 = costs[d];
      const float c2 = costs[d + 1];
      if (method == 1) {
        row[x] = whole + (c0 - c2) / (2.0f * (c0 - 2.0f * c1 + c2));
      } else {
        const float m = 2.0f * std::min(c1 - c0, c1 - c2);
        row[x] = m == 0.0f ? whole : whole + (c2 - c0) / m;
      }
    }
  }
}

void median_3x3(const float* source, float* destination, int width, int height) {
  median_3x3_rows(source, destination, width, height, 0, height);
}

void median_3x3_rows(const float* source, float* destination, int width, int height, int first_row,
                     int end_row) {
  first_row = std::max(first_row, 0);
  end_row = std::min(end_row, height);
  if (width <= 0 || first_row >= end_row) return;
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t n = w * height;
  // Elements first .. last of the whole plane are filtered, the others copied.
  const std::ptrdiff_t first = w + 1;
  const std::ptrdiff_t last = n - w - 5;
  const std::ptrdiff_t begin = first_row * w;
  const std::ptrdiff_t end = end_row * w;
  const std::ptrdiff_t filtered_begin = std::clamp(first, begin, end);
  const std::ptrdiff_t filtered_end =
      last < first ? filtered_begin : std::clamp(last + 1, filtered_begin, end);
  std::copy(source + begin, source + filtered_begin, destination + begin);
  std::ptrdiff_t i = filtered_begin;
  for (; i + 4 <= filtered_end; i += 4) _mm_storeu_ps(destination + i, Median9Of4(source + i, w));
  for (; i < filtered_end; ++i) {
    float window[9] = {source[i - w - 1], source[i - w],     source[i - w + 1], source[i - 1],    source[i],
                       source[i + 1],     source[i + w - 1], source[i + w],     source[i + w + 1]};
    destination[i] = Median9(window);
  }
  std::copy(source + filtered_end, source + end, destination + filtered_end);
}

void check_left_right(float* left_plane, const float* right_plane, int width, int height, int threshold) {
  for (int y = 0; y < height; ++y) {
    float* left = left_plane + static_cast<std::size_t>(y) * width;
    const float* right = right_plane + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const float d = left[x];
      if (!(d >= 0.0f) || static_cast<float>(x) < d) {
        left[x] = kInvalidDisparity;
        continue;
      }
      const int partner = static_cast<int>(static_cast<float>(x) - d);  // x - d >= 0: truncates
      if (!WithinTolerance(d, right[partner], threshold)) left[x] = kInvalidDisparity;
    }
  }
}

void check_right_left(float* right_plane, const float* left_plane, int width, int height, int threshold) {
  for (int y = 0; y < height; ++y) {
    float* right = right_plane + static_cast<std::size_t>(y) * width;
    const float* left = left_plane + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const float d = right[x];
      // For x + d >= 0, trunc(x + d) < width exactly when x + d < width.
      if (!(d >= 0.0f) || !(static_cast<float>(x) + d < static_cast<float>(width))) {
        right[x] = kInvalidDisparity;
        continue;
      }
      const int partner = static_cast<int>(static_cast<float>(x) + d);
      if (!WithinTolerance(d, left[partner], threshold)) right[x] = kInvalidDisparity;
    }
  }
}

}  // namespace stereo_matching
