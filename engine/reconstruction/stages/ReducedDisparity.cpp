// Matching a pair at a reduced size.
#include "engine/reconstruction/stages/ReducedDisparity.h"

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// Resamples images bilinearly into newly allocated ones. The disparity path first multiplies its
// map by the width ratio, then goes through the same resize.
ImagePtr ResizedImage(const IplImage* image, CvSize size) {
  ImagePtr result(cvCreateImage(size, image->depth, image->nChannels));
  cv::Mat target = cv::cvarrToMat(result.get());
  cv::resize(cv::cvarrToMat(image), target, target.size(), 0, 0, cv::INTER_LINEAR);
  return result;
}

ImagePtr DisparityAtFullSize(IplImage* reduced, double factor, CvSize size) {
  // Disparities scale with the width.
  cv::Mat map = cv::cvarrToMat(reduced);
  // Passing the same map twice would scale it twice: at factor 2, -3.5 becomes -7, then -14.
  for (int y = 0; y < map.rows; ++y) {
    float* row = map.ptr<float>(y);
    for (int x = 0; x < map.cols; ++x)
      if (!std::isnan(row[x])) row[x] = static_cast<float>(row[x] * factor);
  }
  return ResizedImage(reduced, size);
}
