#include "engine/stereo/matcher/CensusSgmPass.h"

#include <algorithm>
#include <cstddef>

#include "engine/stereo/matcher/CAlignedBuffer.h"
#include "engine/stereo/matcher/CensusTransform.h"
#include "engine/stereo/matcher/PathAggregation.h"
#include "engine/stereo/matcher/SgmMatcher.h"

namespace stereo_matching {
namespace {

constexpr int kStripOverlap = 16;

// The census of both images, each split into `threads` bands of rows, on one team.
template <typename Pixel>
void CensusOfPair(const Pixel* left_pixels, const Pixel* right_pixels, std::uint64_t* left_census,
                  std::uint64_t* right_census, int width, int height, int threads) {
  const int bands = std::clamp(threads, 1, height);
#pragma omp parallel for schedule(static) num_threads(threads)
  for (int task = 0; task < 2 * bands; ++task) {
    const int band = task % bands;
    const int first_row = static_cast<int>(static_cast<long long>(height) * band / bands);
    const int end_row = static_cast<int>(static_cast<long long>(height) * (band + 1) / bands);
    if (task < bands) {
      census_transform_rows(left_pixels, left_census, width, height, first_row, end_row);
    } else {
      census_transform_rows(right_pixels, right_census, width, height, first_row, end_row);
    }
  }
}

template <typename Pixel>
bool Pass(const Pixel* left_pixels, const Pixel* right_pixels, float* left_plane, float* right_plane,
          int width, int height, int threads, int strip_count, int disparity_count, kernel_isa isa) {
  if (!left_pixels || !right_pixels || !left_plane || !right_plane) return false;
  if (width < kMinMatchWidth || height < kMinMatchHeight || !is_valid_disparity_count(disparity_count)) {
    return false;
  }
  threads = std::max(threads, 1);
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  CAlignedBuffer<std::uint64_t> left_census;
  CAlignedBuffer<std::uint64_t> right_census;
  sgm_strips strips;
  if (!left_census.Allocate(pixels) || !right_census.Allocate(pixels) ||
      !create_sgm_strips(strips, width, height, disparity_count - 1, strip_count, kStripOverlap, sgm_params(),
                         isa)) {
    return false;
  }
  CensusOfPair(left_pixels, right_pixels, left_census.Data(), right_census.Data(), width, height, threads);
  // No cost volume: each strip computes the Hamming costs of a row from the census words when
  // its aggregation reaches the row.
  sgm_cost_source costs;
  costs.left_census = left_census.Data();
  costs.right_census = right_census.Data();
  run_sgm_strips(strips, left_pixels, left_plane, right_plane, costs, threads);
  return true;
}

}  // namespace

bool census_sgm_pass_8u(const std::uint8_t* left_pixels, const std::uint8_t* right_pixels, float* left_plane,
                        float* right_plane, int width, int height, int threads, int strip_count,
                        int disparity_count, kernel_isa isa) {
  return Pass(left_pixels, right_pixels, left_plane, right_plane, width, height, threads, strip_count,
              disparity_count, isa);
}

bool census_sgm_pass_16u(const std::uint16_t* left_pixels, const std::uint16_t* right_pixels,
                         float* left_plane, float* right_plane, int width, int height, int threads,
                         int strip_count, int disparity_count, kernel_isa isa) {
  return Pass(left_pixels, right_pixels, left_plane, right_plane, width, height, threads, strip_count,
              disparity_count, isa);
}

bool census_sgm_pass_16s(const std::int16_t* left_pixels, const std::int16_t* right_pixels, float* left_plane,
                         float* right_plane, int width, int height, int threads, int strip_count,
                         int disparity_count, kernel_isa isa) {
  return Pass(left_pixels, right_pixels, left_plane, right_plane, width, height, threads, strip_count,
              disparity_count, isa);
}

}  // namespace stereo_matching
