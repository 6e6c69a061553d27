// The disparity search range of a rectified pair.
#include "engine/reconstruction/stages/DisparityRange.h"

#include <cmath>

#include "engine/reconstruction/stages/ImageOffsetMatching.h"

namespace {

constexpr int kMatcherStep = 16;
constexpr int kMinAutomaticCount = 64;
constexpr int kMaxCensusCount = 256;
// Pixels added to the measured offsets: the semi-global block matcher's below the low one only,
// the census matcher's on both sides.
constexpr int kSgbmMargin = 16;
constexpr int kCensusMargin = 32;
// Multi-window matching of the frame matchers' automatic range.
constexpr double kFrameOffsetThreshold = 0.7;
constexpr int kFrameOffsetWindow = 48;

int RoundUp16(int count) { return (count + kMatcherStep - 1) / kMatcherStep * kMatcherStep; }

// The unmeasured automatic range: a sixth of the width, centred on 0.
DisparityRange WidthRange(int rasterFactor, int greyWidth) {
  DisparityRange range;
  range.numDisparities = greyWidth / 6;
  if (rasterFactor == 1) {
    if (range.numDisparities < kMinAutomaticCount) range.numDisparities = kMinAutomaticCount;
  } else {
    const int reduced = static_cast<int>(kMinAutomaticCount / (0.75 * rasterFactor));
    if (reduced > range.numDisparities) range.numDisparities = reduced;
  }
  range.minDisparity = -(range.numDisparities / 2);
  return range;
}

// The first estimate: the setting's count centred on 0, else the measured offsets widened by
// `below` pixels under the low one and `above` pixels over the high one, else the width rule.
DisparityRange FirstEstimate(int disparity, int rasterFactor, int greyWidth, const MeasuredOffsets& offsets,
                             int below, int above) {
  DisparityRange range;
  if (disparity >= 1) {
    range.numDisparities = disparity;
    range.minDisparity = -(disparity / 2);
  } else if (offsets.measured) {
    range.minDisparity = offsets.low - below;
    range.numDisparities = RoundUp16(offsets.high + above - range.minDisparity + 1);
  } else {
    range = WidthRange(rasterFactor, greyWidth);
  }
  return range;
}

// The steps both matchers share once the first estimate is made.
DisparityRange Finish(DisparityRange range, int disparity) {
  if (range.numDisparities < 1) {
    range.numDisparities = kMatcherStep;
    range.minDisparity = -kMatcherStep / 2;
  }
  range.numDisparities = RoundUp16(range.numDisparities);
  // The default setting widens a narrow range to 64 around the same middle.
  if (disparity == -1 && range.numDisparities < kMinAutomaticCount) {
    range.minDisparity = range.minDisparity - kMinAutomaticCount / 2 +
                         static_cast<int>(std::lround(range.numDisparities * 0.5));
    range.numDisparities = kMinAutomaticCount;
  }
  return range;
}

}  // namespace

MeasuredOffsets MeasureFrameOffsets(IplImage* greyLeft, IplImage* greyRight) {
  MeasuredOffsets offsets;
  IplImage* const grey[2] = {greyLeft, greyRight};
  int median = 0;
  offsets.measured =
      ComputeOffset_MultiMatching(grey, offsets.low, offsets.high, median, kFrameOffsetThreshold,
                                  cvSize(kFrameOffsetWindow, kFrameOffsetWindow)) != 0;
  return offsets;
}

DisparityRange SgbmDisparityRange(int disparity, int rasterFactor, int greyWidth,
                                  const MeasuredOffsets& offsets) {
  return Finish(FirstEstimate(disparity, rasterFactor, greyWidth, offsets, kSgbmMargin, 0), disparity);
}

DisparityRange CensusDisparityRange(int disparity, int rasterFactor, int greyWidth,
                                    const MeasuredOffsets& offsets) {
  DisparityRange range = Finish(
      FirstEstimate(disparity, rasterFactor, greyWidth, offsets, kCensusMargin, kCensusMargin), disparity);
  if (range.numDisparities > kMaxCensusCount) range.numDisparities = kMaxCensusCount;
  return range;
}
