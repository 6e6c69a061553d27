// Dense matching of a rectified pair with the census and semi-global matcher (the tile pipeline of
// algorithm 8), and the images its cleaning works on.
#pragma once

#include <opencv2/core/types_c.h>

#include "platform/photogrammetry/ImagePtr.h"
#include "platform/photogrammetry/SmartRGBToGray.h"

struct PairDisparity;
struct RectifiedPair;
class CMatcherAdmission;
class CTileTrace;

// Converts the rectified images to grey (with `channel`, SmartRGBToGray with that channel setting;
// without, OpenCV's colour-to-grey conversion, CensusGreyImage), chooses the search
// range (CensusDisparityRange, measuring the offsets with 48 x 48 windows at 0.7 when automatic),
// pads the left image to a width W that is a multiple of 4 and shifts the right one by minDisparity
// columns so that the matcher searches 0 .. numDisparities - 1, matches under `admission` (reduced
// when memory asks for it), removes speckles (256 pixels, 1.0 pixel) and fills `out`:
//   - disparity (W x H, 32-bit float): minDisparity + the matcher's disparity where the column lies
//     in minDisparity + numDisparities .. W - 1 + minDisparity and both padded images have content,
//     NaN elsewhere;
//   - contentMask (W x H): 255 exactly there, whether or not a disparity was found;
//   - scaled (W x H, 8-bit): (disparity - dmin) x scale over the finite disparities, 0 elsewhere.
// Releases the rectified images. Returns false (the pair is skipped) when the right grey image is
// less than 10 pixels wider than |minDisparity|, or the matcher returned nothing (unsupported
// images, no memory plan, or the abort flag was set). Writes the timing lines "Images Converted to
// GrayScale", "Disparity Evaluated", "SGM Done" and "Filter 1 Done".
bool MatchPairCensus(RectifiedPair& pair, int disparitySetting, CMatcherAdmission& admission, int* cancel,
                     const SmartRGBToGray_Channel* channel, PairDisparity& out, CTileTrace& trace);

// The steps around the matcher, shared with the pipeline for rational polynomial images.
//
// A new one-channel image of the colour image's depth: a copy of a one-channel image, otherwise
// OpenCV's colour-to-grey weights of blue, green and red (rounded and saturated).
IplImage* CensusGreyImage(IplImage* colour);
// The matcher's pair: the left grey image at the top-left of a zeroed W x H image of `depth` (W the
// left width raised to a multiple of 4, H its height), and the right one moved by out.minDisparity
// columns: shifted(x, y) = right(x - minDisparity, y) where the right image has it. False (nothing
// made) when the right grey image is less than 10 pixels wider than |minDisparity|.
bool PadAndShiftGreyPair(const PairDisparity& out, int depth, ImagePtr& paddedLeft, ImagePtr& shiftedRight);
// Speckles removed from out.disparity (256 pixels, 1.0 pixel), then OffsetCensusDisparity.
void CleanCensusDisparity(const IplImage* paddedLeft, const IplImage* shiftedRight, PairDisparity& out,
                          const CTileTrace& trace);
// Once the disparity is clean: the timing line "SGM Done", the rectified images released,
// ScaleCensusDisparity and the timing line "Filter 1 Done".
void FinishCensusPair(RectifiedPair& pair, PairDisparity& out, CTileTrace& trace);
// The
// matcher's disparity of a padded left and shifted right image (W x H, 8-bit, 0 = no content; NaN
// where none) is brought back to the unshifted pair (minDisparity added) and kept only in the
// valid column band out.minDisparity + out.numDisparities .. W - 1 + out.minDisparity where both
// images have content, NaN elsewhere; out.contentMask (made here) marks exactly those pixels.
void OffsetCensusDisparity(IplImage* disparity, const IplImage* paddedLeft, const IplImage* shiftedRight,
                           PairDisparity& out, const CTileTrace& trace);
// out.scaled (made here, the size of out.disparity): (disparity - dmin) x scale over the finite
// disparities, truncated, 0 elsewhere; sets out.dmin and out.scale (255 / range, 1 for one value).
void ScaleCensusDisparity(PairDisparity& out, const CTileTrace& trace);
