// Horizontal offsets (disparities) between the two images of a rectified pair, measured by
// template matching, so that the dense matcher can search a narrow range.
//
// The pair is an array of two images: pair[0] is searched, pair[1] gives the windows. Both must
// have the same depth and are expected to have the same size; 1, 3 (RGB) or 4 (RGBA) channels.
// Depths other than 8-bit unsigned and 32-bit float are matched on 32-bit float copies (values not
// scaled). Windows are compared as grey (RGB and RGBA converted with OpenCV's conversions) by the
// normalised correlation coefficient. Offsets are whole pixels.
//
// The images are only read (neither their pixels nor their regions of interest change), so one
// image may serve several calls at once. Called on the user-interface thread, the multi-window
// functions dispatch its messages once per grid row (GRV_PumpMessages).
#pragma once

#include <opencv2/core/types_c.h>

#include <vector>

// Multi-window matching over a grid of about 26 x 26 windows of pair[1] (steps of width / 26 and
// height / 26, at least 1), each `window` in size, skipped when more than 10 of its pixels are 0
// (the black border of a rectified image). Each window is searched along a strip of pair[0] of the
// same rows, max(width / 3.5, 312) wide and centred on the window (clipped to the image; skipped
// when narrower than the window); a match counts when its score reaches `threshold` (values
// outside 0..1 mean 0.7). The offset of a match is its column in pair[0] minus the window's column
// in pair[1].
//
// With at least 48 matches: with the n offsets sorted ascending and i = max(3, n / 100 rounded half
// to even), low = v[i], high = v[n - i], median = v[n / 2]; returns 1. With fewer: returns 0, low
// and high hold the smallest and largest offset found (INT_MAX and -INT_MAX when none) and median
// is untouched. Different depths: returns 0 and leaves all three untouched.
int ComputeOffset_MultiMatching(IplImage* const pair[2], int& low, int& high, int& median, double threshold,
                                CvSize window);

// As above, each window also searched `verticalMargin` rows (a negative margin counts as 0) about
// its own rows; offsets are still columns only.
int ComputeOffset_MultiMatching(IplImage* const pair[2], int& low, int& high, int& median, int verticalMargin,
                                double threshold, CvSize window);

// Single-window matching: the central window of pair[1], min(width / 4, 400) x min(height, 256), is
// searched along the full-width band of the same rows of pair[0]. Returns the window's column in
// pair[1] minus the best column in pair[0] (the opposite sense to multi-window matching), with no
// threshold; 0 for different depths or images too small for a window (which cannot be told apart
// from a true offset of 0).
int ComputeOffset_SingleMatching(IplImage* const pair[2]);

// The robust range of multi-window matching from its offsets: with at least 48 offsets, sorted
// ascending into v, and i = max(3, n / 100 rounded half to even), sets low = v[i], high = v[n - i],
// median = v[n / 2] and returns 1; with fewer returns 0 and changes nothing.
int TrimmedOffsetRange(std::vector<int> offsets, int& low, int& high, int& median);
