// CStereoMatch::process: the full matching pipeline with superpixels.
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/stereo/matcher/CStereoMatch.h"
#include "engine/stereo/matcher/CancelFlag.h"
#include "engine/stereo/matcher/ColourMappedDisparity.h"
#include "engine/stereo/matcher/MatcherLog.h"
#include "engine/stereo/matcher/PipelineImages.h"
#include "engine/stereo/matcher/PumpStereoMessages.h"
#include "engine/stereo/matcher/SLIC.h"
#include "engine/stereo/matcher/SuperpixelMatching.h"
#include "engine/stereo/matcher/SuppressSpeckles.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kCoarseWidth = 512;
constexpr int kCoarseDisparities = 256;
constexpr int kMinCoarseHeight = 7;  // rows the census window needs
constexpr int kMaxSegmentedWidth = 1024;
constexpr int kRecordPumpRows = 100;

// The pair in the frame padded by P black columns: the left image (and the mask) from column
// P on, the right image from column 0, so that a padded disparity is the true one plus P.
struct padded_pair {
  ImagePtr left;
  ImagePtr right;
  ImagePtr mask;  // null without a mask
  int pad = 0;
};

// The images' regions of interest, when set, are the images.
padded_pair PadPair(const IplImage* left, const IplImage* right, const IplImage* mask) {
  const cv::Mat left_pixels = cv::cvarrToMat(left);
  padded_pair padded;
  padded.pad = left_pixels.cols / 16;
  const int width = left_pixels.cols + padded.pad;
  padded.left = padded_image(left_pixels, width, padded.pad);
  padded.right = padded_image(cv::cvarrToMat(right), width, 0);
  if (mask) padded.mask = padded_image(cv::cvarrToMat(mask), width, padded.pad);
  return padded;
}

// NaN where the reduced mask is 0 or the reduced left image black. Stops when cancelled.
void DropUnusable(IplImage* coarse, const IplImage* left, const IplImage* mask, const int* cancel) {
  cv::Mat disparity = cv::cvarrToMat(coarse);
  const cv::Mat colour = cv::cvarrToMat(left);
  const cv::Mat usable = mask ? cv::cvarrToMat(mask) : cv::Mat();
  for (int y = 0; y < disparity.rows; ++y) {
    if (is_cancelled(cancel)) return;
    float* row = disparity.ptr<float>(y);
    const std::uint8_t* pixels = colour.ptr<std::uint8_t>(y);
    const std::uint8_t* allowed = mask ? usable.ptr<std::uint8_t>(y) : nullptr;
    for (int x = 0; x < disparity.cols; ++x) {
      if (is_cancelled(cancel)) return;
      const std::uint8_t* p = pixels + 3 * x;
      if ((allowed && allowed[x] == 0) || (p[0] == 0 && p[1] == 0 && p[2] == 0)) row[x] = kNaN;
    }
  }
}

// Matches the pair reduced to 512 columns (scale s) with 256 disparities and removes its
// speckles and unusable pixels; null when the match fails or is cancelled.
ImagePtr CoarseDisparity(const padded_pair& padded, cv::Size reduced, bool use_threads, int* cancel) {
  ImagePtr left = resized_image(padded.left.get(), reduced);
  ImagePtr right = resized_image(padded.right.get(), reduced);
  ImagePtr mask = padded.mask ? resized_image(padded.mask.get(), reduced) : ImagePtr();
  IplImage* pair[2] = {left.get(), right.get()};
  float consistency = 0.0f;
  ImagePtr coarse(CStereoMatch().match(pair, kCoarseDisparities, use_threads, consistency, cancel));
  if (!coarse) return coarse;
  SuppressSpeckles(coarse.get(), kFullPipelineSpeckleSize, kFullPipelineSpeckleDifference);
  DropUnusable(coarse.get(), left.get(), mask.get(), cancel);
  return coarse;
}

