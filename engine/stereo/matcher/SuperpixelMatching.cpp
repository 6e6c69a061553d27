#include "engine/stereo/matcher/SuperpixelMatching.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/core.hpp>

#include "engine/stereo/matcher/CStereoMatch.h"
#include "engine/stereo/matcher/DepthFusion.h"
#include "engine/stereo/matcher/DisparityPlausibility.h"
#include "engine/stereo/matcher/PumpStereoMessages.h"
#include "engine/stereo/matcher/StereoWindowCrop.h"
#include "engine/stereo/matcher/SuppressSpeckles.h"
#include "engine/stereo/matcher/WeightedMedianFilter.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMedianSigma = 25.5f;
constexpr int kPumpRows = 250;
constexpr int kMinHalfWidth = 40;

int RoundDownTo16(int value) { return value / 16 * 16; }

// The crop's disparity with NaN replaced by 0, as the weighted median expects numbers.
void ZeroInvalid(cv::Mat& disparity) {
  for (int y = 0; y < disparity.rows; ++y) {
    if (y % kPumpRows == 0) PumpStereoMessages();
    float* row = disparity.ptr<float>(y);
    for (int x = 0; x < disparity.cols; ++x) {
      if (std::isnan(row[x])) row[x] = 0.0f;
    }
  }
}

// NaN outside the columns half .. width - half and where the value is not positive or lies
// below `lowest`; returns the valid pixels of the crop and, in `old_valid`, those the accumulator
// already holds.
cv::Mat KeepInterior(cv::Mat& disparity, int half, float lowest, const cv::Mat& accumulator, cv::Point origin,
                     cv::Mat& old_valid) {
  cv::Mat new_valid(disparity.size(), CV_8UC1, cv::Scalar(0));
  old_valid = cv::Mat(disparity.size(), CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < disparity.rows; ++y) {
    if (y % kPumpRows == 0) PumpStereoMessages();
    float* row = disparity.ptr<float>(y);
    const float* held = accumulator.ptr<float>(origin.y + y) + origin.x;
    for (int x = 0; x < disparity.cols; ++x) {
      if (x < half || x > disparity.cols - half || !(row[x] > 0.0f) || row[x] < lowest) row[x] = kNaN;
      new_valid.at<std::uint8_t>(y, x) = std::isnan(row[x]) ? 0 : 255;
      old_valid.at<std::uint8_t>(y, x) = std::isnan(held[x]) ? 0 : 255;
    }
  }
  return new_valid;
}

// The crop's disparity replaced by its weighted median with the left crop as guide; false when
// the filter could not run.
bool RefineByWeightedMedian(IplImage* disparity, const IplImage* left_crop) {
  cv::Mat values = cv::cvarrToMat(disparity);
  const cv::Mat filtered =
      WeightedMedianFilter(values, cv::cvarrToMat(left_crop), kMedianSigma, "exp", cv::Mat());
  PumpStereoMessages();
  if (filtered.empty()) return false;
  filtered.copyTo(values);
  PumpStereoMessages();
  return true;
}

// The superpixel's crops of the padded pair, the right one R - r columns further (see
// crop_stereo_window); false when they cannot be cut or either is too dark.
bool CutCrops(const superpixel_context& context, const superpixel_record& record, int R, int r,
              ImagePtr crops[2]) {
  if (record.min_x + record.extent_x >= context.pair[0]->width) return false;
  CvRect window = cvRect(record.min_x, record.min_y, record.extent_x, record.extent_y);
  IplImage* cut[2] = {nullptr, nullptr};
  if (!crop_stereo_window(context.pair, cut, R, r, window)) return false;
  crops[0].reset(cut[0]);
  crops[1].reset(cut[1]);
  return is_bright_enough(crops[0].get()) && is_bright_enough(crops[1].get());
}

// The crops' disparity with its speckles removed, NaN as 0 and, with `refine`, smoothed by the
// weighted median; null when the match fails or is not consistent, or the filter cannot run.
ImagePtr CropDisparity(const superpixel_context& context, const ImagePtr crops[2], int R) {
  float consistency = 0.0f;
  IplImage* pair[2] = {crops[0].get(), crops[1].get()};
  ImagePtr disparity(
      CStereoMatch().match(pair, crop_disparity_count(R), context.use_threads, consistency, context.cancel));
  PumpStereoMessages();
  if (!disparity) return nullptr;
  SuppressSpeckles(disparity.get(), kFullPipelineSpeckleSize, kFullPipelineSpeckleDifference);
  if (!is_consistent_crop(consistency)) return nullptr;
  cv::Mat values = cv::cvarrToMat(disparity.get());
  ZeroInvalid(values);
  if (context.refine && !RefineByWeightedMedian(disparity.get(), crops[0].get())) return nullptr;
  return disparity;
}

}  // namespace

