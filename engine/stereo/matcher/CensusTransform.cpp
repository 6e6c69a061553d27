/*
 * Turns grey rows into rows of census words, either for a whole image or for a band with its own
 * storage. Both forms end in one template that clamps the rows, clears them and sends those with a
 * complete window to a vector or a scalar row kernel. The clearing has to come first, because the
 * scalar kernel shifts its bits into whatever the words already hold.
 */
#include "engine/stereo/matcher/CensusTransform.h"

#include <algorithm>
#include <cstddef>

#include "engine/stereo/matcher/CensusPattern.h"
#include "engine/stereo/matcher/CpuFeatures.h"
#include "engine/stereo/matcher/MatcherKernels.h"

namespace stereo_matching {
namespace {

// One comparison at a time over the row's columns: the inner loop is a plain element-wise
// compare-and-shift, and the row of words stays in the first-level cache across the 44 passes.
template <typename Pixel>
void CensusRow(const Pixel* pixels, std::uint64_t* row, int width, int y, int first, int end) {
  for (const census_offset& c : kCensusComparisons) {
    // Both pointers carry the offset, so one x serves the pixel and its mirror. With width 9, y =
    // 3 and offset (-4, -3), x = 4 compares pixel (0, 0) with pixel (8, 6).
    const Pixel* a = pixels + static_cast<std::ptrdiff_t>(y + c.dy) * width + c.dx;
    const Pixel* b = pixels + static_cast<std::ptrdiff_t>(y - c.dy) * width - c.dx;
    for (int x = first; x < end; ++x) {
      // Equal pixels give 0, so a flat area yields a zero word, just like the border.
      row[x] = (row[x] << 1) | static_cast<std::uint64_t>(a[x] > b[x]);
    }
  }
}

// Rows [first_row, end_row) of the image's census, row y stored at
// census[(y - census_first_row) * width].
template <typename Pixel>
void CensusRows(const Pixel* pixels, std::uint64_t* census, int census_first_row, int width, int height,
                int first_row, int end_row) {
  // Clamping leaves the storage origin alone: a band asked for from row -2 keeps image row 0 at
  // its third row, and its first two rows are not written.
  first_row = std::max(first_row, 0);
  end_row = std::min(end_row, height);
  if (width <= 0 || first_row >= end_row) return;
  const auto row_of = [&](int y) {
    return census + static_cast<std::ptrdiff_t>(y - census_first_row) * width;
  };
  // Done before the size test below, so that an image too small for the window still gets zero
  // words.
  std::fill(row_of(first_row), row_of(end_row), std::uint64_t{0});
  if (height <= 2 * kCensusHalfHeight || width <= 2 * kCensusHalfWidth) return;
  // Limits come from the image, not the band: rows 40..59 of 100 are all computed, reading pixel
  // rows 37..62, so a band's words equal those of the full plane. A height of 7 leaves row 3
  // alone.
  const int first = std::max(first_row, kCensusHalfHeight);
  const int end = std::min(end_row, height - kCensusHalfHeight);
  // Asked once per call; the kernels must agree bit for bit, since the processor alone decides
  // which one runs.
  const bool wide = cpu_supports_avx2();
  for (int y = first; y < end; ++y) {
    std::uint64_t* row = row_of(y);
    if (wide) {
      census_row_avx2(pixels, row, width, y, kCensusHalfWidth, width - kCensusHalfWidth);
    } else {
      census_row_scalar(pixels, row, width, y, kCensusHalfWidth, width - kCensusHalfWidth);
    }
  }
}

}  // namespace

// The caller must pass a cleared row and keep the window inside the image: y from 3 to height - 4,
// first at least 4, end at most width - 4. Nothing is checked here.
void census_row_scalar(const std::uint8_t* pixels, std::uint64_t* row, int width, int y, int first, int end) {
  CensusRow(pixels, row, width, y, first, end);
}

void census_row_scalar(const std::uint16_t* pixels, std::uint64_t* row, int width, int y, int first,
                       int end) {
  CensusRow(pixels, row, width, y, first, end);
}

void census_row_scalar(const std::int16_t* pixels, std::uint64_t* row, int width, int y, int first, int end) {
  CensusRow(pixels, row, width, y, first, end);
}

void census_transform(const std::uint8_t* pixels, std::uint64_t* census, int width, int height) {
  CensusRows(pixels, census, 0, width, height, 0, height);
}

void census_transform(const std::uint16_t* pixels, std::uint64_t* census, int width, int height) {
  CensusRows(pixels, census, 0, width, height, 0, height);
}

void census_transform(const std::int16_t* pixels, std::uint64_t* census, int width, int height) {
  CensusRows(pixels, census, 0, width, height, 0, height);
}

// The first row is passed twice, as the storage origin and as the start of the range, since only
// the latter gets clamped.
void census_transform_band(const std::uint8_t* pixels, std::uint64_t* band, int width, int height,
                           int first_row, int end_row) {
  CensusRows(pixels, band, first_row, width, height, first_row, end_row);
}

void census_transform_band(const std::uint16_t* pixels, std::uint64_t* band, int width, int height,
                           int first_row, int end_row) {
  CensusRows(pixels, band, first_row, width, height, first_row, end_row);
}

void census_transform_band(const std::int16_t* pixels, std::uint64_t* band, int width, int height,
                           int first_row, int end_row) {
  CensusRows(pixels, band, first_row, width, height, first_row, end_row);
}

}  // namespace stereo_matching
