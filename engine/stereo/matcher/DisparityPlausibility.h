// Removal of implausible disparities by their local variation and the colour beneath them.
#pragma once

#include <opencv2/core/types_c.h>

namespace stereo_matching {

// Sets NaN, in place, where a disparity is implausible. `disparity` is one channel of 32-bit
// floats (NaN = invalid); `colour` is null or an 8-bit blue-green-red image of its size.
// s is the standard deviation of the disparity over 3 x 3 pixels (NaN counted as 0, borders
// reflected without repeating the edge pixel). Where s > 1 the disparity stays only when the
// colour image is given and the pixel's hue lies strictly between 70 and 160 degrees (greens;
// black and grey pixels have no hue). Where s <= 1 it stays unless the colour image is given and
// the pixel's mean grey trunc((B + G + R) / 3) is below 40. Other types or sizes are left alone.
void filter_disparity_plausibility(IplImage* disparity, const IplImage* colour);

// The hue of an 8-bit blue-green-red pixel in degrees, 0 .. 360, or NaN for black and grey.
float pixel_hue(const unsigned char* bgr);

}  // namespace stereo_matching
