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

  // Clip: the right and bottom overhang first, then the left and top ones.
  cv::Rect sourcePart(rect.x, rect.y, rect.width, rect.height);
  cv::Rect destinationPart(0, 0, rect.width, rect.height);
  const int right = rect.x + rect.width - source->width;
  if (right > 0) {
    sourcePart.width -= right;
    destinationPart.width -= right;
  }
  const int bottom = rect.y + rect.height - source->height;
  if (bottom > 0) {
    sourcePart.height -= bottom;
    destinationPart.height -= bottom;
  }
  if (rect.x < 0) {
    destinationPart.x = -rect.x;
    sourcePart.x = 0;
    sourcePart.width += rect.x;
    destinationPart.width += rect.x;
  }
  if (rect.y < 0) {
    destinationPart.y = -rect.y;
    sourcePart.y = 0;
    sourcePart.height += rect.y;
    destinationPart.height += rect.y;
  }
  if (sourcePart.width <= 0 || sourcePart.height <= 0) return 0;

  to.setTo(cv::Scalar::all(fill));
  from(sourcePart).copyTo(to(destinationPart));
  return 1;
}
