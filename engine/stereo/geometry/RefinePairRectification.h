// Rectification of a rational-polynomial image pair from its own content.
//
// The tile pipelines for images with rational polynomial coefficients first warp the two image
// windows with homographies H1 and H2 of their own; this function then finds correspondences by
// normalised cross-correlation, estimates a fundamental matrix, rectifies with OpenCV's
// uncalibrated rectification and measures the horizontal disparity range of the pair.
//
// Thread safety: reentrant; everything it touches is local or belongs to the caller, so tile
// threads call it without a lock. It empties the calling thread's message queue at intervals.
#pragma once

#include <opencv2/core/types_c.h>

#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "platform/maths/Point2.h"

// The value of a disparity bound that was not measured.
constexpr double kDisparityNotMeasured = -1234567890.0;

// (point in the first window, point in the second window), in the windows' pixels before the
// caller's warps H1 and H2.
using RpcCorrespondence = std::pair<Wml::Point2<double>, Wml::Point2<double>>;

// images: {first, second}, the windows already warped with H1 and H2 by the caller, of one size,
//   8-bit, 16-bit or float, with 3 channels (BGR; 1 and 4 channels are accepted too). On success
//   they are overwritten in place, same size and type, with their rectified versions (pixels from
//   outside set to 0); after a failure they are unchanged.
// scale: resampling of the correlation images (1.0: none); all results are in unscaled pixels.
// H1, H2: 3 x 3 homographies (float or double) from window pixels to the warped windows.
// Outputs (each slot's previous matrix is released first and the slot set to null; on success the
//   caller owns and releases what is set with cvReleaseMat), exactly one set on success:
//   - affine: *A21 maps the second image's pixels onto the first (the second image is warped with
//     it, the first stays), *A12 the reverse; 2 x 3, CV_32FC1;
//   - perspective: *R1 maps the first image's pixels to the rectified frame, *R1inv back, *R2 and
//     *R2inv likewise for the second; 3 x 3, CV_32FC1.
// low, high, median: whole-pixel disparities (first x minus second x after rectification) of the
//   inlier correspondences: with n sorted values and k = round(n / 100), the values at the indices
//   max(k, 3), min(n - 3, n - k) and n / 2; kDisparityNotMeasured after a failure.
// Returns 1 on success, 0 when fewer than 48 correspondences are found, fewer than 8 of them fit
// a fundamental matrix, or the uncalibrated rectification fails (also on invalid arguments).
int RefinePairRectification(std::vector<RpcCorrespondence> correspondences, IplImage* images[2], double scale,
                            const CvMat* H1, const CvMat* H2, CvMat** A21, CvMat** A12, CvMat** R1,
                            CvMat** R1inv, CvMat** R2, CvMat** R2inv, double* low, double* high,
                            double* median);

// The 2 x 3 affine transform A (CV_64F) with A (x, y, 1)^T closest to each destination point in
// the least-squares sense, by the normal equations inverted with LU decomposition. Empty when the
// lists differ in length.
cv::Mat FitAffineLeastSquares(const std::vector<cv::Point2d>& source,
                              const std::vector<cv::Point2d>& destination);

// True when a rectifying homography distorts an image too much for a perspective warp: the
// image's corners (0, 0), (w, 0), (w, h), (0, h) mapped by H form a quadrilateral whose longest
// side exceeds 1.5 times its shortest.
bool RectificationTooDistorted(const cv::Matx33d& H, cv::Size size);
