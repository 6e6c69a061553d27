// CStereoMatch::process_hyerarchical: coarse-to-fine matching in blocks.
//
// Frames: the padded pair is W' = w + |off| columns wide, the left image (and the mask) from
// column max(off, 0) on, the right image from column max(-off, 0) on, so that a padded disparity
// is the true one plus off. The result is aligned with the left image: block column c of a block
// at bx lies at result column bx + c - max(off, 0), and the final mask reads the mask and both
// grey images at the same left-image pixel.
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/stereo/matcher/CStereoMatch.h"
#include "engine/stereo/matcher/CancelFlag.h"
#include "engine/stereo/matcher/CensusSgmPass.h"
#include "engine/stereo/matcher/DepthFusion.h"
#include "engine/stereo/matcher/DisparityPlausibility.h"
#include "engine/stereo/matcher/MatcherLog.h"
#include "engine/stereo/matcher/MultiscaleHoleFilling.h"
#include "engine/stereo/matcher/PipelineImages.h"
#include "engine/stereo/matcher/StereoWindowCrop.h"
#include "engine/stereo/matcher/SuppressSpeckles.h"

namespace stereo_matching {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kLeastMinDisparity = -2147483647;  // stands for -(w / 16)
constexpr int kDefaultDisparities = 256;
constexpr int kMaxDisparities = 256;
constexpr float kCoarseSide = 640.0f;
constexpr int kBlockWidth = 512;
constexpr int kBlockHeight = 281;
constexpr int kBlockStep = 256;
constexpr int kBlockCentreX = 256;
constexpr int kBlockCentreY = 140;
constexpr float kRangeHalfWidth = 128.0f;  // of the square whose coarse disparities set the range
constexpr int kRangeMargin = 16;           // searched below the coarse minimum ...
constexpr int kLeastAboveMinimum = 16;     // ... when as many disparities remain from it up
constexpr double kHoleFillTolerance = 0.1;
constexpr double kBlackLevel = 5.0;
constexpr int kFinalSpeckleSize = 4096;  // the final cleaning removes every region this small

int RoundUpTo16(int value) { return (value + 15) / 16 * 16; }

// The disparities (full resolution, padded frame) that the coarse result predicts for a block.
struct block_range {
  float minimum = 0.0f;
  float maximum = 0.0f;
};

// How far below the coarse minimum a block's search starts, to catch what the coarse match
// missed: up to 16, but never so far that fewer than 16 disparities remain from the minimum up,
// nor so far that the window ends below the coarse maximum (two disparities spare: the window's
// start is truncated, and its last disparity is one below its count). The minimum can be a
// mismatch in a textureless patch far below the rest (tsukuba's top right wall, 10 px below the
// scene), and a window of 32 that began a full margin below it ended short of the scene. A block
// of 16 starts at the minimum.
int RangeMargin(int block_disparities, const block_range& range) {
  const int span = static_cast<int>(std::ceil(range.maximum - range.minimum));
  const int above = std::max(kLeastAboveMinimum, span + 2);
  return std::clamp(block_disparities - above, 0, kRangeMargin);
}

// Where the images lie in the padded frame.
struct padded_frame {
  int off = 0;           // padded disparity = true disparity + off
  int left_column = 0;   // first column of the left image and the mask
  int right_column = 0;  // first column of the right image
  int width = 0;         // W'
};

// False when the padding cannot be made (its width beyond what an image row can hold).
bool MakeFrame(int width, int min_disparity, padded_frame& frame) {
  const long long off =
      min_disparity == kLeastMinDisparity ? width / 16 : -static_cast<long long>(min_disparity);
  const long long padded_width = width + (off < 0 ? -off : off);
  if (padded_width * 3 > std::numeric_limits<int>::max()) return false;
  frame.off = static_cast<int>(off);
  frame.left_column = std::max(frame.off, 0);
  frame.right_column = std::max(-frame.off, 0);
  frame.width = static_cast<int>(padded_width);
  return true;
}

// The grey image (OpenCV's RGB-to-grey weights, the first channel as red) in the padded frame.
ImagePtr PaddedGrey(const IplImage* colour, const padded_frame& frame, int column) {
  const cv::Mat pixels = cv::cvarrToMat(colour);
  cv::Mat grey;
  cv::cvtColor(pixels, grey, cv::COLOR_RGB2GRAY);
  return padded_image(grey, frame.width, column);
}

// 255 where the grey value is above 5, eroded twice by a 3 x 3 square: the pixels clear of
// black borders.
cv::Mat ClearOfBlack(const cv::Mat& grey) {
  cv::Mat clear;
  cv::threshold(grey, clear, kBlackLevel, 255.0, cv::THRESH_BINARY);
  cv::erode(clear, clear, cv::Mat(), cv::Point(-1, -1), 2);
  return clear;
}

struct coarse_result {
  ImagePtr disparity;  // filled, in coarse pixels of the padded frame
  float scale = 1.0f;  // coarse / full resolution
};

// Coarse / full resolution of a padded frame of width x height pixels: at most 640 pixels on the
// longer side.
float CoarseScale(int width, int height) {
  return std::min(1.0f, kCoarseSide / static_cast<float>(std::max(width, height)));
}

// The coarse size: at most 640 pixels on the longer side, one scale for both directions.
cv::Size CoarseSize(int width, int height, float scale) {
  if (scale >= 1.0f) return cv::Size(width, height);
  const int columns = width >= height ? static_cast<int>(kCoarseSide) : static_cast<int>(width * scale);
  return cv::Size(columns, static_cast<int>(height * scale));
}

// Matches the grey pair at coarse scale, removes speckles and disparities near black or masked
// pixels, and fills the holes where the mask allows. Null disparity when the match fails.
coarse_result CoarseDisparity(const IplImage* grey_left, const IplImage* grey_right, const IplImage* mask,
                              int disparities, bool use_threads, int* cancel) {
  coarse_result coarse;
  coarse.scale = CoarseScale(grey_left->width, grey_left->height);
  const cv::Size size = CoarseSize(grey_left->width, grey_left->height, coarse.scale);
  ImagePtr left = resized_image(grey_left, size);
  ImagePtr right = resized_image(grey_right, size);
  ImagePtr coarse_mask = mask ? resized_image(mask, size) : ImagePtr();
  const int count =
      std::min(RoundUpTo16(static_cast<int>(std::ceil(disparities * coarse.scale))), kMaxDisparities);
  IplImage* pair[2] = {left.get(), right.get()};
  float consistency = 0.0f;
  ImagePtr matched(CStereoMatch().match(pair, count, use_threads, consistency, cancel));
  if (!matched || is_cancelled(cancel)) return coarse;
  SuppressSpeckles(matched.get(), 256, 4.0f);

  const cv::Mat clear_left = ClearOfBlack(cv::cvarrToMat(left.get()));
  const cv::Mat clear_right = ClearOfBlack(cv::cvarrToMat(right.get()));
  cv::Mat values = cv::cvarrToMat(matched.get());
  values.setTo(kNaN, clear_left == 0);
  values.setTo(kNaN, clear_right == 0);
  if (coarse_mask) values.setTo(kNaN, cv::cvarrToMat(coarse_mask.get()) == 0);
  HoleFillState state;
  coarse.disparity.reset(fill_holes_multiscale(state, matched.get(), coarse_mask.get(), kHoleFillTolerance));
  return coarse;
}

// The coarse disparities (full resolution, padded frame) read over the full-resolution
// rectangle [left, right) x [top, bottom) at the coarse pixels its pixels fall on; false when
// it has none there. The scan ends at the first row beyond the coarse image and leaves a row at
// its first column beyond it.
bool RangeOver(const cv::Mat& coarse, float s, float left, float right, float top, float bottom,
               block_range& range) {
  bool found = false;
  for (int fy = static_cast<int>(top); fy < bottom; ++fy) {
    const int row = static_cast<int>(fy * s);
    if (row >= coarse.rows) break;
    for (int fx = static_cast<int>(left); fx < right; ++fx) {
      const int column = static_cast<int>(fx * s);
      if (column >= coarse.cols) break;
      const float value = coarse.at<float>(row, column) / s;
      if (std::isnan(value)) continue;
      range.minimum = found ? std::min(range.minimum, value) : value;
      range.maximum = found ? std::max(range.maximum, value) : value;
      found = true;
    }
  }
  return found;
}

// True when the full-resolution point (x, y) lies beyond the coarse image's last column or row.
bool Beyond(const cv::Mat& coarse, float s, float x, float y) {
  return x * s >= coarse.cols || y * s >= coarse.rows;
}

// True when the block at (bx, by) holds pixels of the padded frame (width x height) that the
// blocks before it in its row and in its column do not: the one to its left reaches 256 columns
// into it, the one above it 25 rows.
bool HoldsPixelsOfItsOwn(int bx, int by, int width, int height) {
  const bool own_columns = bx == 0 || bx + kBlockWidth - kBlockStep < width;
  const bool own_rows = by == 0 || by + kBlockHeight - kBlockStep < height;
  return own_columns && own_rows;
}

// The range the coarse result predicts for the block at (bx, by): over the square of
// half-width 128 * s around the block's centre, or, where that square lies wholly beyond the
// image while the block holds pixels no earlier block reaches (`own_pixels`), over the block's
// own part of the image. Skipping such blocks left a pair about 128 pixels wide or narrower with
// no block at all (an image without a disparity), and the rows below the first row of blocks of
// a 300-row pair likewise. False when the coarse result has none there.
bool BlockRange(const cv::Mat& coarse, float s, int bx, int by, bool own_pixels, block_range& range) {
  const float cx = static_cast<float>(bx + kBlockCentreX);
  const float cy = static_cast<float>(by + kBlockCentreY);
  const float half = kRangeHalfWidth * s;
  if (RangeOver(coarse, s, cx - half, cx + half, cy - half, cy + half, range)) return true;
  return own_pixels && Beyond(coarse, s, cx - half, cy - half) &&
         RangeOver(coarse, s, static_cast<float>(bx), static_cast<float>(bx + kBlockWidth),
                   static_cast<float>(by), static_cast<float>(by + kBlockHeight), range);
}

// The block's window of `grey` with its top-left corner at (x, y); false when it cannot be cut
// or is black.
bool CutBlock(const IplImage* grey, int x, int y, IplImage* window) {
  const CvRect block = cvRect(x, y, kBlockWidth, kBlockHeight);
  return resize_roi_into(grey, &block, window, 0.0) == 1 && cvCountNonZero(window) > 0;
}

// 255 where the block's pixel lies inside `result` (at origin + (x, y)) and the image given is a
// number there.
cv::Mat ValidInside(const cv::Mat& values, cv::Point origin, const cv::Mat& result, bool read_result) {
  cv::Mat valid(kBlockHeight, kBlockWidth, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < kBlockHeight; ++y) {
    const int ry = origin.y + y;
    if (ry < 0 || ry >= result.rows) continue;
    for (int x = 0; x < kBlockWidth; ++x) {
      const int rx = origin.x + x;
      if (rx < 0 || rx >= result.cols) continue;
      const float value = read_result ? result.at<float>(ry, rx) : values.at<float>(y, x);
      valid.at<std::uint8_t>(y, x) = std::isnan(value) ? 0 : 255;
    }
  }
  return valid;
}

struct block_matching {
  const IplImage* grey_left = nullptr;
  const IplImage* grey_right = nullptr;
  const coarse_result* coarse = nullptr;
  padded_frame frame;
  int disparities = 0;        // of each block's match
  int range_disparities = 0;  // asked for: padded disparities 0 .. range_disparities - 1
  bool use_threads = false;
  int* cancel = nullptr;
};

// NaN where the block's disparity (its window moved by `shift`) lies outside the padded range
// 0 .. count - 1 the caller asked for. The window starts up to 16 below the coarse minimum, so
// near a range's lower end it searches disparities below it, and the mismatches of occluded or
// textureless pixels land there.
void DropOutsideRange(cv::Mat& values, int shift, int count) {
  const float lowest = static_cast<float>(-shift);
  const float beyond = static_cast<float>(count - shift);
  for (int y = 0; y < values.rows; ++y) {
    float* row = values.ptr<float>(y);
    for (int x = 0; x < values.cols; ++x) {
      if (row[x] < lowest || row[x] >= beyond) row[x] = kNaN;
    }
  }
}

// Matches the block at (bx, by) of the padded frame and fuses it into `result`; false when the
// block is skipped.
bool MatchBlock(const block_matching& job, int bx, int by, IplImage* left_window, IplImage* right_window,
                cv::Mat& result) {
  block_range range;
  const bool own_pixels = HoldsPixelsOfItsOwn(bx, by, job.frame.width, result.rows);
  if (!BlockRange(cv::cvarrToMat(job.coarse->disparity.get()), job.coarse->scale, bx, by, own_pixels,
                  range)) {
    return false;
  }
  if (!CutBlock(job.grey_left, bx, by, left_window)) return false;
  const int shift = static_cast<int>(range.minimum - static_cast<float>(RangeMargin(job.disparities, range)));
  if (!CutBlock(job.grey_right, bx - shift, by, right_window)) return false;
  IplImage* pair[2] = {left_window, right_window};
  float consistency = 0.0f;
  ImagePtr block(CStereoMatch().match(pair, job.disparities, job.use_threads, consistency, job.cancel));
  if (!block) return false;
  cv::Mat matched = cv::cvarrToMat(block.get());
  DropOutsideRange(matched, shift, job.range_disparities);
  SuppressSpeckles(block.get(), 256, 16.0f);
  const cv::Mat values = cv::cvarrToMat(block.get());
  const cv::Point origin(bx - job.frame.left_column, by);
  const cv::Mat block_depth = valid_depth(ValidInside(values, origin, result, false));
  const cv::Mat result_depth = valid_depth(ValidInside(values, origin, result, true));
  fuse_by_depth(result, origin, values, static_cast<float>(shift - job.frame.off), result_depth, block_depth,
                0, kBlockWidth);
  return true;
}

// NaN where the mask is 0 or either grey image is black (or near black) at the left pixel.
void DropBlackAndMasked(cv::Mat& result, const IplImage* grey_left, const IplImage* grey_right,
                        const IplImage* mask, int left_column) {
  const cv::Mat clear_left = ClearOfBlack(cv::cvarrToMat(grey_left));
  const cv::Mat clear_right = ClearOfBlack(cv::cvarrToMat(grey_right));
  const cv::Mat allowed = mask ? cv::cvarrToMat(mask) : cv::Mat();
  for (int y = 0; y < result.rows; ++y) {
    float* row = result.ptr<float>(y);
    for (int x = 0; x < result.cols; ++x) {
      const int column = x + left_column;
      if ((mask && allowed.at<std::uint8_t>(y, x) == 0) || clear_left.at<std::uint8_t>(y, column) == 0 ||
          clear_right.at<std::uint8_t>(y, column) == 0) {
        row[x] = kNaN;
      }
    }
  }
}

// Matches the blocks laid every 256 columns and rows over the padded frame and fuses them into
// `result` (the left image's size); stops at the first block after a cancel. Returns how many
// blocks were matched.
int MatchBlocks(const block_matching& job, cv::Mat& result) {
  ImagePtr left_window(cvCreateImage(cvSize(kBlockWidth, kBlockHeight), IPL_DEPTH_8U, 1));
  ImagePtr right_window(cvCreateImage(cvSize(kBlockWidth, kBlockHeight), IPL_DEPTH_8U, 1));
  int matched = 0;
  for (int by = 0; by < result.rows; by += kBlockStep) {
    for (int bx = 0; bx < job.frame.width; bx += kBlockStep) {
      if (is_cancelled(job.cancel)) return matched;
      matched += MatchBlock(job, bx, by, left_window.get(), right_window.get(), result) ? 1 : 0;
    }
  }
  return matched;
}

int CountNumbers(const cv::Mat& values) { return cv::countNonZero(values == values); }

// Says which stage left a result without a disparity: `counts` are the numbers left after the
// blocks' fusion, the small regions' removal and the plausibility filter.
void LogNothingLeft(cv::Size size, const cv::Mat& coarse, int blocks, const int counts[3]) {
  char why[160];
  if (CountNumbers(coarse) == 0) {
    std::snprintf(why, sizeof(why), "its coarse match of %d x %d pixels found none", coarse.cols,
                  coarse.rows);
  } else if (blocks == 0) {
    std::snprintf(why, sizeof(why), "the coarse match left no block a range to search");
  } else if (counts[0] == 0) {
    std::snprintf(why, sizeof(why), "its %d blocks matched no pixel", blocks);
  } else if (counts[1] == 0) {
    std::snprintf(why, sizeof(why),
                  "its %d matched pixels lay in regions of at most %d pixels, which are removed", counts[0],
                  kFinalSpeckleSize);
  } else if (counts[2] == 0) {
    std::snprintf(why, sizeof(why), "its %d pixels left varied by more than 1 px within 3 x 3 pixels",
                  counts[1]);
  } else {
    std::snprintf(why, sizeof(why), "its %d pixels left lay on black or masked pixels", counts[2]);
  }
  write_matcher_log("Coarse-to-fine matching of a %d x %d pair found no disparity: %s", size.width,
                    size.height, why);
}

// True, with a line in the log saying why, when a pair of `size` cannot give a disparity: when it
// has no more pixels than the final cleaning removes as one region, or when its coarse copy is
// smaller than a match takes (a long strip: 10 000 x 40 pixels become 640 x 2).
bool RefuseTooSmall(CvSize size, const padded_frame& frame) {
  if (static_cast<long long>(size.width) * size.height <= kFinalSpeckleSize) {
    write_matcher_log(
        "Coarse-to-fine matching: a pair of %d x %d pixels is too small to match (every region of at most %d "
        "pixels is removed from the result)",
        size.width, size.height, kFinalSpeckleSize);
    return true;
  }
  const cv::Size coarse = CoarseSize(frame.width, size.height, CoarseScale(frame.width, size.height));
  if (coarse.width < kMinMatchWidth || coarse.height < kMinMatchHeight) {
    write_matcher_log(
        "Coarse-to-fine matching: a pair of %d x %d pixels is too small to match (its coarse copy of %d x %d "
        "pixels is below the %d x %d a match needs)",
        size.width, size.height, coarse.width, coarse.height, kMinMatchWidth, kMinMatchHeight);
    return true;
  }
  return false;
}

IplImage* RunHierarchical(const IplImage* left, const IplImage* right, const IplImage* mask, bool use_threads,
                          int min_disparity, int max_disparity, int* cancel) {
  const CvSize size = cvGetSize(left);
  padded_frame frame;
  if (!MakeFrame(size.width, min_disparity, frame)) return nullptr;
  if (RefuseTooSmall(size, frame)) return nullptr;
  const int disparities = max_disparity > 0 ? max_disparity : kDefaultDisparities;
  const ImagePtr grey_left = PaddedGrey(left, frame, frame.left_column);
  const ImagePtr grey_right = PaddedGrey(right, frame, frame.right_column);
  const ImagePtr padded_mask =
      mask ? padded_image(cv::cvarrToMat(mask), frame.width, frame.left_column) : ImagePtr();
  const coarse_result coarse =
      CoarseDisparity(grey_left.get(), grey_right.get(), padded_mask.get(), disparities, use_threads, cancel);
  if (!coarse.disparity) {
    if (!is_cancelled(cancel)) {
      write_matcher_log("Coarse-to-fine matching of a %d x %d pair failed: its coarse match failed",
                        size.width, size.height);
    }
    return nullptr;
  }

  ImagePtr result(cvCreateImage(size, IPL_DEPTH_32F, 1));
  cvSet(result.get(), cvScalarAll(kNaN));
  cv::Mat values = cv::cvarrToMat(result.get());
  const block_matching job{
      grey_left.get(), grey_right.get(), &coarse, frame, std::min(RoundUpTo16(disparities), kMaxDisparities),
      disparities,     use_threads,      cancel};
  // After a cancel the stage in which it is seen ends and nothing further runs.
  const int blocks = MatchBlocks(job, values);
  if (is_cancelled(cancel)) return nullptr;
  int counts[3] = {CountNumbers(values), 0, 0};
  SuppressSpeckles(result.get(), kFinalSpeckleSize, 16.0f);
  if (is_cancelled(cancel)) return nullptr;
  counts[1] = CountNumbers(values);
  filter_disparity_plausibility(result.get(), nullptr);
  if (is_cancelled(cancel)) return nullptr;
  counts[2] = CountNumbers(values);
  DropBlackAndMasked(values, grey_left.get(), grey_right.get(), mask, frame.left_column);
  if (is_cancelled(cancel)) return nullptr;
  if (CountNumbers(values) == 0)
    LogNothingLeft(cv::Size(size.width, size.height), cv::cvarrToMat(coarse.disparity.get()), blocks, counts);
  return result.release();
}

}  // namespace

IplImage* CStereoMatch::process_hyerarchical(int enable, bool, bool use_threads, int min_disparity,
                                             int max_disparity, progress_callback, progress_callback,
                                             finished_callback, int* cancel) {
  if (enable == 0 || !is_pipeline_input(m_left, m_right, m_mask)) return nullptr;
  try {
    return RunHierarchical(m_left, m_right, m_mask, use_threads, min_disparity, max_disparity, cancel);
  } catch (const std::exception&) {  // cv::Exception and std::bad_alloc
    return nullptr;
  }
}

}  // namespace stereo_matching
