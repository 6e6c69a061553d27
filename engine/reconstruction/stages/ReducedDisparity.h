// Matching a pair at a reduced size: the images resampled to that size, and the disparities found
// there brought back to the full size. The census matchers of the frame and the RPC pipelines
// both match reduced pairs this way.
#pragma once

#include <opencv2/core/types_c.h>

#include "platform/photogrammetry/ImagePtr.h"

// A new image of `size` (depth and channels of `image`) resampled bilinearly from `image`.
ImagePtr ResizedImage(const IplImage* image, CvSize size);

// The disparity map (32-bit float, one channel) of a pair matched at a reduced width, at the full
// `size`: its values are multiplied by `factor` (full width / reduced width; NaN stays NaN) in
// place, then the map is resampled bilinearly. The caller owns the result.
ImagePtr DisparityAtFullSize(IplImage* reduced, double factor, CvSize size);
