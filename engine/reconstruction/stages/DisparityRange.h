// The disparity search range of a rectified pair, from the template's disparity setting or from
// the offsets that multi-window matching measured between the two grey images.
#pragma once

#include <opencv2/core/types_c.h>

struct DisparityRange {
  int minDisparity = 0;    // smallest disparity searched
  int numDisparities = 0;  // count, a multiple of 16: minDisparity .. minDisparity + count - 1
};

// The offsets measured by ComputeOffset_MultiMatching (low and high bound), when it succeeded.
struct MeasuredOffsets {
  bool measured = false;
  int low = 0, high = 0;
};

// The automatic measurement of both frame matchers: multi-window matching of the grey pair with
// 48 x 48 windows at the threshold 0.7.
MeasuredOffsets MeasureFrameOffsets(IplImage* greyLeft, IplImage* greyRight);

// Range of the semi-global block matcher. disparity: the template's setting (below 1: automatic,
// from the measured offsets with 16 pixels of margin each side, or, unmeasured, a sixth of the grey
// width centred on 0, at least 64 (or 64 / (0.75 f) when reduced)); -1 also widens a range narrower
// than 64 to 64 around its middle. rasterFactor f: 2 to the raster level.
DisparityRange SgbmDisparityRange(int disparity, int rasterFactor, int greyWidth,
                                  const MeasuredOffsets& offsets);

// Range of the census matcher: as above with 32 pixels of margin each side (hi - lo + 65 values),
// and at most 256 disparities.
DisparityRange CensusDisparityRange(int disparity, int rasterFactor, int greyWidth,
                                    const MeasuredOffsets& offsets);
