// Robust estimate of the planar homography of an image pair that is consistent with the pair's
// fundamental matrix.
//
// Frames: pixel columns and rows of the first and the second image of a pair. F relates a match
// by (x2, y2, 1) F (x1, y1, 1)^T = 0; the homographies H map the first image onto the second,
// (x2, y2, 1)^T ~ H (x1, y1, 1)^T. Matrices are 3 x 3 CDoubleMatrix. All functions are reentrant:
// they keep no state between calls and draw their samples from a generator of their own, so the
// same input gives the same result on any thread.
#pragma once

#include <array>
#include <vector>

#include "engine/stereo/geometry/CDoubleMatrix.h"
#include "engine/stereo/geometry/PointMatch.h"

using EpipoleVector = std::array<double, 3>;

// The epipoles of F as unit homogeneous vectors with LAPACK's signs: e1 (F e1 = 0, in the first
// image) from the eigenvector of F^T F for its smallest eigenvalue, e2 (F^T e2 = 0, in the second
// image) from that of F F^T. Returns false when F is not 3 x 3.
bool ComputeEpipoles(const CDoubleMatrix& F, EpipoleVector& e1, EpipoleVector& e2);

// Fits H = [e]x F + e (0.3, 0.3, 0.3) - e v^T to a sample of matches, e being the second image's
// epipole scaled by 1 / sqrt of its component sum: every such H sends a first-image point onto
// its epipolar line in the second image, and v (least squares) places it along that line as close
// as possible to the matched point. Returns false, H unchanged, when the epipole's component sum
// is negative, the sample is empty or the least-squares solve fails.
bool FitCompatibleHomography(CDoubleMatrix& H, const std::vector<PointMatch>& sample, const CDoubleMatrix& F);

// The homography of the whole match set: 400 samples of 20 matches drawn with replacement, each
// fitted with FitCompatibleHomography and scored by its truncated sum of squared transfer errors
// (threshold 3.84 sigma^2, sigma from the median squared error); the best score wins, the first of
// equal ones. When no sample gives a usable model (no fit succeeded, or every score is NaN, as with
// exactly 20 matches of zero median error) H is the least-squares homography of all matches.
// Returns false, H unchanged, with fewer than 10 matches or when even the least-squares fit fails.
bool EstimateHomographyRansac(const std::vector<PointMatch>& matches, CDoubleMatrix& H,
                              const CDoubleMatrix& F);
