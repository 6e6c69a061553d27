// Cutting windows out of a stereo pair for region-wise and block-wise matching.
#pragma once

#include <opencv2/core/types_c.h>

namespace stereo_matching {

// A region of interest set on any image of these functions is that image.

// Cuts the window `r` out of the left image and the window shifted a - b columns to the right
// out of the right image, so that a disparity d between the two windows is the disparity
// b - a + d of the pair. pair[0] and pair[1] are 8-bit images of one size (any channel count);
// other depths are refused.
//
// Refused (false, nothing created, `r` unchanged) when r.y + r.height reaches the left image's
// last row or beyond, or when r is empty or does not lie inside the left image. Otherwise out[0]
// receives a copy of the left image under r, `r` is moved to x + a - b, and out[1] receives the
// right image under the moved window, black where the window leaves the right image. When the
// moved window has no pixel inside the right image, both windows are released, out[0] and
// out[1] are null and the result is false (the rectangle stays moved). On true the caller owns
// and releases out[0] and out[1].
bool crop_stereo_window(IplImage* const pair[2], IplImage* out[2], int a, int b, CvRect& r);

// Resizes (bilinearly) the part of `source` under `r` (the whole source when r is null) into
// the whole of `destination`: a rectangle that reaches outside the source is clipped, and the
// clipped part goes to the matching part of the destination, which is first set to (fill, 0, 0,
// 0). Source and destination need the same depth and channel count. Returns 1, or 0 when nothing
// was copied: a null image, an empty destination, a mismatch, a rectangle without a pixel inside
// the source, or a part that would shrink below one pixel. Regions of interest are left unset.
int resize_roi_into(const IplImage* source, const CvRect* r, IplImage* destination, double fill);

}  // namespace stereo_matching
