// Colour images of disparity maps, stretched over a robust range of their values.
#pragma once

#include <opencv2/core/types_c.h>

#include <opencv2/core.hpp>

namespace stereo_matching {

// The range of the usable values (neither 0 nor NaN) of a one-channel 32-bit float image: with
// the n values sorted, low = the value at trunc(n (1 - p) / 2) and high = the value at
// trunc(n p) (single precision), each end widened by (1 - p) (high - low) / 2. For p = 0.98 the
// values at 1 % and 98 %, widened by 1 % of their distance. False, with `range` untouched, when
// the image holds no usable value (or is null or of another type).
bool robust_value_range(const IplImage* image, float p, float range[2]);

// An 8-bit blue-green-red image of the disparity image's size: each value scaled linearly from
// its robust range (p = 0.98) onto 0 .. 255 (rounded, saturated; NaN gives 0) and coloured with
// OpenCV's JET map. An image without usable values, or whose range has no width (a constant
// image), is scaled to 0 everywhere: all pixels take the map's lowest colour. The input is not
// modified; an empty Mat for a null image or another type.
cv::Mat colour_map_disparity(const IplImage* image);

}  // namespace stereo_matching
