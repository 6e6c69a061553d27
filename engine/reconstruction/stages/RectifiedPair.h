// One stereo pair of a tile after rectification: its windows in the two images and the rectified
// images in which corresponding points lie on the same row.
//
// Pixel frames (OpenCV's convention: x right, y down, pixel centres on whole numbers):
//   - full image: pixels of the image file, as the orientation projects into them;
//   - window: the window (x0, y0, Wf, H) of the full image reduced by the raster factor f, so
//     window pixel = (full pixel - (x0, y0)) / f; w x h pixels;
//   - turned window (method 1, turned): the window turned a quarter counter-clockwise;
//   - rectified: the rectified images, where a left pixel (x, y) matches the right pixel
//     (x - d, y) of disparity d.
// Method 0 rectifies both windows (ML: left window -> rectified left; MRinv: rectified right ->
// right window). Method 1 keeps the left window as it is and maps the right one onto it (ML is the
// identity; MRinv: rectified right -> right (turned) window).
//
// Owns its images; they are released by Release or the destructor. Not copyable.
#pragma once

#include <opencv2/core/types_c.h>

#include <opencv2/core/matx.hpp>

struct RectifiedPair {
  RectifiedPair() = default;
  ~RectifiedPair() { Release(); }
  RectifiedPair(const RectifiedPair&) = delete;
  RectifiedPair& operator=(const RectifiedPair&) = delete;

  // Releases every image (null afterwards).
  void Release();

  int method = 0;                          // 0 or 1, the rectification used
  bool turned = false;                     // method 1 only: both windows turned a quarter
  int factor = 1;                          // raster factor f
  int x0L = 0, y0L = 0, x0R = 0, y0R = 0;  // window origins in the full images
  int Wf = 0, H = 0;                       // window size at full resolution (both windows)
  int w = 0, h = 0;                        // window size after reduction by f
  int leftWidth = 0, leftHeight = 0;       // full raster sizes of the two images
  int rightWidth = 0, rightHeight = 0;

  IplImage* leftWindow = nullptr;  // 8-bit, 3 channels (turned when turned)
  IplImage* rectLeft = nullptr;    // 8-bit, 3 channels
  IplImage* rectRight = nullptr;   // 8-bit, 3 channels

  cv::Matx33d ML = cv::Matx33d::eye();     // left window -> rectified left (method 0)
  cv::Matx33d MRinv = cv::Matx33d::eye();  // rectified right -> right window (turned when turned)
  cv::Matx33d leftTurn = cv::Matx33d::eye(), leftTurnInverse = cv::Matx33d::eye();
  cv::Matx33d rightTurn = cv::Matx33d::eye(), rightTurnInverse = cv::Matx33d::eye();

  // A full-image left pixel in the rectified left image.
  cv::Point2d LeftToRectified(const cv::Point2d& full) const;
  // A rectified right position in the full right image.
  cv::Point2d RectifiedToRight(const cv::Point2d& rectified) const;
  // A full-image left pixel in the (turned) left window.
  cv::Point2d LeftToWindow(const cv::Point2d& full) const;
};

// A homogeneous point mapped through a 3 x 3 matrix (divided by its third coordinate).
cv::Point2d MapPoint(const cv::Matx33d& m, const cv::Point2d& p);
