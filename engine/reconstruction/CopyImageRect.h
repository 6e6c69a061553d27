// Copy of a rectangle of a large image into an image of exactly the rectangle's size.
#pragma once

#include <opencv2/core/types_c.h>

// Copies the rectangle `rect` (source pixels; x and y may be negative, the rectangle may reach
// beyond the right and bottom edges) of `source` into `destination`, which the caller created with
// the rectangle's width and height and the source's depth and channel count.
//
// Returns 1 when something was copied: a rectangle wholly inside the source is copied as it is;
// one that reaches outside is clipped, `destination` is first filled with `fill` (every channel)
// and the overlapping part is copied into its place. Returns 0, leaving `destination` untouched,
// when either image is null, the destination's depth, channel count or size does not match, or the
// rectangle does not meet the source at all.
//
// Regions of interest are ignored: the rectangle is in whole-image pixels, and neither image's
// region of interest is read or changed. The source is only read, so several threads may copy out
// of one source at the same time (each into its own destination).
int CopyImageRect(IplImage* source, IplImage* destination, CvRect& rect, double fill);
