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

// How a matcher's search range follows from the template's disparity setting and the measured
// offsets; each matcher (and each variant pipeline) has its own record.
struct DisparityRule {
  int belowMargin = 16;     // pixels searched below the low offset
  int aboveMargin = 0;      // pixels searched above the high offset
  int automaticCount = 64;  // the smallest automatic count (reduced to count / (0.75 f) when f > 1),
                            // and the count the setting -1 widens a narrower range to
  int maxCount = 0;         // the largest count; 0 for no limit
  // Unmeasured offsets: a sixth of the grey width at least the automatic count (true), or the
  // automatic count itself, centred on 0 (false: the serial cloud pipeline's fixed range).
  bool widthFallback = true;
  // The setting -1 widens a narrower range to the automatic count (false: never).
  bool widenDefault = true;
};

// The rules of the semi-global block matcher and of the census matcher of the tile loops.
constexpr DisparityRule kSgbmDisparityRule{16, 0, 64, 0};
constexpr DisparityRule kCensusDisparityRule{32, 32, 64, 256};

// The range under `rule`. disparity: the template's setting: 1 or more searches that many
// disparities centred on 0; below 1 is automatic: from the measured offsets with the rule's
// margins, or, unmeasured, a sixth of the grey width centred on 0, at least the rule's automatic
// count (or count / (0.75 f) when reduced). Counts are rounded up to a multiple of 16 (16 when not
// positive); -1 also widens a range narrower than the automatic count to that count around its
// middle; finally the count is cut to the rule's largest. rasterFactor f: 2 to the raster level.
DisparityRange ChooseDisparityRange(const DisparityRule& rule, int disparity, int rasterFactor, int greyWidth,
                                    const MeasuredOffsets& offsets);

// Range of the semi-global block matcher (kSgbmDisparityRule).
DisparityRange SgbmDisparityRange(int disparity, int rasterFactor, int greyWidth,
                                  const MeasuredOffsets& offsets);

// Range of the census matcher (kCensusDisparityRule): 32 pixels of margin each side (hi - lo + 65
// values), and at most 256 disparities.
DisparityRange CensusDisparityRange(int disparity, int rasterFactor, int greyWidth,
                                    const MeasuredOffsets& offsets);
