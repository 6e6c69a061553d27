/*
 * Copies the image into a fixed-point map, flood-fills it region by region in raster order, clears
 * the validity flags of small regions and writes the map back. The region sizes are known only
 * after each fill, so a small region loses its first pixel at once and the others as the scan
 * reaches them. The image itself is written only in the last step, after all allocations, which is
 * why running out of memory leaves it unchanged.
 */
#include "engine/stereo/matcher/FilterDisparitySpeckles.h"

#include <opencv2/core/core_c.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <opencv2/core.hpp>
#include <vector>

namespace stereo_matching {
namespace {

constexpr double kFixedScale = 16.0;
constexpr float kInverseFixedScale = 0.0625f;

// trunc(value * 16), clamped to 32 bits; the conversion truncates (std::trunc would be a library
// call per pixel without SSE4.1).
std::int32_t ToFixed(double value) {
  const double scaled = value * kFixedScale;
  // The limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined.
  if (scaled >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (scaled <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

// The map in 1/16-pixel fixed point with its own validity flags, so that no disparity value is
// mistaken for the invalid marker.
struct FixedMap {
  int width = 0;
  int height = 0;
  std::vector<std::int32_t> values;
  std::vector<std::uint8_t> valid;
};

void ReadFixed(const cv::Mat& image, FixedMap& map) {
  for (int y = 0; y < map.height; ++y) {
    const float* row = image.ptr<float>(y);
    for (int x = 0; x < map.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * map.width + x;
      map.valid[i] = !std::isnan(row[x]);
      map.values[i] = map.valid[i] ? ToFixed(row[x]) : 0;
    }
  }
}

void WriteFixed(const FixedMap& map, cv::Mat& image) {
  for (int y = 0; y < map.height; ++y) {
    float* row = image.ptr<float>(y);
    for (int x = 0; x < map.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * map.width + x;
      row[x] = map.valid[i] ? static_cast<float>(map.values[i]) * kInverseFixedScale
                            : std::numeric_limits<float>::quiet_NaN();
    }
  }
}

// Label 0 means not yet reached. The map is held by reference, so flags cleared between fills are
// seen here; this cannot split a later region, since the cleared pixels already carry a label.
class RegionGrower {
 public:
  RegionGrower(const FixedMap& map, std::int64_t tolerance)
      : m_map(map), m_tolerance(tolerance), m_labels(map.values.size(), 0) {}

  int Label(std::int32_t position) const { return m_labels[position]; }

  // Labels the region of `seed` with `label` and returns its pixel count.
  std::int64_t Grow(std::int32_t seed, int label) {
    // Pixels are labelled when pushed, not when popped, so each enters the stack once and the
    // count is exact.
    m_labels[seed] = label;
    m_stack.push_back(seed);
    std::int64_t count = 0;
    while (!m_stack.empty()) {
      const std::int32_t position = m_stack.back();
      m_stack.pop_back();
      ++count;
      const int x = position % m_map.width;
      const int y = position / m_map.width;
      // The column tests stop a fill from wrapping between rows: at width 5, position 4 has x = 4
      // and does not reach position 5.
      if (x + 1 < m_map.width) Visit(position, position + 1, label);
      if (x > 0) Visit(position, position - 1, label);
      if (y + 1 < m_map.height) Visit(position, position + m_map.width, label);
      if (y > 0) Visit(position, position - m_map.width, label);
    }
    return count;
  }

 private:
  void Visit(std::int32_t from, std::int32_t to, int label) {
    if (m_labels[to] != 0 || !m_map.valid[to]) return;
    // Widened to 64 bits because two 32-bit values can differ by up to 2^32 - 1.
    const std::int64_t difference = static_cast<std::int64_t>(m_map.values[from]) - m_map.values[to];
    if (std::llabs(difference) > m_tolerance) return;
    m_labels[to] = label;
    m_stack.push_back(to);
  }

  const FixedMap& m_map;
  std::int64_t m_tolerance;
  std::vector<int> m_labels;
  std::vector<std::int32_t> m_stack;
};

void RemoveSpeckles(FixedMap& map, int max_speckle_size, float max_diff) {
  RegionGrower grower(map, ToFixed(max_diff));
  std::vector<std::uint8_t> is_speckle(1, 0);  // by label; label 0 is "none"
  const std::int32_t pixel_count = static_cast<std::int32_t>(map.values.size());
  for (std::int32_t position = 0; position < pixel_count; ++position) {
    if (!map.valid[position]) continue;
    const int label = grower.Label(position);
    if (label != 0) {
      if (is_speckle[label]) map.valid[position] = 0;
      continue;
    }
    // The next label equals the table's size, so the push_back after the fill lands at exactly
    // that index.
    const int new_label = static_cast<int>(is_speckle.size());
    // With a max_speckle_size of 0 or less nothing is removed, as a region has at least its seed.
    const bool speckle = grower.Grow(position, new_label) <= max_speckle_size;
    is_speckle.push_back(speckle ? 1 : 0);
    if (speckle) map.valid[position] = 0;
  }
}

}  // namespace

bool FilterDisparitySpeckles(IplImage* disparity, int max_speckle_size, float max_diff) {
  if (!disparity || disparity->depth != IPL_DEPTH_32F || disparity->nChannels != 1) return false;
  // The matrix header shares the caller's pixels, so WriteFixed changes them in place.
  cv::Mat image = cv::cvarrToMat(disparity);
  if (image.empty()) return true;
  const std::int64_t pixels = static_cast<std::int64_t>(image.cols) * image.rows;
  // Positions and labels are 32-bit, which bounds the pixel count.
  if (pixels > std::numeric_limits<std::int32_t>::max()) return false;
  try {
    FixedMap map;
    map.width = image.cols;
    map.height = image.rows;
    map.values.resize(static_cast<std::size_t>(pixels));
    map.valid.resize(static_cast<std::size_t>(pixels));
    ReadFixed(image, map);
    RemoveSpeckles(map, max_speckle_size, max_diff);
    WriteFixed(map, image);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace stereo_matching
