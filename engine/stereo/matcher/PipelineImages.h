// Image helpers that the full and the coarse-to-fine pipelines share.
#pragma once

#include <opencv2/core/types_c.h>

#include <opencv2/core.hpp>

#include "platform/photogrammetry/ImagePtr.h"

namespace stereo_matching {

// True for an 8-bit three-channel pair of one size with no mask or an 8-bit one-channel mask of
// that size (regions of interest, when set, are the images).
bool is_pipeline_input(const IplImage* left, const IplImage* right, const IplImage* mask);

// A new image set to 0.
ImagePtr new_blank_image(int width, int height, int depth, int channels);

// `source` copied into `target` (of its type) from column `column` on, every row.
void copy_at_column(const cv::Mat& source, IplImage* target, int column);

// A new image of `size`: `source` resized bilinearly.
ImagePtr resized_image(const IplImage* source, cv::Size size);

}  // namespace stereo_matching
