// Dense matching of a rectified pair of rational polynomial images with the census and
// semi-global matcher, and the images its cleaning works on.
//
// The rectified images keep the images' sample depth. They are converted to grey at that depth,
// padded and shifted as the census pipeline does, stretched to 8 bits (ConvertImageBlock) and
// matched at about half the padded width; the disparities are brought back to full size once.
#pragma once

#include "engine/reconstruction/stages/DisparityRange.h"

struct PairDisparity;
struct RectifiedPair;
struct RpcRefinement;
class CTileTrace;

// The size at which a padded pair is matched: about half its width.
struct RpcMatchSize {
  int width = 0;        // half the padded width, raised to a multiple of 4
  int height = 0;       // the height divided by `factor`, rounded half to even
  int disparities = 0;  // the disparity count divided by `factor`, rounded, up to a multiple of 16
  double factor = 1.0;  // padded width / width
};

// The matching size of a padded pair of `paddedWidth` (a multiple of 4) x `height` pixels
// searched over `disparities` disparities.
RpcMatchSize RpcMatchReduction(int paddedWidth, int height, int disparities);

// The search range of the pair: the template's setting when it is 1 or more; otherwise the
// offsets that the refinement measured, or else those of multi-window matching of the grey pair
// (36 x 36 windows at the thresholds 0.7, 0.6 and 0.5, then with 8 rows of vertical margin at 0.5,
// the first that succeeds), with 32 pixels of margin each side (CensusDisparityRange); with no
// measurement at all, the width rule.
DisparityRange RpcPairRange(int disparitySetting, int rasterFactor, const RpcRefinement& refinement,
                            PairDisparity& grey, const CTileTrace& trace);

// Converts the rectified images (any depth, 3 channels) to grey at their depth, chooses the range
// (RpcPairRange), pads the left image to a width W that is a multiple of 4 and shifts the right
// one by minDisparity columns, stretches both to 8 bits, matches at RpcMatchReduction's size,
// brings the disparities back to W x H, removes speckles (256 pixels, 1.0 pixel) and fills `out`
// as the census pipeline does (OffsetCensusDisparity with the 8-bit pair, ScaleCensusDisparity):
// disparities NaN where none, the content mask, the scaled disparity. The grey images keep the
// rectified depth. Releases the rectified images. Returns false (the pair is skipped) when the
// right grey image is less than 10 pixels wider than |minDisparity|, or the matcher returned
// nothing (the abort flag was set, or the pair is unusable). Writes the timing lines "Images
// Converted to GrayScale", "Disparity Evaluated", "SGM Done" and "Filter 1 Done".
bool MatchRpcPair(RectifiedPair& pair, const RpcRefinement& refinement, int disparitySetting, int* cancel,
                  PairDisparity& out, CTileTrace& trace);
