// The disparity of one rectified pair and the images that its cleaning works on.
//
// All images lie in the rectified left frame (RectifiedPair.h); a disparity d at (x, y) means that
// the left pixel x matches the right pixel x - d on row y. The census pipeline pads the images to
// a width that is a multiple of 4: the disparity, scaled and mask images may then be wider than
// the grey images (read beyond a grey image's width, a grey value counts as 0).
//
// Owns its images (Release or the destructor frees them). Not copyable.
#pragma once

#include <opencv2/core/types_c.h>

struct PairDisparity {
  PairDisparity() = default;
  ~PairDisparity() { Release(); }
  PairDisparity(const PairDisparity&) = delete;
  PairDisparity& operator=(const PairDisparity&) = delete;

  void Release();

  IplImage* greyLeft = nullptr;  // one channel, depth of the rectified images; 0 = no content
  IplImage* greyRight = nullptr;
  int minDisparity = 0;  // search range: minDisparity .. minDisparity + numDisparities - 1
  int numDisparities = 0;
  IplImage* disparity = nullptr;    // 32-bit float, pixels; -9999 (or NaN, census) where none
  IplImage* scaled = nullptr;       // 8-bit: (disparity - dmin) x scale, 0 where none
  IplImage* contentMask = nullptr;  // 8-bit: 255 where both images have content
  double dmin = 0.0;                // disparity = scaled / scale + dmin
  double scale = 1.0;
};
