// Filling of the holes (NaN) of a float image from a pyramid of ever finer grids.
#pragma once

#include <opencv2/core/types_c.h>

#include <opencv2/core.hpp>

namespace stereo_matching {

// The working state of one fill_holes_multiscale call; the caller makes it (on its stack) and
// the call fills it. Afterwards only `tolerance` keeps its value: the images are released or
// handed to the caller.
struct HoleFillState {
  double tolerance = 0.0;  // largest change per sweep at which a level counts as settled
  cv::Mat source;          // one channel of 32-bit floats, NaN = hole; never modified
  cv::Mat mask;            // 8-bit, one channel, or empty: where it is 0 a hole stays a hole
  cv::Mat result;          // the image being built
  cv::Mat marks;           // 8-bit: 1 = grid node fixed for the current level, 0 = node to relax
  cv::Mat scratch;         // 32-bit float
};

// Returns a new image (32-bit float, one channel, the source's size; the caller releases it)
// in which the holes of `source` are filled where `mask` (8-bit, one channel, the source's size,
// or null for everywhere) is not 0. The fill runs over grids of step s0, s0 / 2, ..., 1, s0 the
// largest power of two below the longer side (at least 2): each level fixes the grid nodes that
// have source values (or the mean of the source values in their s x s block), starts the others
// from the coarser level, and sweeps weighted neighbour means (axis neighbours 1, diagonal
// ones 1/sqrt(2)) until no node moves by more than `tolerance` (or after 10000 sweeps, a bound
// that only a tolerance of 0 or less can reach). Pixels with source values come back unchanged.
// Null for a null, multi-channel or non-float source, or a mask of another size or format.
// Single-threaded.
IplImage* fill_holes_multiscale(HoleFillState& state, const IplImage* source, const IplImage* mask,
                                double tolerance);

// The stages of one level of grid step `step`, on the state of a call in progress.
void prepare_level(HoleFillState& state, int step);
// One sweep over the nodes to relax; returns the largest absolute change (NaN changes not
// counted).
double relax_level(HoleFillState& state, int step);
// The weighted mean of the node's eight neighbours at `step` that lie inside and are numbers in
// the result, or the node's own result value when none is.
double weighted_neighbour_mean(const HoleFillState& state, int x, int y, int step);

// s0 of an image of the given size.
int hole_fill_start_step(int width, int height);

}  // namespace stereo_matching
