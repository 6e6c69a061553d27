// AVX2 twin of the census transform: sixteen pixels at a time. Each comparison yields a 16-bit
// mask per pixel, shifted into one of three 16-bit chunks per pixel (word bits 0-15, 16-31,
// 32-43), which are interleaved into the 64-bit words at the end. The columns that do not fill
// a group of sixteen are taken by a last group that overlaps the one before (rows of fewer than
// sixteen columns use the scalar twin). Headers come before the target pragma so that their
// inline functions stay baseline x86-64.
#include <cstddef>
#include <cstdint>

#include "engine/stereo/matcher/CensusPattern.h"
#include "engine/stereo/matcher/MatcherKernels.h"

#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#include <immintrin.h>

namespace stereo_matching {
namespace {

constexpr int kGroup = 16;

// Sixteen pixels widened to 16-bit lanes that compare with a signed greater-than in the order of
// the pixel type.
__m256i Load(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
__m256i Load(const std::uint16_t* p) {
  return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), _mm256_set1_epi16(-32768));
}
__m256i Load(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Interleaves the three chunks of sixteen pixels into their words.
void StoreWords(__m256i low, __m256i middle, __m256i high, std::uint64_t* words) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low_middle_a = _mm256_unpacklo_epi16(low, middle);  // pixels 0-3 | 8-11
  const __m256i low_middle_b = _mm256_unpackhi_epi16(low, middle);  // pixels 4-7 | 12-15
  const __m256i high_a = _mm256_unpacklo_epi16(high, zero);
  const __m256i high_b = _mm256_unpackhi_epi16(high, zero);
  const __m256i w0 = _mm256_unpacklo_epi32(low_middle_a, high_a);  // pixels 0, 1 | 8, 9
  const __m256i w1 = _mm256_unpackhi_epi32(low_middle_a, high_a);  // pixels 2, 3 | 10, 11
  const __m256i w2 = _mm256_unpacklo_epi32(low_middle_b, high_b);  // pixels 4, 5 | 12, 13
  const __m256i w3 = _mm256_unpackhi_epi32(low_middle_b, high_b);  // pixels 6, 7 | 14, 15
  __m256i* target = reinterpret_cast<__m256i*>(words);
  _mm256_storeu_si256(target, _mm256_permute2x128_si256(w0, w1, 0x20));
  _mm256_storeu_si256(target + 1, _mm256_permute2x128_si256(w2, w3, 0x20));
  _mm256_storeu_si256(target + 2, _mm256_permute2x128_si256(w0, w1, 0x31));
  _mm256_storeu_si256(target + 3, _mm256_permute2x128_si256(w2, w3, 0x31));
}

// Shifts the comparisons [first, end) into a chunk, the first ending highest.
template <typename Pixel>
__m256i Chunk(const Pixel* pixels, int width, int y, int x, int first, int end) {
  __m256i chunk = _mm256_setzero_si256();
  for (int i = first; i < end; ++i) {
    const census_offset& c = kCensusComparisons[i];
    const __m256i a = Load(pixels + static_cast<std::ptrdiff_t>(y + c.dy) * width + x + c.dx);
    const __m256i b = Load(pixels + static_cast<std::ptrdiff_t>(y - c.dy) * width + x - c.dx);
    // chunk * 2 + 1 where a > b: the comparison mask is -1 there.
    chunk = _mm256_sub_epi16(_mm256_slli_epi16(chunk, 1), _mm256_cmpgt_epi16(a, b));
  }
  return chunk;
}

template <typename Pixel>
void CensusGroup(const Pixel* pixels, std::uint64_t* row, int width, int y, int x) {
  // Comparisons 0-11 are word bits 43-32, 12-27 bits 31-16, 28-43 bits 15-0.
  const __m256i high = Chunk(pixels, width, y, x, 0, 12);
  const __m256i middle = Chunk(pixels, width, y, x, 12, 28);
  const __m256i low = Chunk(pixels, width, y, x, 28, kCensusBits);
  StoreWords(low, middle, high, row + x);
}

template <typename Pixel>
void CensusRow(const Pixel* pixels, std::uint64_t* row, int width, int y, int first, int end) {
  if (end - first < kGroup) {
    census_row_scalar(pixels, row, width, y, first, end);
    return;
  }
  int x = first;
  for (; x + kGroup <= end; x += kGroup) CensusGroup(pixels, row, width, y, x);
  // The columns left over: the last group ends at the row's end, overlapping the one before
  // (its words come out the same).
  if (x < end) CensusGroup(pixels, row, width, y, end - kGroup);
}

}  // namespace

void census_row_avx2(const std::uint8_t* pixels, std::uint64_t* row, int width, int y, int first, int end) {
  CensusRow(pixels, row, width, y, first, end);
}

void census_row_avx2(const std::uint16_t* pixels, std::uint64_t* row, int width, int y, int first, int end) {
  CensusRow(pixels, row, width, y, first, end);
}

void census_row_avx2(const std::int16_t* pixels, std::uint64_t* row, int width, int y, int first, int end) {
  CensusRow(pixels, row, width, y, first, end);
}

}  // namespace stereo_matching

#pragma GCC pop_options
