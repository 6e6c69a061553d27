#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/stages/ImageOffsetMatching.h"
#include "engine/reconstruction/stages/tests/TestClouds.h"

namespace {

// A smooth random texture without zero pixels (values 20 to 235).
cv::Mat Texture(int width, int height, unsigned seed = 5) {
  cv::Mat noise(height, width, CV_8UC1);
  cv::RNG random(seed);
  random.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat smooth;
  cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 2.0);
  cv::normalize(smooth, smooth, 20, 235, cv::NORM_MINMAX);
  return smooth;
}

// Copies a matrix into a new image of the given depth and channel count (grey replicated).
ImagePtr ToImage(const cv::Mat& grey, int depth = IPL_DEPTH_8U, int channels = 1) {
  cv::Mat converted = grey;
  if (channels > 1) cv::merge(std::vector<cv::Mat>(static_cast<size_t>(channels), grey), converted);
  ImagePtr image(cvCreateImage(cvSize(grey.cols, grey.rows), depth, channels));
  cv::Mat header = cv::cvarrToMat(image.get());
  converted.convertTo(header, header.type(), depth == IPL_DEPTH_16U ? 200.0 : 1.0);
  return image;
}

// The first image and the second shifted so that second(x) = first(x + dx) (and rows by dy).
cv::Mat Shifted(const cv::Mat& image, int dx, int dy) {
  cv::Mat shifted;
  const cv::Mat translation = (cv::Mat_<double>(2, 3) << 1, 0, -dx, 0, 1, -dy);
  cv::warpAffine(image, shifted, translation, image.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
  return shifted;
}

struct Outputs {
  int low = 111, high = 222, median = 333;
};

int Multi(IplImage* first, IplImage* second, Outputs& out, double threshold = 0.7, int window = 48) {
  IplImage* pair[2] = {first, second};
  return ComputeOffset_MultiMatching(pair, out.low, out.high, out.median, threshold, cvSize(window, window));
}

struct ImageKind {
  int depth;
  int channels;
};

class OffsetMatchingKinds : public testing::TestWithParam<ImageKind> {};

}  // namespace