// One record per label, from the upscaled coarse map. Stops when cancelled.
std::vector<superpixel_record> CollectRecords(const cv::Mat& disparity, const std::vector<int>& labels,
                                              int label_count, const int* cancel) {
  std::vector<superpixel_record> records(label_count);
  for (int y = 0; y < disparity.rows; ++y) {
    if (y % kRecordPumpRows == 0) PumpStereoMessages();
    if (is_cancelled(cancel)) break;
    const float* row = disparity.ptr<float>(y);
    const int* label = labels.data() + static_cast<std::size_t>(y) * disparity.cols;
    for (int x = 0; x < disparity.cols; ++x) {
      if (is_cancelled(cancel)) return records;
      add_superpixel_pixel(records[label[x]], x, y, row[x]);
    }
  }
  return records;
}

// Segments the coarse disparity upscaled to W2 = min(W, 1024) columns (scale s2 of the padded
// frame) into superpixel records in the padded full-resolution frame.
std::vector<superpixel_record> SuperpixelRecords(ImagePtr coarse, float s, const padded_pair& padded, int D,
                                                 const int* cancel) {
  const int padded_width = padded.left->width;
  const int height = padded.left->height;
  const int upscaled_width = std::min(padded_width - padded.pad, kMaxSegmentedWidth);
  const float s2 = static_cast<float>(upscaled_width) / static_cast<float>(padded_width);
  const cv::Size upscaled_size(upscaled_width, static_cast<int>(static_cast<float>(height) * s2));
  if (upscaled_size.height < 1) return {};  // a pair of one row: nothing to segment
  cv::Mat upscaled;
  cv::resize(cv::cvarrToMat(coarse.get()), upscaled, upscaled_size, 0.0, 0.0, cv::INTER_LINEAR);
  coarse.reset();
  upscaled *= s2 / s;

  IplImage upscaled_header = cvIplImage(upscaled);
  cv::Mat colour = colour_map_disparity(&upscaled_header);
  PumpStereoMessages();
  std::vector<int> labels(upscaled.total(), 0);
  int label_count = 0;
  {
    SLIC slic;
    IplImage colour_header = cvIplImage(colour);
    slic.segment(&colour_header, labels.data(), label_count, static_cast<int>(static_cast<float>(D) * s2));
  }
  std::vector<superpixel_record> records = CollectRecords(upscaled, labels, label_count, cancel);
  upscaled.release();
  colour.release();
  PumpStereoMessages();
  for (superpixel_record& record : records) {
    if (is_cancelled(cancel)) break;
    to_padded_frame(record, s2, D, padded_width, height);
  }
  return records;
}

// Returns how many superpixels were matched and fused.
int MatchSuperpixels(const std::vector<superpixel_record>& records, const superpixel_context& context,
                     CStereoMatch::progress_callback progress_total,
                     CStereoMatch::progress_callback progress_step, int* cancel) {
  PumpStereoMessages();
  const int count = static_cast<int>(records.size());
  if (progress_total) progress_total(count, std::string());
  int matched = 0;
  for (int i = 0; i < count; ++i) {
    if (progress_step) progress_step(i, std::string());
    if (is_cancelled(cancel)) break;
    PumpStereoMessages();
    matched += match_superpixel(context, records[i]) ? 1 : 0;
  }
  return matched;
}

// True, with a line in the log saying why, when a pair of width x height pixels padded to
// `padded_width` columns cannot give a disparity: no crop of a superpixel can be matched in it.
bool RefuseTooSmall(int width, int height, int padded_width) {
  if (padded_width >= kMinCropWidth && height >= kMinCropHeight) return false;
  write_matcher_log(
      "Full matching: a pair of %d x %d pixels is too small to match (a crop needs %d x %d pixels of "
      "the pair padded by %d columns)",
      width, height, kMinCropWidth, kMinCropHeight, padded_width - width);
  return true;
}

// Says which stage left a result without a disparity.
void LogNothingLeft(int width, int height, const std::vector<superpixel_record>& records, int matched,
                    int fused_pixels, int speckle_size) {
  const auto has_samples = [](const superpixel_record& record) { return !record.samples.empty(); };
  const long long sampled = std::count_if(records.begin(), records.end(), has_samples);
  char why[192];
  if (sampled == 0) {
    std::snprintf(why, sizeof(why), "of its %zu superpixels, none held %d coarse disparities", records.size(),
                  kMinSuperpixelSamples);
  } else if (matched == 0) {
    std::snprintf(
        why, sizeof(why),
        "of its %lld superpixels with coarse disparities, none gave a crop bright, large and consistent "
        "enough",
        sampled);
  } else if (fused_pixels == 0) {
    std::snprintf(why, sizeof(why), "its %d matched crops kept no pixel", matched);
  } else {
    std::snprintf(why, sizeof(why),
                  "its %d matched pixels lay in regions of at most %d pixels, which are removed",
                  fused_pixels, speckle_size);
  }
  write_matcher_log("Full matching of a %d x %d pair found no disparity: %s", width, height, why);
}

