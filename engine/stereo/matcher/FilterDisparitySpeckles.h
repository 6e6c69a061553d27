// Removal of small patches from a disparity map.
#pragma once

#include <opencv2/core/types_c.h>

namespace stereo_matching {

// Finds the 4-connected regions of valid pixels in which neighbours differ by at most
// trunc(max_diff * 16) / 16 pixels (neighbour to neighbour: a region may drift in value), and
// makes every region of at most max_speckle_size pixels invalid (NaN).
//
// `disparity` is a single-channel 32-bit float image, NaN marking invalid pixels, changed in
// place; a region of interest, when set, is the image. The comparison is on 1/16-pixel fixed
// point, and every valid value leaves quantised to it, truncated toward zero (2.99 becomes
// 2.9375, -0.3 becomes -0.25); values beyond the 32-bit fixed-point range (about +-1.3e8) and
// infinities are clamped to it. Only NaN is invalid: every finite value, also one that rounds to
// -1/16, takes part.
//
// Returns false and leaves the image unchanged for a null image, another type, an image of more
// than 2^31 - 1 pixels, or when memory runs out; an empty image is left unchanged (true).
// Single-threaded; allocates about 13 bytes per pixel for the call.
bool FilterDisparitySpeckles(IplImage* disparity, int max_speckle_size, float max_diff);

}  // namespace stereo_matching
