/*
 * Runs the whole matching of a grey pair, from pixels to the two disparity planes, for three pixel
 * types through one template. The template refuses unusable arguments, lays out the strips,
 * reserves their census memory and only then hands over the planes, so a refusal or a failed
 * reservation leaves them untouched. The strips belong to a single call.
 */
#include "engine/stereo/matcher/CensusSgmPass.h"

#include <algorithm>
#include <cstddef>

#include "engine/stereo/matcher/CAlignedBuffer.h"
#include "engine/stereo/matcher/CensusTransform.h"
#include "engine/stereo/matcher/PathAggregation.h"
#include "engine/stereo/matcher/SgmMatcher.h"

namespace stereo_matching {
namespace {

// Rows a strip reaches past each inner boundary: two strips meeting at row 50 of 100 cover rows
// 0..65 and 34..99, 132 rows in all.
constexpr int kStripOverlap = 16;

template <typename Pixel>
bool Pass(const Pixel* left_pixels, const Pixel* right_pixels, float* left_plane, float* right_plane,
          int width, int height, int threads, int strip_count, int disparity_count, kernel_isa isa,
          const int* cancel) {
  if (!left_pixels || !right_pixels || !left_plane || !right_plane) return false;
  if (width < kMinMatchWidth || height < kMinMatchHeight || !is_valid_disparity_count(disparity_count)) {
    return false;
  }
  sgm_strips strips;
  // The strips take the highest disparity, not the count, so 64 disparities pass 63. Census memory
  // is reserved for strips already laid out; the || skips that step when the layout fails.
  if (!create_sgm_strips(strips, width, height, disparity_count - 1, strip_count, kStripOverlap, sgm_params(),
                         isa) ||
      !reserve_strip_census(strips)) {
    return false;
  }
  // No cost volume: each strip computes the census of its rows, then the Hamming costs of a row
  // from the census words when its aggregation reaches the row.
  return run_census_sgm_strips(strips, left_pixels, right_pixels, left_plane, right_plane,
                               std::max(threads, 1), cancel);
}

}  // namespace

bool census_sgm_pass_8u(const std::uint8_t* left_pixels, const std::uint8_t* right_pixels, float* left_plane,
                        float* right_plane, int width, int height, int threads, int strip_count,
                        int disparity_count, kernel_isa isa, const int* cancel) {
  return Pass(left_pixels, right_pixels, left_plane, right_plane, width, height, threads, strip_count,
              disparity_count, isa, cancel);
}

bool census_sgm_pass_16u(const std::uint16_t* left_pixels, const std::uint16_t* right_pixels,
                         float* left_plane, float* right_plane, int width, int height, int threads,
                         int strip_count, int disparity_count, kernel_isa isa, const int* cancel) {
  return Pass(left_pixels, right_pixels, left_plane, right_plane, width, height, threads, strip_count,
              disparity_count, isa, cancel);
}

// Signed pixels keep their type down to the census comparison, where -1 is less than 0; as an
// unsigned 16-bit value it would be 65535 and the greater one.
bool census_sgm_pass_16s(const std::int16_t* left_pixels, const std::int16_t* right_pixels, float* left_plane,
                         float* right_plane, int width, int height, int threads, int strip_count,
                         int disparity_count, kernel_isa isa, const int* cancel) {
  return Pass(left_pixels, right_pixels, left_plane, right_plane, width, height, threads, strip_count,
              disparity_count, isa, cancel);
}

}  // namespace stereo_matching
