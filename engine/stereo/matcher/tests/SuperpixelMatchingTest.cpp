#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>

#include "engine/stereo/matcher/DepthFusion.h"
#include "engine/stereo/matcher/SuperpixelMatching.h"
#include "engine/stereo/matcher/tests/RandomDotStereogram.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SuperpixelMatching, DisparityCountOfTheFullPipeline) {
  const struct Case {
    int width, count;
  } cases[] = {{800, 128},  {1300, 160}, {2000, 240}, {4000, 400}, {100, 128},
               {1151, 128}, {1152, 144}, {3320, 400}, {20000, 400}};
  for (const Case& c : cases) EXPECT_EQ(full_pipeline_disparity_count(c.width), c.count) << c.width;
}

// Extents are measured against the minima known when a pixel is met.
TEST(SuperpixelMatching, RecordsGrowAsTheScanGoes) {
  superpixel_record record;
  add_superpixel_pixel(record, 50, 3, 7.0f);
  add_superpixel_pixel(record, 60, 3, kNaN);
  add_superpixel_pixel(record, 40, 4, 9.0f);
  EXPECT_EQ(record.min_x, 40);
  EXPECT_EQ(record.extent_x, 10);  // not 20: (60, 3) came before the smaller minimum
  EXPECT_EQ(record.extent_y, 1);
  add_superpixel_pixel(record, 60, 6, 2.0f);
  EXPECT_EQ(record.extent_x, 20);
  EXPECT_EQ(record.extent_y, 3);
  EXPECT_EQ(record.samples, (std::vector<float>{7.0f, 9.0f, 2.0f}));
  EXPECT_EQ(record.min_disparity, 2.0f);
  EXPECT_EQ(record.max_disparity, 9.0f);
}

superpixel_record RecordWithSamples(int count) {
  superpixel_record record;
  for (int i = 0; i < count; ++i) add_superpixel_pixel(record, 100 + i % 10, 20 + i / 10, 10.0f + i);
  return record;
}

// With 31 samples a superpixel is skipped; with 32 its representative is the middle sample of
// the row-major list, in padded full-resolution pixels.
TEST(SuperpixelMatching, ThirtyTwoSamplesAreNeeded) {
  superpixel_record few = RecordWithSamples(31);
  to_padded_frame(few, 0.5f, 128, 2000, 1000);
  EXPECT_TRUE(few.samples.empty());

  superpixel_record enough = RecordWithSamples(32);
  to_padded_frame(enough, 0.5f, 128, 2000, 1000);
  ASSERT_EQ(enough.samples.size(), 1u);
  EXPECT_EQ(enough.samples[0], (10.0f + 16) / 0.5f);
  EXPECT_EQ(enough.min_disparity, 20.0f);
  EXPECT_EQ(enough.max_disparity, 82.0f);
  EXPECT_EQ(enough.min_x, 200);
  EXPECT_EQ(enough.min_y, 40);
  EXPECT_EQ(enough.extent_x, 144);  // 9 / 0.5 + 128 = 146, down to a multiple of 16
  EXPECT_EQ(enough.extent_y, 14);   // 3 / 0.5 + 128 / 16
}

TEST(SuperpixelMatching, CropsAreCutAtTheFrameEdge) {
  superpixel_record record = RecordWithSamples(40);
  to_padded_frame(record, 1.0f, 400, 420, 30);
  EXPECT_EQ(record.extent_x, 304);  // 420 - 100 - 1 = 319, down to a multiple of 16
  EXPECT_EQ(record.extent_y, 9);    // 30 - 20 - 1
  superpixel_record empty;
  to_padded_frame(empty, 0.5f, 128, 2000, 1000);
  EXPECT_EQ(empty.min_x, std::numeric_limits<int>::max());
}

