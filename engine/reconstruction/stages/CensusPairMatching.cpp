// Dense matching of a rectified pair with the census and semi-global matcher.
#include "engine/reconstruction/stages/CensusPairMatching.h"

#include <opencv2/core/core_c.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/stages/CMatcherAdmission.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/DisparityRange.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/stereo/matcher/FilterDisparitySpeckles.h"

namespace {

// Turns a rectified pair into a disparity map, a content mask and an 8-bit picture of the map.
// MatchPairCensus sets the order: grey images, search range, padding and shift, matcher, cleaning,
// scaling. The steps share one PairDisparity and read what earlier ones stored in it: the shift
// needs minDisparity, the offset pass also needs numDisparities, and the scaling needs the
// finished map with its NaN gaps. The trace is called between steps to log times and serve the
// user interface.
constexpr int kMinShiftedWidth = 10;
constexpr int kSpeckleSize = 256;
constexpr float kSpeckleDifference = 1.0f;
// The reporting thread pumps messages every this many rows of the offset pass.
constexpr int kPumpRows = 250;

DisparityRange ChooseRange(const PairDisparity& out, int disparitySetting, int factor,
                           const CTileTrace& trace) {
  MeasuredOffsets offsets;
  // A setting of 1 or more fixes the range by itself, so the costly measurement is skipped and the
  // offsets stay marked as unmeasured.
  if (disparitySetting < 1) {
    offsets = MeasureFrameOffsets(out.greyLeft, out.greyRight);
    trace.Refresh();
  }
  return CensusDisparityRange(disparitySetting, factor, out.greyLeft->width, offsets);
}

// A new one-channel image of the colour image's size and depth, made by SmartRGBToGray.
IplImage* ChannelGreyImage(const IplImage* colour, SmartRGBToGray_Channel channel) {
  IplImage* grey = cvCreateImage(cvSize(colour->width, colour->height), colour->depth, 1);
  SmartRGBToGray(colour, grey, channel);
  return grey;
}

}  // namespace

IplImage* CensusGreyImage(IplImage* colour) {
  IplImage* grey = cvCreateImage(cvSize(colour->width, colour->height), colour->depth, 1);
  // cvarrToMat shares the pixels of the IplImage, so writing to target fills grey. That holds
  // because size and type already match; otherwise OpenCV would give target a new buffer and leave
  // grey unfilled.
  const cv::Mat source = cv::cvarrToMat(colour);
  cv::Mat target = cv::cvarrToMat(grey);
  if (colour->nChannels == 1) {
    source.copyTo(target);
  } else if (colour->depth == IPL_DEPTH_8U || colour->depth == IPL_DEPTH_16U ||
             colour->depth == IPL_DEPTH_32F) {
    cv::cvtColor(source, target, cv::COLOR_BGR2GRAY);
  } else {
    // Depths that the colour conversion does not take: the same weights, rounded and saturated.
    cv::transform(source, target, cv::Matx13f(0.114f, 0.587f, 0.299f));
  }
  return grey;
}

