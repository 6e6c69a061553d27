// Dense matching of a rectified pair of rational polynomial images.
#include "engine/reconstruction/pipelines/RpcPairMatching.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>

#include "engine/reconstruction/pipelines/CRpcPairRectifier.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/CensusPairMatching.h"
#include "engine/reconstruction/stages/ImageOffsetMatching.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/PixelConversion.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/reconstruction/stages/ReducedDisparity.h"
#include "engine/stereo/matcher/CStereoMatch.h"

namespace {

// Window side, in pixels, for the offset search of RpcPairRange. The thresholds below are tried in
// descending order, and the margin search with its own threshold runs only when all three fail.
constexpr int kOffsetWindow = 36;
constexpr int kOffsetVerticalMargin = 8;
const double kOffsetThresholds[3] = {0.7, 0.6, 0.5};
constexpr double kMarginThreshold = 0.5;
constexpr int kMatcherStep = 16;

// Relies on integer division truncating, so it suits values of zero and above: 72 with step 16
// gives 87 / 16 = 5, hence 80, while 64 stays 64.
int RoundUpTo(int value, int step) { return (value + step - 1) / step * step; }

// Matches the 8-bit pair at about half its width and returns the disparity at full size (W x H),
// or null.
IplImage* MatchReduced(IplImage* const eight[2], int disparities, int* cancel) {
  const int W = eight[0]->width, H = eight[0]->height;
  const RpcMatchSize size = RpcMatchReduction(W, H, disparities);
  const stereo_matching::CStereoMatch matcher;
  float consistency = 0.0f;
  // An exact comparison is sound here because equal integers divide to exactly 1.0. With widths
  // that are multiples of 4 this happens only at W = 4, which cannot be halved and still fill a
  // multiple of 4.
  if (size.factor == 1.0) return matcher.match(eight, disparities, false, consistency, cancel);

  // The owners free the reduced images on every return; `reduced` only borrows them for the
  // matcher.
  const ImagePtr left = ResizedImage(eight[0], cvSize(size.width, size.height));
  const ImagePtr right = ResizedImage(eight[1], cvSize(size.width, size.height));
  IplImage* const reduced[2] = {left.get(), right.get()};
  const ImagePtr disparity(matcher.match(reduced, size.disparities, false, consistency, cancel));
  if (!disparity) return nullptr;
  return DisparityAtFullSize(disparity.get(), size.factor, cvSize(W, H)).release();
}

}  // namespace

RpcMatchSize RpcMatchReduction(int paddedWidth, int height, int disparities) {
  RpcMatchSize size;
  // The floor of 1 keeps the width at 4 or more, so the division below never meets zero. A padded
  // width of 1004 gives 502, raised to 504, and a factor of about 1.992 instead of 2.
  size.width = RoundUpTo(std::max(1, paddedWidth / 2), 4);
  size.factor = static_cast<double>(paddedWidth) / size.width;
  if (size.factor == 1.0) {
    size.height = height;
    size.disparities = disparities;
    return size;
  }
  size.height = static_cast<int>(std::nearbyint(height / size.factor));  // halves to even
  // Rounding up after scaling keeps the count a multiple of the step: 144 disparities at factor 2
  // become 72, then 80.
  size.disparities = RoundUpTo(static_cast<int>(std::nearbyint(disparities / size.factor)), kMatcherStep);
  return size;
}

DisparityRange RpcPairRange(int disparitySetting, int rasterFactor, const RpcRefinement& refinement,
                            PairDisparity& grey, const CTileTrace& trace) {
  MeasuredOffsets offsets;
  if (disparitySetting < 1 && refinement.Measured()) {
    offsets.measured = true;
    // The casts drop the fraction towards zero, so -12.7 becomes -12.
    offsets.low = static_cast<int>(refinement.lowDisparity);
    offsets.high = static_cast<int>(refinement.highDisparity);
  } else if (disparitySetting < 1) {
    IplImage* const pair[2] = {grey.greyLeft, grey.greyRight};
    const CvSize window = cvSize(kOffsetWindow, kOffsetWindow);
    int median = 0;
    for (double threshold : kOffsetThresholds) {
      offsets.measured =
          ComputeOffset_MultiMatching(pair, offsets.low, offsets.high, median, threshold, window) != 0;
      // Stopping at the first success keeps a lower threshold from replacing offsets already found
      // at a higher one.
      if (offsets.measured) break;
    }
    if (!offsets.measured)
      offsets.measured = ComputeOffset_MultiMatching(pair, offsets.low, offsets.high, median,
                                                     kOffsetVerticalMargin, kMarginThreshold, window) != 0;
    trace.Refresh();
  }
  // A setting of 1 or more arrives here with `offsets` untouched. The width comes from the left
  // grey image, so both grey images must be made before this call.
  return CensusDisparityRange(disparitySetting, rasterFactor, grey.greyLeft->width, offsets);
}

bool MatchRpcPair(RectifiedPair& pair, const RpcRefinement& refinement, int disparitySetting, int* cancel,
                  PairDisparity& out, CTileTrace& trace) {
  // Cleared before the checks, so an early failure leaves nothing of a previous pair in `out`.
  out.Release();
  if (!pair.rectLeft || !pair.rectRight || pair.rectLeft->depth != pair.rectRight->depth) return false;
  out.greyLeft = CensusGreyImage(pair.rectLeft);
  out.greyRight = CensusGreyImage(pair.rectRight);
  trace.Step("Images Converted to GrayScale");
  trace.Refresh();

  const DisparityRange range = RpcPairRange(disparitySetting, pair.factor, refinement, out, trace);
  // The range must be stored before PadAndShiftGreyPair, which takes it from `out`.
  out.minDisparity = range.minDisparity;
  out.numDisparities = range.numDisparities;
  trace.Step("Disparity Evaluated");
  trace.Refresh();

  ImagePtr paddedLeft, shiftedRight;
  if (!PadAndShiftGreyPair(out, out.greyLeft->depth, paddedLeft, shiftedRight)) return false;
  IplImage* const padded[2] = {paddedLeft.get(), shiftedRight.get()};
  IplImage* eight[2] = {nullptr, nullptr};
  if (!ConvertImageBlock(padded, eight)) return false;
  // Owners of the 8-bit pair when the conversion made new images.
  ImagePtr eightLeft(eight[0] != padded[0] ? eight[0] : nullptr);
  ImagePtr eightRight(eight[1] != padded[1] ? eight[1] : nullptr);
  trace.Refresh();

  // The matcher may search a reduced count, but `out.numDisparities` keeps the full-size one, in
  // line with the disparity returned at full size.
  out.disparity = MatchReduced(eight, out.numDisparities, cancel);
  trace.Refresh();
  if (!out.disparity) return false;
  // Cleaning still reads the 8-bit pair, so its owners have to live past this call. It precedes
  // FinishCensusPair, which completes `out` from the cleaned disparity.
  CleanCensusDisparity(eight[0], eight[1], out, trace);
  FinishCensusPair(pair, out, trace);
  return true;
}
