/*
 * Checks the census transform against a reference built from pixel pairs mirrored about the
 * centre. A table of bit rules gives the expected word for a pixel, the AVX2 row kernel is
 * compared with the scalar one, and hand-placed pixels pin single bits and the signedness of the
 * comparison. Tests of borders and bands start their output with nonzero words, so a word left
 * unwritten shows up. Random images use fixed seeds, which keeps runs repeatable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/stereo/matcher/CensusTransform.h"
#include "engine/stereo/matcher/CpuFeatures.h"
#include "engine/stereo/matcher/MatcherKernels.h"

namespace stereo_matching {
namespace {

// The bit of comparison c(dx, dy), written independently of the implementation from the word's
// definition by mirror pairs: (a) > (b) means I(a) > I(b).
struct BitRule {
  int bit;
  int dx;  // c(dx, dy) = I(x + dx, y + dy) > I(x - dx, y - dy)
  int dy;
};

// Builds 44 rules for bits 0 to 43. Some comparisons appear twice: (0,-1) gives bits 0 and 29,
// (-k,0) gives bits 4 + k and 24 + k, and (-k,-1) gives bits 8 + k and 29 + k. Such a comparison
// must set both of its bits.
std::vector<BitRule> ReferenceBits() {
  std::vector<BitRule> rules;
  rules.push_back({0, 0, -1});                                    // (0,-1) > (0,+1)
  for (int k = 1; k <= 4; ++k) rules.push_back({k, -k, +1});      // (-k,+1) > (+k,-1)
  for (int k = 1; k <= 4; ++k) rules.push_back({4 + k, -k, 0});   // (-k,0) > (+k,0)
  for (int k = 1; k <= 4; ++k) rules.push_back({8 + k, -k, -1});  // (-k,-1) > (+k,+1)
  for (int j = 1; j <= 3; ++j) {
    // Here k runs against the bit number: for j = 1, k = 4 gives bit 13 and k = 1 gives bit 16.
    for (int k = 1; k <= 4; ++k) rules.push_back({13 + 4 * (j - 1) + (4 - k), k, -j});  // (+k,-j) > (-k,+j)
  }
  for (int k = 1; k <= 4; ++k) rules.push_back({24 + k, -k, 0});
  for (int j = 1; j <= 3; ++j) {
    for (int k = 0; k <= 4; ++k) rules.push_back({29 + 5 * (j - 1) + k, -k, -j});  // (-k,-j) > (+k,+j)
  }
  return rules;
}

// Needs x in 4 .. width - 5 and y in 3 .. height - 4: the offsets reach 4 columns and 3 rows, and
// the indices are not checked.
template <typename Pixel>
std::uint64_t ReferenceWord(const std::vector<Pixel>& image, int width, int x, int y) {
  std::uint64_t word = 0;
  for (const BitRule& rule : ReferenceBits()) {
    const Pixel a = image[(y + rule.dy) * width + x + rule.dx];
    const Pixel b = image[(y - rule.dy) * width + x - rule.dx];
    if (a > b) word |= std::uint64_t{1} << rule.bit;
  }
  return word;
}

template <typename Pixel>
void ExpectMatchesReference(const std::vector<Pixel>& image, int width, int height) {
  std::vector<std::uint64_t> census(image.size(), ~std::uint64_t{0});
  census_transform(image.data(), census.data(), width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The window is 9 x 7, so centres closer than 4 columns or 3 rows to an edge must hold the
      // word 0.
      const bool inner = y >= 3 && y <= height - 4 && x >= 4 && x <= width - 5;
      const std::uint64_t expected = inner ? ReferenceWord(image, width, x, y) : 0;
      ASSERT_EQ(census[y * width + x], expected) << "at " << x << "," << y;
    }
  }
}

TEST(CensusTransform, WordsFollowTheBitLayoutOnRandomImages) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> image8(23 * 13);
  for (auto& v : image8) v = static_cast<std::uint8_t>(random() % 4);  // many ties: equal is not greater
  ExpectMatchesReference(image8, 23, 13);
  std::vector<std::uint16_t> image16(19 * 11);
  for (auto& v : image16) v = static_cast<std::uint16_t>(random());
  ExpectMatchesReference(image16, 19, 11);
  std::vector<std::int16_t> image16s(17 * 9);
  for (auto& v : image16s) v = static_cast<std::int16_t>(random());
  ExpectMatchesReference(image16s, 17, 9);
}

template <typename Pixel>
void ExpectAvx2RowsMatchScalar(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Pixel> image(static_cast<std::size_t>(width) * height);
  // The whole value range, and runs of equal values.
  for (auto& v : image) v = random() % 3 == 0 ? Pixel{7} : static_cast<Pixel>(random());
  for (int y = 3; y < height - 3; ++y) {
    // Each buffer holds a single row, not a plane. Both start at zero, so border columns compare
    // equal when neither kernel writes them.
    std::vector<std::uint64_t> scalar(width, 0), vector(width, 0);
    census_row_scalar(image.data(), scalar.data(), width, y, 4, width - 4);
    census_row_avx2(image.data(), vector.data(), width, y, 4, width - 4);
    ASSERT_EQ(vector, scalar) << width << " x " << height << ", row " << y;
  }
}

TEST(CensusTransform, Avx2TwinMatchesScalar) {
  if (!cpu_supports_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  for (int width : {9, 24, 37, 61}) {
    ExpectAvx2RowsMatchScalar<std::uint8_t>(width, 9, 1);
    ExpectAvx2RowsMatchScalar<std::uint16_t>(width, 9, 2);
    ExpectAvx2RowsMatchScalar<std::int16_t>(width, 9, 3);
  }
}

TEST(CensusTransform, SingleBrightPixelSetsOnlyBit43OfThePixelBelowRight) {
  const int width = 20;
  const int height = 15;
  std::vector<std::uint8_t> image(width * height, 10);
  image[4 * width + 5] = 200;
  std::vector<std::uint64_t> census(image.size());
  census_transform(image.data(), census.data(), width, height);
  // The bright pixel (5, 4) lies at (-4, -3) from (9, 7), the rule with j = 3 and k = 4: bit 29 +
  // 10 + 4 = 43. The other pairs compare 10 with 10 and give no bit.
  EXPECT_EQ(census[(4 + 3) * width + 5 + 4], std::uint64_t{1} << 43);
  EXPECT_EQ(std::uint64_t{0}, census[(4 + 3) * width + 5 + 4] >> 44);
}

TEST(CensusTransform, ComparesSixteenBitValuesAsTheirType) {
  const int width = 9;
  const int height = 7;
  std::vector<std::uint16_t> unsigned_image(width * height, 100);
  std::vector<std::int16_t> signed_image(width * height, 5);
  unsigned_image[3 * width + 3] = 40000;  // (-1, 0) of the centre (4, 3): bit 5 and bit 25
  signed_image[3 * width + 3] = -5;       // now smaller than its mirror: no bit
  signed_image[3 * width + 5] = -5;       // the mirror (+1, 0) smaller: bits 5 and 25
  std::vector<std::uint64_t> census(width * height);
  census_transform(unsigned_image.data(), census.data(), width, height);
  EXPECT_EQ(census[3 * width + 4], (std::uint64_t{1} << 5) | (std::uint64_t{1} << 25));
  // With the left neighbour back at 5, the pair is 5 against -5, and 5 > -5 sets both bits. Read
  // as unsigned, -5 would be 65531 and both bits would stay clear.
  signed_image[3 * width + 3] = 5;
  census_transform(signed_image.data(), census.data(), width, height);
  EXPECT_EQ(census[3 * width + 4], (std::uint64_t{1} << 5) | (std::uint64_t{1} << 25));
}

TEST(CensusTransform, SmallImagesAndConstantImages) {
  struct Case {
    int width;
    int height;
    int rows_with_words;  // census rows with a nonzero word on a random image
  };
  // Height 6 has no inner row and height 7 has row 3 alone. Width 8 has no inner column, while 9 x
  // 12 has column 4 in rows 3 to 8, hence 6.
  const Case cases[] = {{12, 6, 0}, {12, 7, 1}, {8, 12, 0}, {9, 12, 6}};
  std::mt19937 random(3);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> image(c.width * c.height);
    for (auto& v : image) v = static_cast<std::uint8_t>(random());
    // The nonzero start makes an unwritten row count: 12 x 6 would then report 6 rows instead of
    // 0.
    std::vector<std::uint64_t> census(image.size(), 1);
    census_transform(image.data(), census.data(), c.width, c.height);
    int rows = 0;
    for (int y = 0; y < c.height; ++y) {
      bool any = false;
      for (int x = 0; x < c.width; ++x) any = any || census[y * c.width + x] != 0;
      rows += any;
    }
    EXPECT_EQ(rows, c.rows_with_words) << c.width << " x " << c.height;
  }
  std::vector<std::uint8_t> constant(16 * 12, 77);
  std::vector<std::uint64_t> census(constant.size(), 1);
  census_transform(constant.data(), census.data(), 16, 12);
  for (std::uint64_t word : census) ASSERT_EQ(word, 0u);
}

// A band of rows in a plane of its own holds exactly those rows of the whole image's census
// (border rows 0 included), and nothing is written beyond the band.
TEST(CensusTransform, BandOfRowsEqualsThoseRowsOfTheWholeCensus) {
  const int width = 21;
  const int height = 17;
  std::mt19937 random(7);
  std::vector<std::uint8_t> image(width * height);
  for (auto& v : image) v = static_cast<std::uint8_t>(random());
  std::vector<std::uint64_t> whole(image.size());
  census_transform(image.data(), whole.data(), width, height);
  // Inner rows are 3 to 13, so the bands cover the whole image, both edges, one inner row alone
  // and, with {14, 17}, border rows alone.
  const struct {
    int first;
    int end;
  } bands[] = {{0, 17}, {0, 5}, {2, 9}, {6, 7}, {12, 17}, {14, 17}};
  for (const auto& b : bands) {
    const std::size_t words = static_cast<std::size_t>(b.end - b.first) * width;
    std::vector<std::uint64_t> band(words + width, ~std::uint64_t{0});
    // The pointer and height describe the whole image, because words at the band's ends need
    // pixels up to 3 rows outside it.
    census_transform_band(image.data(), band.data(), width, height, b.first, b.end);
    for (std::size_t i = 0; i < words; ++i) {
      ASSERT_EQ(band[i], whole[b.first * width + i]) << "rows " << b.first << ".." << b.end << ", word " << i;
    }
    for (std::size_t i = words; i < band.size(); ++i)
      ASSERT_EQ(band[i], ~std::uint64_t{0}) << "beyond the band";
  }
}

}  // namespace
}  // namespace stereo_matching