bool PadAndShiftGreyPair(const PairDisparity& out, int depth, ImagePtr& paddedLeft, ImagePtr& shiftedRight) {
  // Integer division rounds the width up to a multiple of 4: 1001 becomes 1004, and 1000 stays
  // 1000.
  const int W = (out.greyLeft->width + 3) / 4 * 4;
  const int H = out.greyLeft->height;
  const int k = std::abs(out.minDisparity);
  // Columns of the right image that remain once |minDisparity| of them are shifted out. With a
  // shift of 40, a width of 50 leaves 10 and passes, while 49 leaves 9 and is refused before
  // either image is made.
  const int blockWidth = out.greyRight->width - k;
  if (blockWidth < kMinShiftedWidth) return false;
  paddedLeft.reset(cvCreateImage(cvSize(W, H), depth, 1));
  shiftedRight.reset(cvCreateImage(cvSize(W, H), depth, 1));
  cv::Mat left = cv::cvarrToMat(paddedLeft.get()), right = cv::cvarrToMat(shiftedRight.get());
  // cvCreateImage leaves the pixels undefined. Zero is what OffsetCensusDisparity takes as no
  // content, so the padding and the columns emptied by the shift drop out of the mask.
  left.setTo(0);
  right.setTo(0);
  cv::cvarrToMat(out.greyLeft).copyTo(left(cv::Rect(0, 0, out.greyLeft->width, H)));
  const int rows = std::min(H, out.greyRight->height);
  // A negative minDisparity skips the first k source columns; otherwise the block starts at target
  // column k. With -32, target column 0 holds right column 32, so the matcher's disparity 0 stands
  // for -32.
  const int from = out.minDisparity < 0 ? k : 0, to = out.minDisparity < 0 ? 0 : k;
  // The target has the left image's padded width, so a wider right image is clipped. A shift of W
  // or more leaves nothing to copy, and the shifted image stays zero.
  const int width = std::min(blockWidth, W - to);
  if (width > 0)
    cv::cvarrToMat(out.greyRight)(cv::Rect(from, 0, width, rows)).copyTo(right(cv::Rect(to, 0, width, rows)));
  return true;
}

void CleanCensusDisparity(const IplImage* paddedLeft, const IplImage* shiftedRight, PairDisparity& out,
                          const CTileTrace& trace) {
  // Speckles are filtered before the offset pass sets columns outside the valid band to NaN, so
  // the filter still sees those columns. Adding minDisparity later shifts all values alike and
  // leaves their differences as they were.
  stereo_matching::FilterDisparitySpeckles(out.disparity, kSpeckleSize, kSpeckleDifference);
  OffsetCensusDisparity(out.disparity, paddedLeft, shiftedRight, out, trace);
}

void FinishCensusPair(RectifiedPair& pair, PairDisparity& out, CTileTrace& trace) {
  trace.Refresh();
  trace.Step("SGM Done");
  // The rectified images are freed before the scaled image is allocated, which keeps peak memory
  // down. cvReleaseImage also nulls the pointers, so a second MatchPairCensus on this pair returns
  // false.
  cvReleaseImage(&pair.rectLeft);
  cvReleaseImage(&pair.rectRight);
  ScaleCensusDisparity(out, trace);
  trace.Step("Filter 1 Done");
}

void OffsetCensusDisparity(IplImage* disparity, const IplImage* paddedLeft, const IplImage* shiftedRight,
                           PairDisparity& out, const CTileTrace& trace) {
  const cv::Mat left = cv::cvarrToMat(paddedLeft), right = cv::cvarrToMat(shiftedRight);
  cv::Mat map = cv::cvarrToMat(disparity);
  // The pointer is overwritten without freeing an older mask, so out must hold none here;
  // MatchPairCensus calls Release at its start.
  out.contentMask = cvCreateImage(cvSize(map.cols, map.rows), IPL_DEPTH_8U, 1);
  cv::Mat mask = cv::cvarrToMat(out.contentMask);
  mask.setTo(0);
  // For minDisparity -32, 64 disparities and 1000 columns, the band runs from column 32 to column
  // 967, both included.
  const int first = out.minDisparity + out.numDisparities, last = map.cols - 1 + out.minDisparity;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int y = 0; y < map.rows; ++y) {
    if (y % kPumpRows == 0) trace.Pump();
    float* row = map.ptr<float>(y);
    const uchar* leftRow = left.ptr<uchar>(y);
    const uchar* rightRow = right.ptr<uchar>(y);
    uchar* maskRow = mask.ptr<uchar>(y);
    for (int x = 0; x < map.cols; ++x) {
      if (x >= first && x <= last && leftRow[x] != 0 && rightRow[x] != 0) {
        maskRow[x] = 255;
        // A NaN from the matcher stays NaN through the addition, so a pixel can be marked in the
        // mask and still have no disparity.
        row[x] = out.minDisparity + row[x];
      } else {
        row[x] = nan;
      }
    }
  }
}

