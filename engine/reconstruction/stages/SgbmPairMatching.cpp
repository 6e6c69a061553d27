// Dense matching of a rectified pair with OpenCV's semi-global block matcher.
#include "engine/reconstruction/stages/SgbmPairMatching.h"

#include <omp.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cstdlib>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/reconstruction/stages/DisparityRange.h"
#include "engine/reconstruction/stages/PairDisparity.h"
#include "engine/reconstruction/stages/RectifiedPair.h"
#include "engine/reconstruction/stages/RowTeam.h"

namespace {

// Turns a rectified pair into a disparity map, its 8-bit form and a content mask. MatchPairSgbm
// runs the steps in a fixed order: grey images, search range, matcher, conversion of the raw
// output. The steps share their state through PairDisparity, so each relies on fields that earlier
// ones filled. The colour images are released once matching succeeds, while the grey ones stay
// because the mask is read from them.
constexpr float kNoDisparity = kNoDataHeight;  // the rasteriser reads it as no data
// The drawing is refreshed every this many rows on the reporting thread.
constexpr int kRefreshRows = 50;

IplImage* GreyOf(IplImage* colour, SmartRGBToGray_Channel& channel) {
  IplImage* grey = cvCreateImage(cvSize(colour->width, colour->height), colour->depth, 1);
  SmartRGBToGray(colour, grey, channel);
  return grey;
}

DisparityRange ChooseRange(PairDisparity& out, const SgbmMatchSettings& settings, int factor) {
  MeasuredOffsets offsets;
  // The offsets are measured only for the automatic range; a fixed setting passes them on as
  // default-constructed.
  if (settings.disparity < 1) offsets = MeasureFrameOffsets(out.greyLeft, out.greyRight);
  return ChooseDisparityRange(settings.rule, settings.disparity, factor, out.greyLeft->width, offsets);
}

// The matcher's output in sixteenths of a pixel, from minDisparity - 1 (no match) upwards.
cv::Mat Match(const PairDisparity& out, const SgbmMatchSettings& settings) {
  const int64_t start = cv::getTickCount();
  const int w = settings.windowSize;
  // The two smoothness penalties grow with the block area: a window of 11 gives 3872 and 15488.
  // StereoSGBM needs the second to be larger than the first.
  cv::Ptr<cv::StereoSGBM> matcher = cv::StereoSGBM::create(
      out.minDisparity, out.numDisparities, w, 32 * w * w, 128 * w * w, settings.disp12MaxDiff, 63,
      settings.uniquenessRatio, settings.speckleWindowSize, settings.speckleRange, cv::StereoSGBM::MODE_SGBM);
  cv::Mat raw;
  matcher->compute(cv::cvarrToMat(out.greyLeft), cv::cvarrToMat(out.greyRight), raw);
  // Added rather than assigned, so one counter can total several pairs. If OpenCV throws, this
  // pair adds nothing.
  if (settings.matchSeconds)
    *settings.matchSeconds += static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
  return raw;
}

// Disparity, scaled disparity and content mask from the matcher's output ("Filter 1"), row by row
// on `rowThreads` threads (each row written by one thread).
void ConvertDisparityRows(const cv::Mat& raw, PairDisparity& out, int rowThreads, const CTileTrace& trace) {
  double rawMin = 0.0, rawMax = 0.0;
  cv::minMaxLoc(raw, &rawMin, &rawMax);
  // Unmatched pixels take part in this minimum. With minDisparity -16 they hold -272, so dmin
  // becomes -17, one below the search range.
  out.dmin = rawMin / 16.0;
  const double dmax = rawMax / 16.0;
  // Continuing with dmin -17 and a dmax of 30, the scale is 255 / 47, and a disparity of 6.5 is
  // stored as 127 after truncation. Equal limits would divide by zero, hence the fixed scale.
  out.scale = dmax != out.dmin ? 255.0 / (dmax - out.dmin) : 1.0;

  const CvSize size = cvSize(raw.cols, raw.rows);
  out.disparity = cvCreateImage(size, IPL_DEPTH_32F, 1);
  out.scaled = cvCreateImage(size, IPL_DEPTH_8U, 1);
  out.contentMask = cvCreateImage(size, IPL_DEPTH_8U, 1);
  cv::Mat disparity = cv::cvarrToMat(out.disparity), scaled = cv::cvarrToMat(out.scaled),
          mask = cv::cvarrToMat(out.contentMask);
  // All three images are preset because the loop writes only the pixels that pass its tests.
  disparity.setTo(kNoDisparity);
  scaled.setTo(0);
  mask.setTo(0);
  const cv::Mat greyLeft = cv::cvarrToMat(out.greyLeft), greyRight = cv::cvarrToMat(out.greyRight);
  // For minDisparity -16 and a width of 640, the mask can be set only in columns 17 to 623.
  const int border = std::abs(out.minDisparity);
  const float minDisparity = static_cast<float>(out.minDisparity);
  const double dmin = out.dmin, scale = out.scale;
  trace.Refresh();
#pragma omp parallel for schedule(static) num_threads(rowThreads) if (rowThreads > 1)
  for (int y = 0; y < raw.rows; ++y) {
    // Rows handled by other threads never refresh, so with a larger team the refreshes come only
    // from the leader's share of the rows.
    if (y % kRefreshRows == 0 && IsTeamLeader()) trace.Refresh();
    const short* rawRow = raw.ptr<short>(y);
    float* disparityRow = disparity.ptr<float>(y);
    uchar* scaledRow = scaled.ptr<uchar>(y);
    uchar* maskRow = mask.ptr<uchar>(y);
    const uchar* leftRow = greyLeft.ptr<uchar>(y);
    const uchar* rightRow = greyRight.ptr<uchar>(y);
    for (int x = 0; x < raw.cols; ++x) {
      const float d = rawRow[x] / 16.0f;
      // An unmatched pixel decodes to minDisparity - 1, fails this test and keeps the preset
      // values.
      if (d >= minDisparity) {
        disparityRow[x] = d;
        scaledRow[x] = static_cast<uchar>(static_cast<int>((d - dmin) * scale));
      }
      // The mask does not depend on a match: a pixel with content but no disparity is still
      // marked, which keeps the two conditions distinguishable.
      if (x > border && x < raw.cols - border && leftRow[x] != 0 && rightRow[x] != 0) maskRow[x] = 255;
    }
  }
}

}  // namespace

