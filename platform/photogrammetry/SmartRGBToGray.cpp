/*
 * Turns a colour image grey by multiplying each pixel by one row of channel weights, then
 * saturating the result into the caller's image. OpenCV exceptions become a return of 0.
 */
#include "platform/photogrammetry/SmartRGBToGray.h"

#include <opencv2/core/core_c.h>

#include <opencv2/core.hpp>

namespace {

// Weights of blue, green, red (and alpha) for one grey value.
cv::Matx14d Weights(SmartRGBToGray_Channel channel) {
  switch (channel) {
    case SMART_GRAY_RED:
      return {0, 0, 1, 0};
    case SMART_GRAY_GREEN:
      return {0, 1, 0, 0};
    case SMART_GRAY_BLUE:
      return {1, 0, 0, 0};
    default:
      return {0.114, 0.587, 0.299, 0};
  }
}

}  // namespace

int SmartRGBToGray(const IplImage* source, IplImage* destination, SmartRGBToGray_Channel& channel) {
  if (source == nullptr || destination == nullptr) return 0;
  try {
    const cv::Mat colour = cv::cvarrToMat(source);
    cv::Mat grey = cv::cvarrToMat(destination);
    const int channels = colour.channels();
    if (grey.channels() != 1 || grey.size() != colour.size() ||
        (channels != 1 && channels != 3 && channels != 4)) {
      return 0;
    }
    cv::Mat converted;
    if (channels == 1) {
      converted = colour;
    } else {
      const cv::Matx14d w = Weights(channel);
      // transform would read a fourth column on a three-channel source as a constant offset, so
      // the alpha weight is dropped there.
      const cv::Mat weights = channels == 3 ? cv::Mat(cv::Matx13d(w(0), w(1), w(2))) : cv::Mat(w);
      // transform keeps the source depth; work in double for the depths it does not round well.
      const bool wide = colour.depth() == CV_32S || colour.depth() == CV_64F;
      cv::Mat work = colour;
      if (wide) colour.convertTo(work, CV_64F);
      cv::transform(work, converted, weights);
    }
    // grey shares the caller's pixels and its size and depth already fit, so convertTo writes in
    // place instead of allocating a new buffer.
    converted.convertTo(grey, grey.depth());
    return 1;
  } catch (const cv::Exception&) {
    return 0;
  }
}
