// Copy of a rectangle of a large image into an image of exactly the rectangle's size.
#include "engine/reconstruction/CopyImageRect.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <opencv2/core.hpp>

namespace {

// The whole image, whatever region of interest it carries, as a header over its pixels.
cv::Mat WholeImage(IplImage* image) {
  return cv::Mat(image->height, image->width, CV_MAKETYPE(IPL2CV_DEPTH(image->depth), image->nChannels),
                 image->imageData, image->widthStep);
}

}  // namespace

int CopyImageRect(IplImage* source, IplImage* destination, CvRect& rect, double fill) {
  if (!source || !destination) return 0;
  if (destination->depth != source->depth || destination->nChannels != source->nChannels) return 0;
  if (destination->width != rect.width || destination->height != rect.height) return 0;

  cv::Mat from = WholeImage(source);
  cv::Mat to = WholeImage(destination);
  if (rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= source->width &&
      rect.y + rect.height <= source->height) {
    from(cv::Rect(rect.x, rect.y, rect.width, rect.height)).copyTo(to);
    return 1;
  }

  // The part of the rectangle on the source, and where it lands in the destination.
  const cv::Rect wanted(rect.x, rect.y, rect.width, rect.height);
  const cv::Rect sourcePart = wanted & cv::Rect(0, 0, source->width, source->height);
  if (sourcePart.empty()) return 0;
  const cv::Rect destinationPart(sourcePart.tl() - wanted.tl(), sourcePart.size());

  to.setTo(cv::Scalar::all(fill));
  from(sourcePart).copyTo(to(destinationPart));
  return 1;
}
