// Dense matching of a rectified pair with OpenCV's semi-global block matcher (the tile pipeline of
// algorithm 5), and the images its cleaning works on.
#pragma once

#include "engine/reconstruction/stages/DisparityRange.h"
#include "platform/photogrammetry/SmartRGBToGray.h"

struct PairDisparity;
struct RectifiedPair;
class CTileTrace;

struct SgbmMatchSettings {
  int windowSize = 11;  // matching block size, pixels (odd)
  int disparity = -1;   // the template's disparity setting; below 1 selects the automatic range
  SmartRGBToGray_Channel channel = SMART_GRAY_LUMINANCE;  // grey conversion of the rectified images
  DisparityRule rule = kSgbmDisparityRule;                // search range from setting and offsets
  int speckleWindowSize = 512;                            // StereoSGBM's speckle filter
  int speckleRange = 1;
  int disp12MaxDiff = -1;   // StereoSGBM's left-right check (below 0: off)
  int uniquenessRatio = 5;  // StereoSGBM's uniqueness margin, percent
  // Skip the pair (MatchPairSgbm returns false) when the search range is wider than half the
  // rectified width (the serial cloud pipeline).
  bool refuseWideRange = false;
  // Threads of the row loop that converts the matcher's output (1: the calling thread alone). The
  // team's first thread is the calling thread; only it refreshes the drawing.
  int rowThreads = 1;
  double* matchSeconds = nullptr;  // when set, the seconds of StereoSGBM's set-up and run are added
};

// Converts the rectified images to grey, chooses the search range (ChooseDisparityRange with the
// settings' rule, measuring the offsets with 48 x 48 windows at 0.7 when automatic), matches with
// StereoSGBM (P1 = 32 w^2, P2 = 128 w^2, uniqueness 5, the settings' speckle filter, pre-filter cap
// 63, no left-right check) and fills `out`: the disparity in pixels (-9999 below the search range),
// its 8-bit scaled form over the matcher's whole output range (scale 1 for a constant map) and the
// mask of pixels where both grey images have content away from the side borders (|minDisparity|
// columns). Releases the rectified images. Returns false only when OpenCV refuses the pair (the
// pair is then skipped). Writes the timing lines "Images Converted to GrayScale", "Disparity
// Evaluated", "SGBM Done" and "Filter 1 Done".
bool MatchPairSgbm(RectifiedPair& pair, SgbmMatchSettings settings, PairDisparity& out, CTileTrace& trace);