void ScaleCensusDisparity(PairDisparity& out, const CTileTrace& trace) {
  const cv::Mat map = cv::cvarrToMat(out.disparity);
  double dmin = 0.0, dmax = 0.0;
  bool any = false;
  for (int y = 0; y < map.rows; ++y) {
    const float* row = map.ptr<float>(y);
    for (int x = 0; x < map.cols; ++x) {
      if (!std::isfinite(row[x])) continue;
      // The first finite value seeds both bounds. Starting from 0 instead would stretch a map of
      // 20 to 60 down to 0 and waste grey levels. A map without finite values keeps both bounds at
      // 0.
      dmin = any ? std::min(dmin, static_cast<double>(row[x])) : row[x];
      dmax = any ? std::max(dmax, static_cast<double>(row[x])) : row[x];
      any = true;
    }
  }
  out.dmin = dmin;
  // Disparities from -20 to 31 span 51, giving a scale of 5, so disparity 0 becomes grey 100.
  // Equal bounds would divide by zero; the scale 1 then maps the single value to 0.
  out.scale = dmax != dmin ? 255.0 / (dmax - dmin) : 1.0;
  out.scaled = cvCreateImage(cvSize(map.cols, map.rows), IPL_DEPTH_8U, 1);
  cv::Mat scaled = cv::cvarrToMat(out.scaled);
  scaled.setTo(0);
  trace.Pump();
  for (int y = 0; y < map.rows; ++y) {
    trace.Pump();
    const float* row = map.ptr<float>(y);
    uchar* scaledRow = scaled.ptr<uchar>(y);
    for (int x = 0; x < map.cols; ++x)
      if (std::isfinite(row[x]) && row[x] != kNoDataHeight)
        scaledRow[x] = static_cast<uchar>(static_cast<int>((row[x] - out.dmin) * out.scale));
  }
}

bool MatchPairCensus(RectifiedPair& pair, int disparitySetting, CMatcherAdmission& admission, int* cancel,
                     const SmartRGBToGray_Channel* channel, PairDisparity& out, CTileTrace& trace) {
  // Earlier results go before the inputs are checked, so a refused pair does not leave the
  // previous pair's images in out.
  out.Release();
  if (!pair.rectLeft || !pair.rectRight || pair.rectLeft->depth != IPL_DEPTH_8U) return false;
  out.greyLeft = channel ? ChannelGreyImage(pair.rectLeft, *channel) : CensusGreyImage(pair.rectLeft);
  out.greyRight = channel ? ChannelGreyImage(pair.rectRight, *channel) : CensusGreyImage(pair.rectRight);
  trace.Step("Images Converted to GrayScale");
  trace.Refresh();

  const DisparityRange range = ChooseRange(out, disparitySetting, pair.factor, trace);
  // The range must be stored before the padding, because PadAndShiftGreyPair and
  // OffsetCensusDisparity read it from out.
  out.minDisparity = range.minDisparity;
  out.numDisparities = range.numDisparities;
  trace.Step("Disparity Evaluated");
  trace.Refresh();

  ImagePtr paddedLeft, shiftedRight;
  if (!PadAndShiftGreyPair(out, IPL_DEPTH_8U, paddedLeft, shiftedRight)) return false;
  trace.Refresh();

  out.disparity = admission.Match(paddedLeft.get(), shiftedRight.get(), out.numDisparities, cancel);
  trace.Refresh();
  // On this return the rectified images still belong to pair, since only FinishCensusPair releases
  // them, and out keeps its grey images.
  if (!out.disparity) return false;
  CleanCensusDisparity(paddedLeft.get(), shiftedRight.get(), out, trace);
  // The cleaning was the last reader of the padded pair, so its memory is returned before scaling
  // allocates more.
  paddedLeft.reset();
  shiftedRight.reset();
  FinishCensusPair(pair, out, trace);
  return true;
}
