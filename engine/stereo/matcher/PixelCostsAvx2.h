// Hamming costs of census words, sixteen at a time, for the AVX2 kernels.
//
// Include only after `#pragma GCC target("avx2,popcnt")`, and only in files compiled that way:
// these inline functions must never be compiled for a lesser instruction set in one file and
// picked by the linker for another.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "engine/stereo/matcher/MatchingCost.h"

namespace stereo_matching::avx2 {

// Population count of each 64-bit lane, left in its low 16 bits.
inline __m256i PopCount64(__m256i words) {
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2,
                                         3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(words, nibble));
  const __m256i high = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(words, 4), nibble));
  return _mm256_sad_epu8(_mm256_add_epi8(low, high), _mm256_setzero_si256());
}

// Costs at disparities d0 .. d0 + 15 of the pixel whose right partners at those disparities are
// right_words[15] .. right_words[0] (ascending addresses, descending disparities).
inline __m256i SixteenCosts(__m256i left, const std::uint64_t* right_words) {
  __m256i counts[4];
  for (int j = 0; j < 4; ++j) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right_words + 4 * j));
    counts[j] = PopCount64(_mm256_xor_si256(words, left));
  }
  // 64-bit lane k now holds, field j, the count of word 4j + k, i.e. disparity d0 + 15 - 4j - k.
  const __m256i packed =
      _mm256_or_si256(_mm256_or_si256(counts[0], _mm256_slli_epi64(counts[1], 16)),
                      _mm256_or_si256(_mm256_slli_epi64(counts[2], 32), _mm256_slli_epi64(counts[3], 48)));
  // Pair the fields that end up adjacent within each 128-bit lane, then order the pairs.
  const __m256i pairs =
      _mm256_shuffle_epi8(packed, _mm256_setr_epi8(14, 15, 6, 7, 12, 13, 4, 5, 10, 11, 2, 3, 8, 9, 0, 1, 14,
                                                   15, 6, 7, 12, 13, 4, 5, 10, 11, 2, 3, 8, 9, 0, 1));
  return _mm256_permutevar8x32_epi32(pairs, _mm256_setr_epi32(4, 0, 5, 1, 6, 2, 7, 3));
}

// The `count` costs of left pixel x (census word `left_word`) against the right census row.
inline void PixelCosts(std::uint64_t left_word, const std::uint64_t* right_row, int x, int count,
                       std::uint16_t* costs) {
  const __m256i left = _mm256_set1_epi64x(static_cast<long long>(left_word));
  int d = 0;
  for (; d + 16 <= count && d + 15 <= x; d += 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(costs + d), SixteenCosts(left, right_row + x - d - 15));
  }
  for (; d < count && d <= x; ++d)
    costs[d] = static_cast<std::uint16_t>(_mm_popcnt_u64(left_word ^ right_row[x - d]));
  for (; d < count; ++d) costs[d] = kNoMatchMarker;
}

}  // namespace stereo_matching::avx2
