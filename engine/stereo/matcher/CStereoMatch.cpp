#include "engine/stereo/matcher/CStereoMatch.h"

#include <omp.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/stereo/matcher/CAlignedBuffer.h"
#include "engine/stereo/matcher/CancelFlag.h"
#include "engine/stereo/matcher/CensusSgmPass.h"
#include "engine/stereo/matcher/SgmMatcher.h"
#include "engine/stereo/matcher/StereoMatchScans.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace stereo_matching {
namespace {

bool IsSupportedPair(IplImage* const pair[2]) {
  if (!pair || !pair[0] || !pair[1]) return false;
  const IplImage* left = pair[0];
  const IplImage* right = pair[1];
  const int depth = left->depth;
  if (depth != IPL_DEPTH_8U && depth != IPL_DEPTH_16U && depth != static_cast<int>(IPL_DEPTH_16S))
    return false;
  if (right->depth != left->depth || right->nChannels != left->nChannels) return false;
  const CvSize size = cvGetSize(left);
  const CvSize right_size = cvGetSize(right);
  if (size.width != right_size.width || size.height != right_size.height) return false;
  if (size.width < kMinMatchWidth || size.height < kMinMatchHeight) return false;
  if (left->nChannels == 1) return true;
  return (left->nChannels == 3 || left->nChannels == 4) && left->depth == IPL_DEPTH_8U;
}

// The image as packed single-channel pixels (row stride = width), grey for colour images: a
// view of the caller's pixels when they are packed already (the pass only reads them), else a
// copy.
cv::Mat GreyImage(IplImage* image) {
  const cv::Mat source = cv::cvarrToMat(image);
  if (source.channels() == 1) return source.isContinuous() ? source : source.clone();
  cv::Mat grey;
  cv::cvtColor(source, grey, cv::COLOR_RGB2GRAY);  // a new image, packed
  return grey;
}

bool RunPass(const cv::Mat& left, const cv::Mat& right, float* left_plane, float* right_plane, int threads,
             int disparity_count, const int* cancel) {
  const int width = left.cols;
  const int height = left.rows;
  const kernel_isa isa = best_kernel_isa();
  switch (left.depth()) {
    case CV_8U:
      return census_sgm_pass_8u(left.ptr<std::uint8_t>(), right.ptr<std::uint8_t>(), left_plane, right_plane,
                                width, height, threads, threads, disparity_count, isa, cancel);
    case CV_16U:
      return census_sgm_pass_16u(left.ptr<std::uint16_t>(), right.ptr<std::uint16_t>(), left_plane,
                                 right_plane, width, height, threads, threads, disparity_count, isa, cancel);
    default:
      return census_sgm_pass_16s(left.ptr<std::int16_t>(), right.ptr<std::int16_t>(), left_plane, right_plane,
                                 width, height, threads, threads, disparity_count, isa, cancel);
  }
}

// 255 where the left grey value (saturated to 8 bits) is above 1, else 0: for whole numbers of
// any depth, where the value itself is above 1.
cv::Mat LeftMask(const cv::Mat& left_grey) {
  cv::Mat mask;
  cv::compare(left_grey, 1.0, mask, cv::CMP_GT);
  return mask;
}

IplImage* MatchPair(IplImage* const pair[2], int disparity_count, bool use_threads, float& consistency,
                    int* cancel) {
  const cv::Mat left = GreyImage(pair[0]);
  const cv::Mat right = GreyImage(pair[1]);
  const std::size_t pixels = left.total();
  CAlignedBuffer<float> left_plane;
  CAlignedBuffer<float> right_plane;

  // The pass writes every element of both planes; the scans write every element of the
  // result, each row on the thread that handles it.
  if (!left_plane.Allocate(pixels) || !right_plane.Allocate(pixels)) return nullptr;
  const int threads = use_threads ? std::max(omp_get_max_threads(), 1) : 1;
  if (is_cancelled(cancel)) {  // do not start the pass in vain
    consistency = 0.0f;
    return nullptr;
  }
  if (!RunPass(left, right, left_plane.Data(), right_plane.Data(), threads, disparity_count, cancel)) {
    if (is_cancelled(cancel)) consistency = 0.0f;  // stopped before anything was counted
    return nullptr;
  }
  const cv::Mat mask = LeftMask(left);
  ImagePtr result(cvCreateImage(cvSize(left.cols, left.rows), IPL_DEPTH_32F, 1));
  match_scan_counts counts;
  const bool completed =
      scan_planes(left_plane.Data(), right_plane.Data(), mask.ptr<std::uint8_t>(), left.cols, left.rows,
                  reinterpret_cast<float*>(result->imageData),
                  static_cast<int>(result->widthStep / sizeof(float)), counts, cancel, threads);
  consistency = consistency_ratio(counts);
  return completed ? result.release() : nullptr;
}

}  // namespace

CStereoMatch::CStereoMatch(IplImage* const pair[2], IplImage* mask)
    : m_left(pair ? pair[0] : nullptr), m_right(pair ? pair[1] : nullptr), m_mask(mask) {}

CStereoMatch& CStereoMatch::operator=(const CStereoMatch& other) {
  m_left = other.m_left;
  m_right = other.m_right;
  m_mask = other.m_mask;
  return *this;
}

CStereoMatch::~CStereoMatch() = default;

IplImage* CStereoMatch::match(IplImage* const pair[2], int disparity_count, bool use_threads,
                              float& consistency, int* cancel) const {
  if (!IsSupportedPair(pair) || !is_valid_disparity_count(disparity_count)) return nullptr;
  try {
    return MatchPair(pair, disparity_count, use_threads, consistency, cancel);
  } catch (const cv::Exception&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace stereo_matching
