// Census transform of a grey image over a 9 x 7 window.
#pragma once

#include <cstdint>

namespace stereo_matching {

// Census plane: one 64-bit word per pixel, row-major with a row stride equal to the width
// (pixel (x, y) at y * width + x). A word holds 44 comparison bits c(dx, dy) = 1 when
// I(x + dx, y + dy) > I(x - dx, y - dy), each pair a pixel and its mirror through the window
// centre (dy counted downwards), from the highest used bit down:
//
//   bits 43..39  dy = -3, dx = -4 .. 0        bits 24..21  dy = -3, dx = 1 .. 4
//   bits 38..34  dy = -2, dx = -4 .. 0        bits 20..17  dy = -2, dx = 1 .. 4
//   bits 33..29  dy = -1, dx = -4 .. 0        bits 16..13  dy = -1, dx = 1 .. 4
//   bits 28..25  dy =  0, dx = -4 .. -1       bits 12..9   dy = -1, dx = -4 .. -1
//                                             bits  8..5   dy =  0, dx = -4 .. -1
//                                             bits  4..1   dy = +1, dx = -4 .. -1
//                                             bit   0      dy = -1, dx = 0
//
// Bits 43..13 are the 31 mirror pairs of the 9 x 7 window; bits 12..0 repeat the pairs of its
// inner 9 x 3 window, which thus weigh twice in a Hamming distance. Bits 63..44 are 0.
// Only pixels whose whole window lies inside the image (rows 3 .. height - 4, columns
// 4 .. width - 5) get a word; every other word is 0, and so is every word of an image with
// fewer than 7 rows or 9 columns.
//
// The caller owns both buffers (width * height elements each). Pixels compare as values of
// their type (unsigned or signed). Different calls may run in parallel on different planes or
// on disjoint row ranges of one plane.
void census_transform(const std::uint8_t* pixels, std::uint64_t* census, int width, int height);
void census_transform(const std::uint16_t* pixels, std::uint64_t* census, int width, int height);
void census_transform(const std::int16_t* pixels, std::uint64_t* census, int width, int height);

// The same for the census rows [first_row, end_row) only (clamped to the image; the window still
// reads the rows around them), into a plane of their own: row y at band[(y - first_row) * width];
// `band` holds (end_row - first_row) * width words.
void census_transform_band(const std::uint8_t* pixels, std::uint64_t* band, int width, int height,
                           int first_row, int end_row);
void census_transform_band(const std::uint16_t* pixels, std::uint64_t* band, int width, int height,
                           int first_row, int end_row);
void census_transform_band(const std::int16_t* pixels, std::uint64_t* band, int width, int height,
                           int first_row, int end_row);

}  // namespace stereo_matching
