#include "engine/stereo/matcher/CensusTransform.h"

#include <algorithm>
#include <cstddef>

namespace stereo_matching {
namespace {

struct Offset {
  int dx;
  int dy;
};

// The comparisons in the order in which they are shifted in, so the first one ends at bit 43.
constexpr Offset kComparisons[44] = {
    {-4, -3}, {-3, -3}, {-2, -3}, {-1, -3}, {0, -3},  // bits 43..39
    {-4, -2}, {-3, -2}, {-2, -2}, {-1, -2}, {0, -2},  // bits 38..34
    {-4, -1}, {-3, -1}, {-2, -1}, {-1, -1}, {0, -1},  // bits 33..29
    {-4, 0},  {-3, 0},  {-2, 0},  {-1, 0},            // bits 28..25
    {1, -3},  {2, -3},  {3, -3},  {4, -3},            // bits 24..21
    {1, -2},  {2, -2},  {3, -2},  {4, -2},            // bits 20..17
    {1, -1},  {2, -1},  {3, -1},  {4, -1},            // bits 16..13
    {-4, -1}, {-3, -1}, {-2, -1}, {-1, -1},           // bits 12..9
    {-4, 0},  {-3, 0},  {-2, 0},  {-1, 0},            // bits 8..5
    {-4, 1},  {-3, 1},  {-2, 1},  {-1, 1},            // bits 4..1
    {0, -1},                                          // bit 0
};

constexpr int kHalfWidth = 4;
constexpr int kHalfHeight = 3;

// One row at a time, one comparison at a time over the whole row: the inner loop is a plain
// element-wise compare-and-shift that the compiler vectorises, and the row of words stays in
// the first-level cache across the 44 passes.
template <typename Pixel>
void CensusRow(const Pixel* pixels, std::uint64_t* row, int width, int y) {
  const int first = kHalfWidth;
  const int end = width - kHalfWidth;
  for (const Offset& c : kComparisons) {
    const Pixel* a = pixels + static_cast<std::ptrdiff_t>(y + c.dy) * width + c.dx;
    const Pixel* b = pixels + static_cast<std::ptrdiff_t>(y - c.dy) * width - c.dx;
    for (int x = first; x < end; ++x) {
      row[x] = (row[x] << 1) | static_cast<std::uint64_t>(a[x] > b[x]);
    }
  }
}

template <typename Pixel>
void CensusRows(const Pixel* pixels, std::uint64_t* census, int width, int height, int first_row,
                int end_row) {
  first_row = std::max(first_row, 0);
  end_row = std::min(end_row, height);
  if (width <= 0 || first_row >= end_row) return;
  std::fill(census + static_cast<std::size_t>(first_row) * width,
            census + static_cast<std::size_t>(end_row) * width, std::uint64_t{0});
  if (height <= 2 * kHalfHeight || width <= 2 * kHalfWidth) return;
  const int first = std::max(first_row, kHalfHeight);
  const int end = std::min(end_row, height - kHalfHeight);
  for (int y = first; y < end; ++y) {
    CensusRow(pixels, census + static_cast<std::size_t>(y) * width, width, y);
  }
}

}  // namespace

void census_transform(const std::uint8_t* pixels, std::uint64_t* census, int width, int height) {
  CensusRows(pixels, census, width, height, 0, height);
}

void census_transform(const std::uint16_t* pixels, std::uint64_t* census, int width, int height) {
  CensusRows(pixels, census, width, height, 0, height);
}

void census_transform(const std::int16_t* pixels, std::uint64_t* census, int width, int height) {
  CensusRows(pixels, census, width, height, 0, height);
}

void census_transform_rows(const std::uint8_t* pixels, std::uint64_t* census, int width, int height,
                           int first_row, int end_row) {
  CensusRows(pixels, census, width, height, first_row, end_row);
}

void census_transform_rows(const std::uint16_t* pixels, std::uint64_t* census, int width, int height,
                           int first_row, int end_row) {
  CensusRows(pixels, census, width, height, first_row, end_row);
}

void census_transform_rows(const std::int16_t* pixels, std::uint64_t* census, int width, int height,
                           int first_row, int end_row) {
  CensusRows(pixels, census, width, height, first_row, end_row);
}

}  // namespace stereo_matching