TEST(SuperpixelMatching, SearchRangeAndCropDisparityCount) {
  const struct Case {
    int crop_width;
    float min_disparity, max_disparity;
    int half_width, count;
  } cases[] = {
      {200, 10.0f, 30.0f, 40, 128},   // span 20: the floor of 40; 1.2 * 40 = 48, raised to 128
      {400, 0.0f, 100.0f, 150, 176},  // 1.2 * 150 = 180, down to 176
      {100, 0.0f, 100.0f, 50, 128},   // half the crop width
      {800, 0.0f, 300.0f, 400, 256},  // 480, capped at 256
      {1000, 0.0f, 120.0f, 180, 208},
  };
  for (const Case& c : cases) {
    superpixel_record record;
    record.extent_x = c.crop_width;
    record.min_disparity = c.min_disparity;
    record.max_disparity = c.max_disparity;
    EXPECT_EQ(search_half_width(record), c.half_width) << c.crop_width;
    EXPECT_EQ(crop_disparity_count(c.half_width), c.count) << c.crop_width;
  }
}

TEST(SuperpixelMatching, CropAcceptanceRules) {
  EXPECT_FALSE(is_consistent_crop(0.69f));
  EXPECT_TRUE(is_consistent_crop(0.7f));
  EXPECT_TRUE(is_consistent_crop(1.0f));

  // 10 of 100 pixels with all three channels above 5 is enough, 9 is not.
  for (const int bright : {9, 10}) {
    cv::Mat crop(10, 10, CV_8UC3, cv::Scalar(200, 200, 5));
    crop.rowRange(0, 1).colRange(0, bright).setTo(cv::Scalar(6, 6, 6));
    IplImage header = cvIplImage(crop);
    EXPECT_EQ(is_bright_enough(&header), bright == 10) << bright;
  }
}

class SuperpixelCrop : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fronto-parallel plane at true disparity 12, padded by 20 columns as the pipeline pads.
    pair_ = testing::MakeColourStereogram(
        300, 120, [](double, double) { return 12.0; }, 3);
    left_ = cv::Mat(120, 320, CV_8UC3, cv::Scalar::all(0));
    right_ = cv::Mat(120, 320, CV_8UC3, cv::Scalar::all(0));
    pair_.left.copyTo(left_.colRange(20, 320));
    pair_.right.copyTo(right_.colRange(0, 300));
    accumulator_ = cv::Mat(120, 320, CV_32FC1, cv::Scalar(kNaN));
    left_header_ = cvIplImage(left_);
    right_header_ = cvIplImage(right_);
    accumulator_header_ = cvIplImage(accumulator_);
    context_.pair[0] = &left_header_;
    context_.pair[1] = &right_header_;
    context_.accumulator = &accumulator_header_;
  }

  superpixel_record Record(int min_x, int min_y, int width, int height, float disparity) const {
    superpixel_record record;
    record.min_x = min_x;
    record.min_y = min_y;
    record.extent_x = width;
    record.extent_y = height;
    record.samples.assign(1, disparity);
    record.min_disparity = record.max_disparity = disparity;
    return record;
  }

  testing::Stereogram pair_;
  cv::Mat left_, right_, accumulator_;
  IplImage left_header_, right_header_, accumulator_header_;
  superpixel_context context_;
};

TEST_F(SuperpixelCrop, MatchesAtFullResolutionIntoThePaddedFrame) {
  ASSERT_TRUE(match_superpixel(context_, Record(60, 20, 208, 80, 30.0f)));
  // Padded disparity 32 over the crop's interior. R = 40 keeps 20 border columns on each side
  // out; with the right crop moved by R - r = 10 the match lies at crop disparity 42, which the
  // crop's first 42 columns cannot reach.
  const cv::Mat interior = accumulator_(cv::Rect(104, 30, 140, 60));
  const int valid = cv::countNonZero(interior == interior);
  EXPECT_GT(valid, 0.8 * interior.total());
  EXPECT_LE(cv::countNonZero(cv::abs(interior - 32.0f) > 0.5f), valid / 1000);
  EXPECT_EQ(cv::countNonZero(accumulator_.colRange(0, 80) == accumulator_.colRange(0, 80)), 0);
}