bool MatchPairSgbm(RectifiedPair& pair, SgbmMatchSettings settings, PairDisparity& out, CTileTrace& trace) {
  // Emptied first, so a refused pair cannot leave results of an earlier one in `out`.
  out.Release();
  // The windows are read as 8-bit images, so their grey forms are 8-bit too.
  if (!pair.rectLeft || !pair.rectRight || pair.rectLeft->depth != IPL_DEPTH_8U) return false;
  out.greyLeft = GreyOf(pair.rectLeft, settings.channel);
  out.greyRight = GreyOf(pair.rectRight, settings.channel);
  trace.Step("Images Converted to GrayScale");

  const DisparityRange range = ChooseRange(out, settings, pair.factor);
  // Stored before matching because Match and ConvertDisparityRows both read the range from `out`.
  out.minDisparity = range.minDisparity;
  out.numDisparities = range.numDisparities;
  trace.Step("Disparity Evaluated");
  // At a width of 1000, a range of 500 passes and 512 is refused. From here on, a false return
  // leaves the grey images and the range in `out`.
  if (settings.refuseWideRange && out.numDisparities > out.greyLeft->width / 2) return false;

  cv::Mat raw;
  try {
    raw = Match(out, settings);
  } catch (const cv::Exception&) {
    return false;  // a block size or range OpenCV refuses
  }
  trace.Step("SGBM Done");
  // Freed before the three result images are allocated, which lowers the peak memory. The pointers
  // become null, so the pair's own Release stays harmless.
  cvReleaseImage(&pair.rectLeft);
  cvReleaseImage(&pair.rectRight);
  // A thread count of zero or below becomes 1, since OpenMP requires a positive team size.
  ConvertDisparityRows(raw, out, std::max(1, settings.rowThreads), trace);
  trace.Step("Filter 1 Done");
  return true;
}
