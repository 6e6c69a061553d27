/*
 * Checks the images that enter the stereo pipelines and builds padded or resized copies, whose
 * ImagePtr results own the new buffers.
 */
#include "engine/stereo/matcher/PipelineImages.h"

#include <opencv2/core/core_c.h>

#include <opencv2/imgproc.hpp>

namespace stereo_matching {
namespace {

bool IsColourImage(const IplImage* image) {
  return image && image->depth == IPL_DEPTH_8U && image->nChannels == 3;
}

// cvGetSize gives the size of the region of interest when one is set. Both pointers must be
// non-null, so callers test that first.
bool SameSize(const IplImage* a, const IplImage* b) {
  const CvSize first = cvGetSize(a);
  const CvSize second = cvGetSize(b);
  return first.width == second.width && first.height == second.height;
}

}  // namespace

bool is_pipeline_input(const IplImage* left, const IplImage* right, const IplImage* mask) {
  if (!IsColourImage(left) || !IsColourImage(right) || !SameSize(left, right)) return false;
  return !mask || (mask->depth == IPL_DEPTH_8U && mask->nChannels == 1 && SameSize(mask, left));
}

ImagePtr padded_image(const cv::Mat& source, int width, int column) {
  ImagePtr image(cvCreateImage(cvSize(width, source.rows), IPL_DEPTH_8U, source.channels()));
  cvSetZero(image.get());
  // A header onto the new image's pixels: size and type match the source, so copyTo writes in
  // place instead of allocating a separate buffer.
  cv::Mat destination = cv::cvarrToMat(image.get())(cv::Rect(column, 0, source.cols, source.rows));
  source.copyTo(destination);
  return image;
}

ImagePtr resized_image(const IplImage* source, cv::Size size) {
  ImagePtr target(cvCreateImage(cvSize(size.width, size.height), source->depth, source->nChannels));
  cv::Mat destination = cv::cvarrToMat(target.get());
  cv::resize(cv::cvarrToMat(source), destination, size, 0.0, 0.0, cv::INTER_LINEAR);
  return target;
}

}  // namespace stereo_matching
