/*
 * Cuts and scales image windows: crop_stereo_window copies a pair of windows into new images, and
 * resize_roi_into scales part of an image into an existing one. Both clip through ClipToImage and
 * place the surviving part at its offset from the unclipped window, so that pixels keep their
 * relative position and the uncovered area keeps the fill. Pixels are written through cv::Mat
 * headers that share the IplImage buffers.
 */
#include "engine/stereo/matcher/StereoWindowCrop.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/photogrammetry/ImagePtr.h"

namespace stereo_matching {
namespace {

// The part of the rectangle (x, y, width, height) inside an image of width x height pixels, as
// origin and size; an empty size when there is none.
cv::Rect ClipToImage(const CvRect& r, int width, int height) {
  if (r.x >= width || r.y >= height || r.x + r.width <= 0 || r.y + r.height <= 0) return cv::Rect();
  const int x0 = std::max(r.x, 0);
  const int y0 = std::max(r.y, 0);
  // A negative origin has already cost the window -x columns: x = -10 with width 50 in an image
  // 100 wide leaves columns 0 .. 39, so w = 40.
  const int w = r.x < 0 ? std::min(r.width + r.x, width) : std::min(width - r.x, r.width);
  const int h = r.y < 0 ? std::min(r.height + r.y, height) : std::min(height - r.y, r.height);
  if (w < 1 || h < 1) return cv::Rect();
  return cv::Rect(x0, y0, w, h);
}

// Leaves out the bottom edge, which crop_stereo_window tests itself before calling this.
bool LiesInside(const CvRect& r, CvSize size) {
  return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= size.width;
}

ImagePtr NewWindow(const CvRect& r, const IplImage* like) {
  return ImagePtr(cvCreateImage(cvSize(r.width, r.height), IPL_DEPTH_8U, like->nChannels));
}

}  // namespace

bool crop_stereo_window(IplImage* const pair[2], IplImage* out[2], int a, int b, CvRect& r) {
  const IplImage* left = pair[0];
  const IplImage* right = pair[1];
  out[0] = out[1] = nullptr;
  if (left->depth != IPL_DEPTH_8U || right->depth != IPL_DEPTH_8U) return false;
  const CvSize left_size = cvGetSize(left);
  const CvSize right_size = cvGetSize(right);
  if (r.y + r.height >= left_size.height || !LiesInside(r, left_size)) return false;
  ImagePtr left_window = NewWindow(r, left);
  ImagePtr right_window = NewWindow(r, right);
  cv::Mat left_target = cv::cvarrToMat(left_window.get());
  cv::cvarrToMat(left)(cv::Rect(r.x, r.y, r.width, r.height)).copyTo(left_target);

  // Moved only now, because the left copy above needs the original position.
  r.x = r.x + a - b;
  const cv::Rect clipped = ClipToImage(r, right_size.width, right_size.height);
  if (clipped.empty()) return false;
  cv::Mat right_target = cv::cvarrToMat(right_window.get());
  right_target.setTo(cv::Scalar::all(0));
  // With r.x = -10 and width 64, source columns 0 .. 53 go to target columns 10 .. 63, behind a
  // black strip of 10.
  const cv::Rect placed(clipped.x - r.x, clipped.y - r.y, clipped.width, clipped.height);
  cv::Mat right_part = right_target(placed);
  cv::cvarrToMat(right)(clipped).copyTo(right_part);
  out[0] = left_window.release();
  out[1] = right_window.release();
  return true;
}

int resize_roi_into(const IplImage* source, const CvRect* r, IplImage* destination, double fill) {
  if (!source || !destination) return 0;
  const CvSize source_size = cvGetSize(source);
  const CvSize target_size = cvGetSize(destination);
  if (target_size.width < 1 || target_size.height < 1) return 0;
  if (source->depth != destination->depth || source->nChannels != destination->nChannels) return 0;
  const CvRect window = r ? *r : cvRect(0, 0, source_size.width, source_size.height);
  const cv::Rect clipped = ClipToImage(window, source_size.width, source_size.height);
  if (clipped.empty()) return 0;
  // The scale comes from the unclipped window. A window at x = -10, 100 wide, into a destination
  // 50 wide gives sx = 0.5, tx = 5 and tw = 45, so the first 5 columns keep the fill.
  const double sx = static_cast<double>(target_size.width) / window.width;
  const double sy = static_cast<double>(target_size.height) / window.height;
  const int tx = static_cast<int>((clipped.x - window.x) * sx);
  const int ty = static_cast<int>((clipped.y - window.y) * sy);
  // Rounding can reach one pixel past the destination's edge; the part stays inside it.
  const int tw = std::min(static_cast<int>(std::lround(clipped.width * sx)), target_size.width - tx);
  const int th = std::min(static_cast<int>(std::lround(clipped.height * sy)), target_size.height - ty);
  if (tw < 1 || th < 1) return 0;
  cv::Mat target = cv::cvarrToMat(destination);
  target.setTo(cv::Scalar(fill, 0, 0, 0));
  const cv::Mat part = cv::cvarrToMat(source)(clipped);
  cv::Mat target_part = target(cv::Rect(tx, ty, tw, th));
  // target_part already has the requested size and type, so resize writes into the destination's
  // buffer instead of allocating another.
  cv::resize(part, target_part, target_part.size(), 0.0, 0.0, cv::INTER_LINEAR);
  return 1;
}

}  // namespace stereo_matching
