// Image helpers that the full and the coarse-to-fine pipelines share.
#pragma once

#include <opencv2/core/types_c.h>

#include <opencv2/core.hpp>

#include "platform/photogrammetry/ImagePtr.h"

namespace stereo_matching {

// True for an 8-bit three-channel pair of one size with no mask or an 8-bit one-channel mask of
// that size (regions of interest, when set, are the images).
bool is_pipeline_input(const IplImage* left, const IplImage* right, const IplImage* mask);

// A new 8-bit image `width` columns wide with the rows and channels of `source` (8-bit): 0 but
// from column `column` on, where it holds `source` (column + source width <= width).
ImagePtr padded_image(const cv::Mat& source, int width, int column);

// A new image of `size`: `source` resized bilinearly.
ImagePtr resized_image(const IplImage* source, cv::Size size);

}  // namespace stereo_matching
