// Removal of small patches from a disparity map on the 16-bit fixed point of the full pipelines.
#pragma once

#include <opencv2/core/types_c.h>

namespace stereo_matching {

// FilterDisparitySpeckles on a 16-bit fixed-point map: every value becomes trunc(value * 16)
// as a signed 16-bit code, so a value that has no such code is invalid (NaN) before regions are
// grown. Those are NaN, values of magnitude 2048 or more (whose codes would wrap) and values
// whose code is -1 (greater than -0.125 and at most -0.0625), which the 16-bit form cannot tell
// from its invalid marker. Then the 4-connected regions of valid pixels whose neighbours differ
// by at most trunc(max_diff * 16) / 16 pixels are grown (iteratively), every region of at most
// max_speckle_size pixels becomes NaN, and every surviving value is quantised to 1/16 pixel
// toward zero (3.99 becomes 3.9375).
//
// `image` is a single-channel 32-bit float image, changed in place; anything else, or null, is
// left alone. Single-threaded; allocates about 13 bytes per pixel for the call. When that memory
// cannot be had, only the values without a code have become NaN.
void SuppressSpeckles(IplImage* image, int max_speckle_size, float max_diff);

}  // namespace stereo_matching
