// The picture of a height grid shown in the product dialogs' previews: heights stretched to grey
// levels between the grid's lowest and highest height.
#pragma once

#include <opencv2/core.hpp>

// An 8-bit one-channel image of the size of `heights` (one channel, 32-bit float): the lowest
// height becomes 0 and the highest 255 (scale 255 / (highest - lowest), shift -lowest x scale,
// saturated). Cells holding the no-data value -9999 (or no number at all) are 0, so they show
// black. A grid whose heights are all equal shows them mid-grey (128); a grid without any height
// is all 0. An empty input gives an empty image.
cv::Mat MakeHeightPreview(const cv::Mat& heights);