int CountNumbers(const cv::Mat& values) { return cv::countNonZero(values == values); }

// The largest region of the final disparity that is removed as too small for the image's size.
int FinalSpeckleSize(int width, int height) { return width / 50 * height / 50; }

// The accumulator's columns P .. P + W - 1 as true disparities, with the regions too small for
// the image's size removed. `fused_pixels` receives the number of disparities before that.
ImagePtr FinalDisparity(const IplImage* accumulator, int pad, int width, int height, int& fused_pixels) {
  ImagePtr final_image(cvCreateImage(cvSize(width, height), IPL_DEPTH_32F, 1));
  cv::Mat target = cv::cvarrToMat(final_image.get());
  cv::cvarrToMat(accumulator)(cv::Rect(pad, 0, width, height)).copyTo(target);
  target -= static_cast<float>(pad);  // NaN stays NaN
  fused_pixels = CountNumbers(target);
  SuppressSpeckles(final_image.get(), FinalSpeckleSize(width, height),
                   static_cast<float>(std::max(width / 200, 2)));
  return final_image;
}

}  // namespace

IplImage* CStereoMatch::process(int enabled, bool refine, bool use_threads, progress_callback progress_total,
                                progress_callback progress_step, finished_callback finished, int* cancel) {
  if (enabled == 0 || !is_pipeline_input(m_left, m_right, m_mask)) return nullptr;
  try {
    const padded_pair padded = PadPair(m_left, m_right, m_mask);
    const int width = padded.left->width - padded.pad;
    const int height = padded.left->height;
    const int D = full_pipeline_disparity_count(width);
    const int padded_width = width + padded.pad;
    const float s = static_cast<float>(kCoarseWidth) / static_cast<float>(padded_width);
    const cv::Size reduced(kCoarseWidth, static_cast<int>(static_cast<float>(height) * s));
    if (RefuseTooSmall(width, height, padded_width)) return nullptr;
    if (reduced.height < kMinCoarseHeight) {
      write_matcher_log(
          "Full matching: a pair of %d x %d pixels is too small to match (its coarse copy of %d x %d "
          "pixels has fewer than %d rows)",
          width, height, reduced.width, reduced.height, kMinCoarseHeight);
      return nullptr;
    }
    ImagePtr coarse = CoarseDisparity(padded, reduced, use_threads, cancel);
    if (!coarse) {
      if (!is_cancelled(cancel)) {
        write_matcher_log("Full matching of a %d x %d pair failed: its coarse match failed", width, height);
      }
      return nullptr;
    }

    const std::vector<superpixel_record> records = SuperpixelRecords(std::move(coarse), s, padded, D, cancel);
    ImagePtr accumulator(cvCreateImage(cvSize(padded_width, height), IPL_DEPTH_32F, 1));
    cvSet(accumulator.get(), cvScalarAll(kNaN));
    superpixel_context context;
    context.pair[0] = padded.left.get();
    context.pair[1] = padded.right.get();
    context.accumulator = accumulator.get();
    context.refine = refine;
    context.use_threads = use_threads;
    context.cancel = cancel;
    const int matched = MatchSuperpixels(records, context, progress_total, progress_step, cancel);
    if (finished) finished();

    int fused_pixels = 0;
    ImagePtr result = FinalDisparity(accumulator.get(), padded.pad, width, height, fused_pixels);
    if (is_cancelled(cancel)) return nullptr;
    if (CountNumbers(cv::cvarrToMat(result.get())) == 0) {
      LogNothingLeft(width, height, records, matched, fused_pixels, FinalSpeckleSize(width, height));
    }
    return result.release();
  } catch (const std::exception&) {  // cv::Exception and std::bad_alloc
    return nullptr;
  }
}

}  // namespace stereo_matching
