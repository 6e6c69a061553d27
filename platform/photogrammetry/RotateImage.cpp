/*
 * Turns an image about its centre and reports the pixel mapping and its inverse. The angle is
 * first classed as a whole number of quarter turns or not, and that class decides the output size,
 * the matrix entries and how pixels are moved, so the three agree. The caller owns the returned
 * image.
 */
#include "platform/photogrammetry/RotateImage.h"

#include <opencv2/core/core_c.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Null passes because both matrices are optional; Store skips them.
bool IsFloat3x3(const CvMat* m) {
  if (m == nullptr) return true;
  const int type = CV_MAT_TYPE(m->type);
  return m->rows == 3 && m->cols == 3 && (type == CV_32FC1 || type == CV_64FC1);
}

void Store(const cv::Matx33d& value, CvMat* target) {
  if (target == nullptr) return;
  // The header shares the caller's memory. IsFloat3x3 has ensured a matching size and type, so
  // convertTo fills it without reallocating.
  cv::Mat out = cv::cvarrToMat(target);
  cv::Mat(value).convertTo(out, out.type());
}

// The number of quarter turns (0 to 3) when the angle is a whole number of them, else -1.
int QuarterTurns(double angle) {
  const double quarters = angle / (CV_PI / 2.0);
  const double rounded = std::round(quarters);
  if (std::abs(quarters - rounded) > 1e-12) return -1;
  // The remainder of a negative number is negative: a turn of -90 degrees gives -1, and adding 4
  // makes it 3.
  return static_cast<int>(((static_cast<long long>(rounded) % 4) + 4) % 4);
}

// Maps p to R (p - c) + c', R turning clockwise on the screen (y points down).
cv::Matx33d TurnMatrix(double angle, cv::Size from, cv::Size to, int quarters) {
  double c = std::cos(angle), s = std::sin(angle);
  if (quarters >= 0) {  // exact entries, so that quarter turns map whole pixels onto whole pixels
    const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    c = cs[quarters][0], s = cs[quarters][1];
  }
  const double cx = (from.width - 1) / 2.0, cy = (from.height - 1) / 2.0;
  const double tx = (to.width - 1) / 2.0, ty = (to.height - 1) / 2.0;
  // A 4 by 3 image turned once into 3 by 4 gives x' = 2 - y, y' = x, so the top left pixel (0, 0)
  // lands at the top right (2, 0).
  return {c, -s, tx - c * cx + s * cy, s, c, ty - s * cx - c * cy, 0, 0, 1};
}

cv::Size TurnedSize(double angle, cv::Size size, int quarters) {
  if (quarters >= 0) return quarters % 2 == 0 ? size : cv::Size(size.height, size.width);
  const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
  // Spans run between pixel centres, hence size - 1 here and + 1 below: 101 by 101 at 45 degrees
  // spans 141.4 and needs 143 pixels.
  const double spanX = c * (size.width - 1) + s * (size.height - 1);
  const double spanY = s * (size.width - 1) + c * (size.height - 1);
  return {static_cast<int>(std::ceil(spanX - 1e-9)) + 1, static_cast<int>(std::ceil(spanY - 1e-9)) + 1};
}

void Turn(const cv::Mat& source, const cv::Matx33d& forward, int quarters, cv::Mat& target) {
  // Without expansion, a 640 by 480 image turned by 90 degrees does not fit its target and must be
  // warped and cropped.
  const bool exact =
      quarters >= 0 && (quarters % 2 == 0 || target.size() == cv::Size(source.rows, source.cols));
  if (!exact) {
    // warpAffine inverts the matrix itself, so it takes the forward mapping.
    cv::warpAffine(source, target, cv::Mat(forward).rowRange(0, 2), target.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
  } else if (quarters == 0) {
    source.copyTo(target);
  } else {
    const int codes[4] = {0, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    cv::rotate(source, target, codes[quarters]);
  }
}

}  // namespace

IplImage* RotateImage(const IplImage* image, double angle, CvMat* forward, CvMat* inverse, int expand) {
  if (image == nullptr || !std::isfinite(angle) || !IsFloat3x3(forward) || !IsFloat3x3(inverse))
    return nullptr;
  try {
    const cv::Mat source = cv::cvarrToMat(image);
    const int quarters = QuarterTurns(angle);
    const cv::Size size = expand != 0 ? TurnedSize(angle, source.size(), quarters) : source.size();
    const cv::Matx33d mapping = TurnMatrix(angle, source.size(), size, quarters);

    IplImage* turned = cvCreateImage(cvSize(size.width, size.height), image->depth, image->nChannels);
    cv::Mat target = cv::cvarrToMat(turned);
    Turn(source, mapping, quarters, target);
    Store(mapping, forward);
    Store(mapping.inv(), inverse);
    return turned;
  } catch (const cv::Exception&) {
    return nullptr;
  }
}
