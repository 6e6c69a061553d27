// The disparity search range of a rectified pair.
#include "engine/reconstruction/stages/DisparityRange.h"

#include <cmath>

#include "engine/reconstruction/stages/ImageOffsetMatching.h"

namespace {

// Chooses which disparities a matcher searches, as a smallest value and a count. FirstEstimate
// takes the setting, the measured offsets, the image width or a fixed count, in that order of
// preference. ChooseDisparityRange then replaces an empty range, rounds, widens and caps, and each
// step relies on the one before. Callers run MeasureFrameOffsets beforehand and pass its result
// in; the two matcher functions differ only in their rule.
constexpr int kMatcherStep = 16;
// Multi-window matching of the frame matchers' automatic range.
constexpr double kFrameOffsetThreshold = 0.7;
constexpr int kFrameOffsetWindow = 48;

// Rounds up to the next multiple: 65 gives 80, while 64 stays 64.
int RoundUp16(int count) { return (count + kMatcherStep - 1) / kMatcherStep * kMatcherStep; }

// The unmeasured automatic range: a sixth of the width, centred on 0.
DisparityRange WidthRange(int automaticCount, int rasterFactor, int greyWidth) {
  DisparityRange range;
  range.numDisparities = greyWidth / 6;
  if (rasterFactor == 1) {
    if (range.numDisparities < automaticCount) range.numDisparities = automaticCount;
  } else {
    // The minimum shrinks with the raster factor: 64 at factor 4 gives 64 / 3, cut to 21. A grey
    // width of 90 offers only 15, so 21 wins.
    const int reduced = static_cast<int>(automaticCount / (0.75 * rasterFactor));
    if (reduced > range.numDisparities) range.numDisparities = reduced;
  }
  // Centred on the count before rounding, so the later rounding extends the upper end only: 100
  // starts at -50 and, rounded to 112, ends at 61.
  range.minDisparity = -(range.numDisparities / 2);
  return range;
}

// The first estimate: the setting's count centred on 0, else the measured offsets widened by the
// rule's margins, else the width rule.
DisparityRange FirstEstimate(const DisparityRule& rule, int disparity, int rasterFactor, int greyWidth,
                             const MeasuredOffsets& offsets) {
  DisparityRange range;
  if (disparity >= 1) {
    range.numDisparities = disparity;
    range.minDisparity = -(disparity / 2);
  } else if (offsets.measured) {
    // With margins of 32, offsets -5 to 20 start the search at -37 and need 20 + 32 + 37 + 1 = 90
    // values, rounded up to 96.
    range.minDisparity = offsets.low - rule.belowMargin;
    range.numDisparities = RoundUp16(offsets.high + rule.aboveMargin - range.minDisparity + 1);
  } else if (rule.widthFallback) {
    range = WidthRange(rule.automaticCount, rasterFactor, greyWidth);
  } else {
    range.numDisparities = rule.automaticCount;
    range.minDisparity = -(rule.automaticCount / 2);
  }
  return range;
}

}  // namespace

MeasuredOffsets MeasureFrameOffsets(IplImage* greyLeft, IplImage* greyRight) {
  MeasuredOffsets offsets;
  IplImage* const grey[2] = {greyLeft, greyRight};
  int median = 0;
  // The call fills low and high by reference; after a result of 0, measured is false and
  // FirstEstimate ignores them. The median is not passed on.
  offsets.measured =
      ComputeOffset_MultiMatching(grey, offsets.low, offsets.high, median, kFrameOffsetThreshold,
                                  cvSize(kFrameOffsetWindow, kFrameOffsetWindow)) != 0;
  return offsets;
}

DisparityRange ChooseDisparityRange(const DisparityRule& rule, int disparity, int rasterFactor, int greyWidth,
                                    const MeasuredOffsets& offsets) {
  DisparityRange range = FirstEstimate(rule, disparity, rasterFactor, greyWidth, offsets);
  // An estimate without any disparity, such as a high offset far below the low one, becomes the
  // smallest block, -8 to 7.
  if (range.numDisparities < 1) {
    range.numDisparities = kMatcherStep;
    range.minDisparity = -kMatcherStep / 2;
  }
  range.numDisparities = RoundUp16(range.numDisparities);
  // The default setting widens a narrow range to the automatic count around the same middle.
  if (rule.widenDefault && disparity == -1 && range.numDisparities < rule.automaticCount) {
    // Moves the start down by half the added width. A range of 32 from 10 becomes 64 from 10 - 32
    // + 16 = -6, and its middle stays at 26.
    range.minDisparity = range.minDisparity - rule.automaticCount / 2 +
                         static_cast<int>(std::lround(range.numDisparities * 0.5));
    range.numDisparities = rule.automaticCount;
  }
  // The cap keeps minDisparity and removes values at the upper end: a setting of 320 starts at
  // -160 and, cut to 256, ends at 95.
  if (rule.maxCount > 0 && range.numDisparities > rule.maxCount) range.numDisparities = rule.maxCount;
  return range;
}

DisparityRange SgbmDisparityRange(int disparity, int rasterFactor, int greyWidth,
                                  const MeasuredOffsets& offsets) {
  return ChooseDisparityRange(kSgbmDisparityRule, disparity, rasterFactor, greyWidth, offsets);
}

DisparityRange CensusDisparityRange(int disparity, int rasterFactor, int greyWidth,
                                    const MeasuredOffsets& offsets) {
  return ChooseDisparityRange(kCensusDisparityRule, disparity, rasterFactor, greyWidth, offsets);
}
