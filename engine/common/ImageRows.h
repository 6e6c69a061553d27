// Row access to the single-channel 32-bit float IplImages the library passes heights in.
#pragma once

#include <opencv2/core/types_c.h>

#include <cstddef>

namespace quivane {

// The first cell of row `row` of a single-channel IPL_DEPTH_32F image (rows may be padded:
// widthStep bytes apart).
inline float* FloatRow(IplImage* image, int row) {
  return reinterpret_cast<float*>(image->imageData + static_cast<std::ptrdiff_t>(row) * image->widthStep);
}

inline const float* FloatRow(const IplImage* image, int row) {
  return reinterpret_cast<const float*>(image->imageData +
                                        static_cast<std::ptrdiff_t>(row) * image->widthStep);
}

}  // namespace quivane