// Superpixels that are skipped leave the accumulator as it was; a crop rounded down to fewer
// than 16 columns, or under 7 rows, is one of them.
TEST_F(SuperpixelCrop, SkippedSuperpixelsLeaveTheAccumulatorAlone) {
  superpixel_record no_representative = Record(60, 20, 208, 80, 30.0f);
  no_representative.samples.clear();
  const superpixel_record cases[] = {
      no_representative,
      Record(60, 20, 0, 80, 30.0f),     // the rounding left no column
      Record(60, 20, 208, 6, 30.0f),    // under the census window's height
      Record(100, 20, 220, 80, 30.0f),  // reaching the frame's right edge
      Record(60, 20, 208, 100, 30.0f),  // reaching the last row
      Record(60, 20, 208, 80, 400.0f),  // a right window beyond the right image
  };
  for (const superpixel_record& record : cases) EXPECT_FALSE(match_superpixel(context_, record));
  EXPECT_EQ(cv::countNonZero(accumulator_ == accumulator_), 0);
}

TEST(DepthFusion, DeeperValuesWinAndTiesGoToTheNewPiece) {
  const struct Case {
    const char* name;
    float held;
    float held_depth, piece_depth;
    float expected;  // NaN = stays NaN
  } cases[] = {
      {"held value lies deeper", 5.0f, 3.0f, 2.0f, 5.0f},
      {"tie", 5.0f, 2.0f, 2.0f, 9.0f},
      {"piece lies deeper", 5.0f, 1.0f, 2.0f, 9.0f},
      {"nothing held", kNaN, 3.0f, 2.0f, 9.0f},
  };
  for (const Case& c : cases) {
    cv::Mat target(4, 6, CV_32FC1, cv::Scalar(c.held));
    const cv::Mat piece(2, 3, CV_32FC1, cv::Scalar(7.0));
    const cv::Mat held_depth(2, 3, CV_32FC1, cv::Scalar(c.held_depth));
    const cv::Mat piece_depth(2, 3, CV_32FC1, cv::Scalar(c.piece_depth));
    fuse_by_depth(target, cv::Point(2, 1), piece, 2.0f, held_depth, piece_depth, 0, 3);
    EXPECT_EQ(target.at<float>(2, 4), c.expected) << c.name;
    EXPECT_TRUE(target.at<float>(0, 0) == c.held || std::isnan(c.held)) << c.name;
  }
}

TEST(DepthFusion, OnlyNumbersInsideTheColumnRangeAndTheTargetAreWritten) {
  cv::Mat target(3, 5, CV_32FC1, cv::Scalar(kNaN));
  cv::Mat piece = (cv::Mat_<float>(2, 4) << 1, 2, kNaN, 4, 5, 6, 7, 8);
  const cv::Mat depth(2, 4, CV_32FC1, cv::Scalar(1.0));
  fuse_by_depth(target, cv::Point(2, 2), piece, 0.0f, depth, depth, 1, 4);  // row 1 and column 3 fall outside
  EXPECT_TRUE(std::isnan(target.at<float>(2, 2)));                          // column 0: before the range
  EXPECT_EQ(target.at<float>(2, 3), 2.0f);
  EXPECT_TRUE(std::isnan(target.at<float>(2, 4)));  // NaN in the piece
  EXPECT_EQ(cv::countNonZero(target == target), 1);

  const cv::Mat valid = (cv::Mat_<std::uint8_t>(1, 5) << 0, 255, 255, 255, 0);
  const cv::Mat depths = valid_depth(valid);
  EXPECT_EQ(depths.at<float>(0, 0), 0.0f);
  EXPECT_NEAR(depths.at<float>(0, 1), 1.0f, 0.05f);  // the 3 x 3 approximation of the distance
  EXPECT_GT(depths.at<float>(0, 2), depths.at<float>(0, 1));
}

}  // namespace
}  // namespace stereo_matching
