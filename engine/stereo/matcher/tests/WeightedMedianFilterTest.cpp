/*
 * Tests the weighted median filter from its whole call down to its stages. The filter turns each
 * channel's values into integer levels, indexes the guide image into features with a table of
 * pairwise weights, takes the median of the levels in each window, and maps the levels back to
 * values. With weighting "off" the result must equal a brute-force median, which gives an exact
 * reference; the other weightings are checked on constant and striped images. The stages work in
 * place, so the tests clone an input where they still need it.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/core.hpp>
#include <set>
#include <vector>

#include "engine/stereo/matcher/WeightedMedianFilter.h"

namespace stereo_matching {
namespace {

// The plain lower median of the window of radius 10 around every pixel, over the pixels whose
// mask is nonzero (an empty mask: all).
cv::Mat BruteForceMedian(const cv::Mat& image, const cv::Mat& mask) {
  // Each window must hold at least one unmasked pixel, since size() - 1 has no meaning for an
  // empty window. Windows are clipped at the border, so a corner pixel sees 11 x 11 values and an
  // inner one 21 x 21.
  cv::Mat result(image.size(), CV_32FC1);
  std::vector<float> window;
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < image.cols; ++x) {
      window.clear();
      for (int wy = std::max(0, y - kMedianRadius); wy <= std::min(image.rows - 1, y + kMedianRadius); ++wy) {
        for (int wx = std::max(0, x - kMedianRadius); wx <= std::min(image.cols - 1, x + kMedianRadius);
             ++wx) {
          if (mask.empty() || mask.at<std::uint8_t>(wy, wx)) window.push_back(image.at<float>(wy, wx));
        }
      }
      std::sort(window.begin(), window.end());
      // For an even count this picks the lower of the two middle values and averages nothing: 4
      // values give index 1. The result is therefore a value that occurs in the window.
      result.at<float>(y, x) = window[(window.size() - 1) / 2];
    }
  }
  return result;
}

cv::Mat RandomColourGuide(cv::Size size, unsigned seed) {
  cv::Mat guide(size, CV_8UC3);
  cv::RNG(seed).fill(guide, cv::RNG::UNIFORM, 0, 256);
  return guide;
}

// 300 distinct values, a whole number and a quarter apart, so quantisation keeps each one.
cv::Mat RandomLevels(cv::Size size, unsigned seed) {
  cv::Mat whole(size, CV_32SC1);
  cv::RNG(seed).fill(whole, cv::RNG::UNIFORM, 0, 300);
  cv::Mat values;
  // The values run from -40 to 333.75 in steps of 1.25. Floats hold these exactly, so the tests
  // can compare without a tolerance.
  whole.convertTo(values, CV_32F, 1.25, -40.0);
  return values;
}

TEST(WeightedMedianFilter, OffIsThePlainMedianOfTheMaskedWindow) {
  const cv::Size size(47, 33);
  const cv::Mat image = RandomLevels(size, 1);
  cv::Mat mask(size, CV_8UC1);
  // The upper bound is exclusive, so the mask holds 0 to 3. The values 1 to 3 also check that any
  // nonzero mask value admits a pixel, not just 255.
  cv::RNG(2).fill(mask, cv::RNG::UNIFORM, 0, 4);  // a quarter of the pixels masked out
  cv::Mat grey_guide(size, CV_8UC1);
  cv::RNG(9).fill(grey_guide, cv::RNG::UNIFORM, 0, 256);
  for (const cv::Mat& used_mask : {cv::Mat(), mask}) {
    const cv::Mat expected = BruteForceMedian(image, used_mask);
    // With "off" the guide must not influence the result, so both guide formats are held to the
    // same expected image.
    for (const cv::Mat& guide : {RandomColourGuide(size, 3), grey_guide}) {
      const cv::Mat result = WeightedMedianFilter(image, guide, 25.5f, "off", used_mask);
      ASSERT_EQ(result.type(), CV_32FC1);
      EXPECT_EQ(cv::countNonZero(result != expected), 0)
          << "mask " << !used_mask.empty() << ", guide channels " << guide.channels();
    }
  }
}

TEST(WeightedMedianFilter, EightBitChannelsAreFilteredEachByItself) {
  const cv::Size size(40, 30);
  cv::Mat first(size, CV_8UC1), second(size, CV_8UC1);
  cv::RNG(4).fill(first, cv::RNG::UNIFORM, 0, 256);
  cv::RNG(5).fill(second, cv::RNG::UNIFORM, 0, 256);
  cv::Mat image;
  cv::merge(std::vector<cv::Mat>{first, second}, image);
  // The two channels hold unrelated noise, so a mix-up between them could not pass unnoticed.
  const cv::Mat result = WeightedMedianFilter(image, RandomColourGuide(size, 6), 25.5f, "off", cv::Mat());
  ASSERT_EQ(result.type(), CV_8UC2);
  std::vector<cv::Mat> channels;
  cv::split(result, channels);
  for (int c = 0; c < 2; ++c) {
    cv::Mat as_float, expected;
    (c == 0 ? first : second).convertTo(as_float, CV_32F);
    // The medians are whole numbers from 0 to 255 taken from the window, so the way through float
    // and back to bytes is exact.
    BruteForceMedian(as_float, cv::Mat()).convertTo(expected, CV_8U);
    EXPECT_EQ(cv::countNonZero(channels[c] != expected), 0) << c;
  }
}

TEST(WeightedMedianFilter, ConstantImageComesBackUnchanged) {
  const cv::Size size(30, 25);
  const cv::Mat guide = RandomColourGuide(size, 7);
  const cv::Mat floats(size, CV_32FC1, cv::Scalar(17.25));
  const cv::Mat bytes(size, CV_8UC3, cv::Scalar(3, 200, 90));
  // Whatever the weights, the median of equal values is that value. The three byte channels have
  // different constants, so swapped channels would show as well.
  for (const char* type : {"exp", "iv1", "iv2", "cos", "jac", "off"}) {
    EXPECT_EQ(cv::countNonZero(WeightedMedianFilter(floats, guide, 25.5f, type, cv::Mat()) != floats), 0)
        << type;
    const cv::Mat filtered = WeightedMedianFilter(bytes, guide, 25.5f, type, cv::Mat());
    EXPECT_EQ(cv::norm(filtered, bytes, cv::NORM_INF), 0.0) << type;
  }
}

// A thin stripe of its own colour keeps its values under "exp" (its neighbours of another colour
// weigh nothing) and is outvoted under "off"; a name that is none of the six counts as "exp".
TEST(WeightedMedianFilter, GuideWeightsKeepEdgesThatThePlainMedianLoses) {
  const cv::Size size(60, 40);
  cv::Mat image(size, CV_32FC1, cv::Scalar(10.0));
  // The end column is exclusive, so the stripe covers the five columns 28 to 32.
  image.colRange(28, 33).setTo(50.0);
  for (const int channels : {1, 3}) {
    cv::Mat guide(size, CV_8UC(channels), cv::Scalar::all(0));
    guide.colRange(28, 33).setTo(cv::Scalar::all(255));
    const cv::Mat weighted = WeightedMedianFilter(image, guide, 25.5f, "exp", cv::Mat());
    // Pixels beside the stripe are checked too: neither side may leak into the other.
    EXPECT_EQ(cv::countNonZero(weighted != image), 0) << channels;
    EXPECT_EQ(
        cv::countNonZero(WeightedMedianFilter(image, guide, 25.5f, "no such type", cv::Mat()) != weighted), 0)
        << channels;
    // The window around column 30 spans columns 20 to 40. The stripe fills 5 of these 21 columns,
    // or 105 of 441 pixels, so the plain median is the background's 10.
    EXPECT_EQ(WeightedMedianFilter(image, guide, 25.5f, "off", cv::Mat()).at<float>(20, 30), 10.0f)
        << channels;
  }
}

// A one-channel image spreads its columns over the threads; every column starts afresh, so the
// result is the same on any thread count.
TEST(WeightedMedianFilter, SameResultOnAnyThreadCount) {
  const cv::Size size(230, 40);
  const cv::Mat image = RandomLevels(size, 14);
  const cv::Mat guide = RandomColourGuide(size, 15);
  // The thread count is a setting that outlives this test, so it is saved here and put back before
  // the assertion, which would leave the function on failure.
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  const cv::Mat alone = WeightedMedianFilter(image, guide, 25.5f, "exp", cv::Mat());
  omp_set_num_threads(4);
  const cv::Mat shared = WeightedMedianFilter(image, guide, 25.5f, "exp", cv::Mat());
  omp_set_num_threads(threads);
  // An empty result means that the filter refused its input, and two empty results would say
  // nothing about threading.
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(cv::countNonZero(alone != shared), 0);
}

TEST(WeightedMedianFilter, RefusesInputsOfOtherFormats) {
  const cv::Size size(20, 20);
  const cv::Mat image(size, CV_32FC1, cv::Scalar(1.0));
  const cv::Mat guide(size, CV_8UC3, cv::Scalar::all(9));
  // Each call spoils one argument and keeps the others valid: the image depth, the guide's channel
  // count, the guide's size, then the mask's size. A refusal is reported as an empty image.
  EXPECT_TRUE(WeightedMedianFilter(cv::Mat(size, CV_16UC1), guide, 25.5f, "exp", cv::Mat()).empty());
  EXPECT_TRUE(WeightedMedianFilter(image, cv::Mat(size, CV_8UC2), 25.5f, "exp", cv::Mat()).empty());
  EXPECT_TRUE(WeightedMedianFilter(image, cv::Mat(10, 20, CV_8UC3), 25.5f, "exp", cv::Mat()).empty());
  EXPECT_TRUE(WeightedMedianFilter(image, guide, 25.5f, "exp", cv::Mat(10, 10, CV_8UC1)).empty());
}

TEST(QuantizeToLevels, KeepsDistinctValuesUpToTheLevelCount) {
  const struct Case {
    int distinct;
    float spacing;
    bool each_its_own_level;
  } cases[] = {{512, 0.001f, true}, {300, 2.5f, true}, {2000, 0.01f, false}, {513, 1.0f, false}};
  for (const Case& c : cases) {
    cv::Mat channel(1, c.distinct * 2, CV_32FC1);
    for (int i = 0; i < channel.cols; ++i)
      channel.at<float>(0, i) = 5.0f + c.spacing * ((i * 7) % c.distinct);
    // Quantisation replaces the floats in the channel by integer levels, so the values are kept
    // here for the comparison.
    const cv::Mat original = channel.clone();
    std::vector<float> values;
    QuantizeToLevels(channel, kMedianLevels, values);
    ASSERT_EQ(channel.type(), CV_32SC1);
    // The table has its full length even when fewer levels are in use.
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kMedianLevels));
    double highest = 0.0;
    cv::minMaxLoc(channel, nullptr, &highest);
    EXPECT_LT(highest, kMedianLevels) << c.distinct;
    if (c.each_its_own_level) {
      // Levels are handed out without gaps from 0, so 300 distinct values end at level 299.
      EXPECT_EQ(highest, c.distinct - 1) << c.distinct;
      for (int i = 0; i < channel.cols; ++i) {
        // Looking a level up in the table must return the exact input value, not one close to it.
        EXPECT_EQ(values[channel.at<int>(0, i)], original.at<float>(0, i)) << c.distinct << " at " << i;
      }
    }
  }
}

TEST(QuantizeToLevels, NaNTakesALevelOfItsOwn) {
  cv::Mat channel = (cv::Mat_<float>(1, 4) << 3.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 3.0f);
  std::vector<float> values;
  QuantizeToLevels(channel, kMedianLevels, values);
  // The distinct numbers 1 and 3 come first, so NaN takes the next level, 2. Its table entry is
  // NaN as well, which lets it survive the way back.
  EXPECT_EQ(channel.at<int>(0, 1), 2);
  EXPECT_TRUE(std::isnan(values[2]));
  EXPECT_EQ(values[channel.at<int>(0, 0)], 3.0f);
  EXPECT_EQ(values[channel.at<int>(0, 2)], 1.0f);
}

TEST(IndexGuideFeatures, ColourGuidesGetOneClusterPerDistinctColourUpTo512) {
  cv::Mat guide(20, 30, CV_8UC3);
  for (int i = 0; i < guide.rows * guide.cols; ++i) {
    // 40 distinct 6-bit colours, each spelled with different low bits
    const int colour = i % 40;
    // In six bits per channel, blue is the colour number and green is 63 minus it. Colour 39 is
    // stored as 159 and 99, which reduce to 39 and 24.
    guide.at<cv::Vec3b>(i / guide.cols, i % guide.cols) =
        cv::Vec3b(static_cast<uchar>(4 * colour + i % 4), static_cast<uchar>(255 - 4 * colour), 128);
  }
  float_table weights;
  int count = 0;
  // The call overwrites the guide with a map of integer feature numbers.
  cv::Mat features = guide.clone();
  ASSERT_TRUE(IndexGuideFeatures(features, weights, count, 25.5f, "exp"));
  EXPECT_EQ(count, 40);
  std::set<int> used;
  for (int i = 0; i < features.rows * features.cols; ++i)
    used.insert(features.at<int>(i / features.cols, i % features.cols));
  // Each of the 40 numbers must occur in the map, so no cluster is left without pixels.
  EXPECT_EQ(used.size(), 40u);

  cv::Mat many(64, 64, CV_8UC3);
  cv::RNG(8).fill(many, cv::RNG::UNIFORM, 0, 256);
  ASSERT_TRUE(IndexGuideFeatures(many, weights, count, 25.5f, "exp"));
  // 4096 random pixels hold far more distinct colours than there may be clusters, so the count
  // stops at the limit.
  EXPECT_EQ(count, kMaxGuideFeatures);

  cv::Mat grey(8, 8, CV_8UC1, cv::Scalar(3));
  ASSERT_TRUE(IndexGuideFeatures(grey, weights, count, 25.5f, "exp"));
  // A grey guide gets one feature per possible byte value, although only the value 3 occurs here.
  EXPECT_EQ(count, 256);
  cv::Mat two_channels(8, 8, CV_8UC2, cv::Scalar::all(3));
  EXPECT_FALSE(IndexGuideFeatures(two_channels, weights, count, 25.5f, "exp"));
}

// 0 / 0 weights: 1 between a feature and itself, 0 between two features.
TEST(IndexGuideFeatures, ZeroByZeroWeightsAreDefined) {
  float_table weights;
  int count = 0;
  cv::Mat grey = (cv::Mat_<std::uint8_t>(1, 3) << 0, 0, 9);
  ASSERT_TRUE(IndexGuideFeatures(grey, weights, count, 25.5f, "jac"));
  EXPECT_EQ(weights[0][0], 1.0f);
  EXPECT_EQ(weights[0][9], 0.0f);
  // Grey features are the grey values themselves, and "jac" divides the smaller by the larger. The
  // table covers the 3 although the image lacks it.
  EXPECT_FLOAT_EQ(weights[3][9], 3.0f / 9.0f);

  cv::Mat colour(1, 2, CV_8UC3);
  colour.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
  colour.at<cv::Vec3b>(0, 1) = cv::Vec3b(200, 100, 0);
  for (const char* type : {"cos", "jac"}) {
    cv::Mat features = colour.clone();
    ASSERT_TRUE(IndexGuideFeatures(features, weights, count, 25.5f, type));
    ASSERT_EQ(count, 2);
    // The numbering of colour clusters is not fixed, so the two numbers are read from the map
    // before the weights are looked up.
    const int black = features.at<int>(0, 0), other = features.at<int>(0, 1);
    EXPECT_EQ(weights[black][black], 1.0f) << type;
    // Black has length zero, so its cosine with another colour would be 0 / 0; the weight is
    // defined as 0.
    EXPECT_EQ(weights[black][other], 0.0f) << type;
    EXPECT_FLOAT_EQ(weights[other][other], 1.0f) << type;
  }
}

// The channel loops: a one-channel image goes through each once; the back-conversion of an
// 8-bit source saturates, that of a float source reads and frees each channel's level table.
TEST(ChannelLoops, BackConversionSaturatesEightBitAndRestoresFloatLevels) {
  std::vector<cv::Mat> channels{(cv::Mat_<int>(1, 3) << 300, -5, 42)};
  // For an 8-bit source the levels are already the pixel values, so the table may stay empty.
  std::vector<std::vector<float>> tables(1);
  ASSERT_TRUE(RestoreChannelsInParallel(channels, tables, CV_8U));
  ASSERT_EQ(channels[0].type(), CV_8UC1);
  EXPECT_EQ(channels[0].at<std::uint8_t>(0, 0), 255);
  EXPECT_EQ(channels[0].at<std::uint8_t>(0, 1), 0);
  EXPECT_EQ(channels[0].at<std::uint8_t>(0, 2), 42);

  std::vector<cv::Mat> levels{(cv::Mat_<int>(1, 2) << 1, 0), (cv::Mat_<int>(1, 2) << 0, 0)};
  // Each channel must use its own table: level 0 means 2.5 in the first and 7 in the second.
  std::vector<std::vector<float>> values{{2.5f, -1.0f}, {7.0f}};
  ASSERT_TRUE(RestoreChannelsInParallel(levels, values, CV_32F));
  EXPECT_EQ(levels[0].at<float>(0, 0), -1.0f);
  EXPECT_EQ(levels[0].at<float>(0, 1), 2.5f);
  EXPECT_EQ(levels[1].at<float>(0, 1), 7.0f);
  // The tables are emptied by the conversion, so they serve for one restoration only.
  EXPECT_TRUE(values[0].empty() && values[1].empty());
}

TEST(ChannelLoops, FilterLoopReplacesEveryChannelByItsPass) {
  const cv::Size size(25, 20);
  float_table weights;
  median_filter_settings settings;
  settings.features = cv::Mat(size, CV_8UC1, cv::Scalar(0));
  // The features must be indexed before filtering. This call fills the feature count and the
  // weight table and may rewrite the features in place.
  ASSERT_TRUE(IndexGuideFeatures(settings.features, weights, settings.feature_count, 25.5f, "off"));
  // The settings only point to the table, so it must live until the filter loop has finished.
  settings.weights = &weights;
  std::vector<cv::Mat> channels;
  std::vector<cv::Mat> expected;
  for (unsigned seed : {11u, 12u, 13u}) {
    cv::Mat levels(size, CV_32SC1);
    cv::RNG(seed).fill(levels, cv::RNG::UNIFORM, 0, kMedianLevels);
    cv::Mat as_float;
    levels.convertTo(as_float, CV_32F);
    cv::Mat median;
    // This loop works on levels and does not map them back to pixel values, so the reference is
    // converted to integers as well.
    BruteForceMedian(as_float, cv::Mat()).convertTo(median, CV_32S);
    // The vector shares its pixels with this header. The reference is already computed at this
    // point, and each round creates a new image, so filtering in place harms neither.
    channels.push_back(levels);
    expected.push_back(median);
  }
  ASSERT_TRUE(FilterChannelsInParallel(channels, settings));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(cv::countNonZero(channels[c] != expected[c]), 0) << c;
}

}  // namespace
}  // namespace stereo_matching