// A second image whose content lies 5 pixels further right than in the first gives -5 in
// multi-window matching and +5 from single-window matching, for every depth and channel count.
TEST_P(OffsetMatchingKinds, KnownShift) {
  const cv::Mat scene = Texture(600, 400);
  ImagePtr first = ToImage(scene, GetParam().depth, GetParam().channels);
  ImagePtr second = ToImage(Shifted(scene, -5, 0), GetParam().depth, GetParam().channels);
  Outputs out;
  ASSERT_EQ(Multi(first.get(), second.get(), out), 1);
  EXPECT_EQ(out.low, -5);
  EXPECT_EQ(out.high, -5);
  EXPECT_EQ(out.median, -5);
  IplImage* pair[2] = {first.get(), second.get()};
  EXPECT_EQ(ComputeOffset_SingleMatching(pair), 5);

  ImagePtr same = ToImage(scene, GetParam().depth, GetParam().channels);
  Outputs zero;
  ASSERT_EQ(Multi(first.get(), same.get(), zero), 1);
  EXPECT_EQ(zero.low, 0);
  EXPECT_EQ(zero.high, 0);
  EXPECT_EQ(zero.median, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OffsetMatchingKinds,
                         testing::Values(ImageKind{IPL_DEPTH_8U, 1}, ImageKind{IPL_DEPTH_8U, 3},
                                         ImageKind{IPL_DEPTH_8U, 4}, ImageKind{IPL_DEPTH_16U, 1},
                                         ImageKind{IPL_DEPTH_32F, 3}));

TEST(ComputeOffset_MultiMatching, StripsOf312PixelsReachOffsetsUpTo132) {
  // An image 600 pixels wide searches strips of max(600 / 3.5, 312) = 312 pixels centred on each
  // 48-pixel window: its match can lie at most 156 - 24 = 132 pixels off. A shift of 130 is found;
  // one of 134 lies beyond every strip.
  const cv::Mat scene = Texture(600, 300);
  ImagePtr first = ToImage(scene);
  for (const int shift : {130, 134}) {
    ImagePtr second = ToImage(Shifted(scene, -shift, 0));
    Outputs out;
    const int found = Multi(first.get(), second.get(), out);
    if (shift == 130) {
      EXPECT_EQ(found, 1);
      EXPECT_EQ(out.median, -130);
    } else {
      EXPECT_TRUE(found == 0 || out.median != -134) << out.median;
    }
  }
}

TEST(ComputeOffset_MultiMatching, DifferentDepthsLeaveTheOutputs) {
  const cv::Mat scene = Texture(300, 200);
  ImagePtr first = ToImage(scene), second = ToImage(scene, IPL_DEPTH_16U);
  Outputs out;
  EXPECT_EQ(Multi(first.get(), second.get(), out), 0);
  EXPECT_EQ(out.low, 111);
  EXPECT_EQ(out.high, 222);
  EXPECT_EQ(out.median, 333);
  IplImage* pair[2] = {first.get(), second.get()};
  EXPECT_EQ(ComputeOffset_SingleMatching(pair), 0);
}

// Thresholds outside 0..1 behave as 0.7; a threshold above every score accepts nothing.
TEST(ComputeOffset_MultiMatching, ThresholdOutOfRangeMeansDefault) {
  const cv::Mat scene = Texture(400, 300);
  ImagePtr first = ToImage(scene);
  cv::Mat noisy = Shifted(scene, 3, 0);
  cv::Mat noise(noisy.size(), CV_8UC1);
  cv::RNG(9).fill(noise, cv::RNG::UNIFORM, 0, 60);
  noisy = noisy + noise;  // lowers the scores without moving the matches
  ImagePtr second = ToImage(noisy);
  Outputs reference;
  const int accepted = Multi(first.get(), second.get(), reference, 0.7);
  for (double threshold : {-1.0, 2.0}) {
    Outputs out;
    EXPECT_EQ(Multi(first.get(), second.get(), out, threshold), accepted) << threshold;
    EXPECT_EQ(out.low, reference.low);
    EXPECT_EQ(out.high, reference.high);
    EXPECT_EQ(out.median, reference.median);
  }
  Outputs none;
  EXPECT_EQ(Multi(first.get(), second.get(), none, 1.0), 0);
  EXPECT_EQ(none.low, INT_MAX);
  EXPECT_EQ(none.high, -INT_MAX);
  EXPECT_EQ(none.median, 333);
}

// With windows 50 pixels apart (1300-pixel images, steps of 1300 / 26) and 48 pixels wide, zero
// pixels can be put into every window without touching another: 10 zeros in each window leave it
// matched, 11 skip it.
TEST(ComputeOffset_MultiMatching, WindowsWithMoreThanTenZeroPixelsAreSkipped) {
  for (int zeros : {10, 11}) {
    cv::Mat scene = Texture(1300, 1300);
    for (int y = 0; y < 1300 - 48; y += 50)
      for (int x = 0; x < 1300 - 48; x += 50)
        for (int k = 0; k < zeros; ++k) scene.at<unsigned char>(y + 20, x + 5 + 3 * k) = 0;
    ImagePtr image = ToImage(scene);
    Outputs out;
    EXPECT_EQ(Multi(image.get(), image.get(), out), zeros == 10 ? 1 : 0) << zeros;
    if (zeros == 11) {
      EXPECT_EQ(out.low, INT_MAX);
    }
  }
}

TEST(ComputeOffset_MultiMatching, VerticalMarginFindsRowsOffTheWindow) {
  const cv::Mat scene = Texture(500, 400);
  ImagePtr first = ToImage(scene);
  ImagePtr second = ToImage(Shifted(scene, -6, 3));
  Outputs out;
  IplImage* pair[2] = {first.get(), second.get()};
  ASSERT_EQ(ComputeOffset_MultiMatching(pair, out.low, out.high, out.median, 8, 0.7, cvSize(36, 36)), 1);
  EXPECT_EQ(out.low, -6);
  EXPECT_EQ(out.high, -6);
  EXPECT_EQ(out.median, -6);
}

// Images narrower than 26 pixels step by one pixel instead of not at all.
TEST(ComputeOffset_MultiMatching, TinyImagesStillStep) {
  const cv::Mat scene = Texture(25, 400);
  ImagePtr image = ToImage(scene);
  Outputs out;
  EXPECT_EQ(Multi(image.get(), image.get(), out, 0.7, 8), 1);
  EXPECT_EQ(out.median, 0);
}

struct RangeCase {
  int count;
  int lowIndex, highIndex, medianIndex;  // -1: no result
};

class TrimmedRange : public testing::TestWithParam<RangeCase> {};

// Offsets 0, 10, 20, ... shuffled: the result names which sorted entries were taken.
TEST_P(TrimmedRange, TakesTheTrimmedEntries) {
  const RangeCase c = GetParam();
  std::vector<int> offsets(static_cast<size_t>(c.count));
  std::iota(offsets.begin(), offsets.end(), 0);
  for (int& v : offsets) v *= 10;
  std::reverse(offsets.begin(), offsets.end());
  int low = -1, high = -1, median = -1;
  const int ok = TrimmedOffsetRange(offsets, low, high, median);
  if (c.lowIndex < 0) {
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(low, -1);
    return;
  }
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(low, 10 * c.lowIndex);
  EXPECT_EQ(high, 10 * c.highIndex);
  EXPECT_EQ(median, 10 * c.medianIndex);
}

INSTANTIATE_TEST_SUITE_P(Table, TrimmedRange,
                         testing::Values(RangeCase{47, -1, -1, -1}, RangeCase{48, 3, 45, 24},
                                         RangeCase{250, 3, 247, 125},  // 2.5 rounds to 2
                                         RangeCase{350, 4, 346, 175},  // 3.5 rounds to 4
                                         RangeCase{1000, 10, 990, 500}));

// The reconstructor's members give what the stages give.
TEST(CAreaVorlerOffsetMembers, ForwardToTheStages) {
  const cv::Mat scene = Texture(600, 400);
  ImagePtr first = ToImage(scene), second = ToImage(Shifted(scene, -7, 0));
  IplImage* pair[2] = {first.get(), second.get()};
  Outputs out;
  ASSERT_EQ(
      CAreaVorler::ComputeOffset_MultiMatching(pair, out.low, out.high, out.median, 0.7, cvSize(48, 48)), 1);
  EXPECT_EQ(out.low, -7);
  EXPECT_EQ(out.high, -7);
  EXPECT_EQ(out.median, -7);
  EXPECT_EQ(CAreaVorler::ComputeOffset_SingleMatching(pair), 7);
}
