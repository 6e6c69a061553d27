// Turning an OpenCV image by an angle, with the pixel mapping of the turn as two 3x3 matrices.
#pragma once

#include "platform/photogrammetry/OpenCVForward.h"

// Returns a new image (same depth and channels; the caller releases it with cvReleaseImage) that
// shows `image` turned by `angle` radians about its centre. Pixel coordinates are OpenCV's: x to
// the right, y down, pixel centres on whole numbers. A positive angle turns the content clockwise on
// the screen, so -pi/2 turns it a quarter counter-clockwise: the top-right pixel becomes top-left.
//
// expand: nonzero makes the new image just large enough to hold every turned pixel centre (a
//   quarter turn swaps width and height); 0 keeps the old size, cutting what falls outside.
// forward, inverse: when not null, 3x3 matrices (32-bit or 64-bit float, made by the caller) that
//   receive the homogeneous mapping of pixel positions from the old image to the new one and back:
//   (x', y', 1) = forward * (x, y, 1).
//
// Quarter and half turns move pixels exactly; other angles resample bilinearly, with 0 where the
// new image sees nothing of the old one. Returns null when `image` is null or a matrix is not 3x3 of
// floats. Thread-safe.
IplImage* RotateImage(const IplImage* image, double angle, CvMat* forward, CvMat* inverse, int expand);