int full_pipeline_disparity_count(int width) { return RoundDownTo16(std::clamp(width / 8, 128, 400)); }

void add_superpixel_pixel(superpixel_record& record, int x, int y, float disparity) {
  record.min_x = std::min(record.min_x, x);
  record.min_y = std::min(record.min_y, y);
  record.extent_x = std::max(record.extent_x, x - record.min_x);
  record.extent_y = std::max(record.extent_y, y - record.min_y);
  if (std::isnan(disparity)) return;
  record.samples.push_back(disparity);
  record.min_disparity = std::min(record.min_disparity, disparity);
  record.max_disparity = std::max(record.max_disparity, disparity);
}

void to_padded_frame(superpixel_record& record, float s2, int D, int padded_width, int height) {
  if (record.min_x == INT_MAX) return;
  record.min_x = static_cast<int>(record.min_x / s2);
  record.min_y = static_cast<int>(record.min_y / s2);
  record.extent_x = static_cast<int>(record.extent_x / s2 + D);
  record.extent_y = static_cast<int>(record.extent_y / s2 + D / 16);
  record.extent_x = RoundDownTo16(std::min(record.extent_x, padded_width - record.min_x - 1));
  record.extent_y = std::min(record.extent_y, height - record.min_y - 1);
  if (record.samples.size() < static_cast<std::size_t>(kMinSuperpixelSamples)) {
    record.samples.clear();
    return;
  }
  const float representative = record.samples[record.samples.size() / 2] / s2;
  record.samples.assign(1, representative);
  record.min_disparity /= s2;
  record.max_disparity /= s2;
}

int search_half_width(const superpixel_record& record) {
  const double span = 1.5 * (static_cast<double>(record.max_disparity) - record.min_disparity);
  return static_cast<int>(
      std::min(record.extent_x / 2.0, std::max(span, static_cast<double>(kMinHalfWidth))));
}

int crop_disparity_count(int half_width) {
  return std::clamp(RoundDownTo16(static_cast<int>(half_width * 1.2)), 128, 256);
}

bool is_bright_enough(const IplImage* crop) {
  const cv::Mat pixels = cv::cvarrToMat(crop);
  long long bright = 0;
  for (int y = 0; y < pixels.rows; ++y) {
    const std::uint8_t* row = pixels.ptr<std::uint8_t>(y);
    for (int x = 0; x < pixels.cols; ++x) {
      const std::uint8_t* p = row + 3 * x;
      bright += p[0] > 5 && p[1] > 5 && p[2] > 5;
    }
  }
  return !(static_cast<double>(pixels.cols) * pixels.rows * 0.1 > static_cast<double>(bright));
}

bool match_superpixel(const superpixel_context& context, const superpixel_record& record) {
  if (record.samples.empty()) return false;
  if (record.extent_x < kMinCropWidth || record.extent_y < kMinCropHeight) return false;
  const int r = static_cast<int>(record.samples[0]);
  const int R = search_half_width(record);
  ImagePtr crops[2];
  if (!CutCrops(context, record, R, r, crops)) return false;
  ImagePtr disparity = CropDisparity(context, crops, R);
  if (!disparity) return false;

  const cv::Point origin(record.min_x, record.min_y);
  cv::Mat values = cv::cvarrToMat(disparity.get());
  cv::Mat target = cv::cvarrToMat(context.accumulator);
  cv::Mat old_valid;
  // The crop searches from r - R on, which lies below the padded frame's 0 (the lowest disparity
  // the caller is promised) when R > r; what it finds there is a mismatch.
  const cv::Mat new_valid = KeepInterior(values, R / 2, static_cast<float>(R - r), target, origin, old_valid);
  filter_disparity_plausibility(disparity.get(), crops[0].get());
  crops[0].reset();
  crops[1].reset();
  PumpStereoMessages();  // the merge is one pass over the crop's rows
  fuse_by_depth(target, origin, values, static_cast<float>(r - R), valid_depth(old_valid),
                valid_depth(new_valid), R / 2, values.cols - R / 2);
  return true;
}

}  // namespace stereo_matching
