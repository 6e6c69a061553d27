// Seams between an overlapping tile and what a grid already holds, chosen by a watershed.
#pragma once

#include <opencv2/core.hpp>

namespace quivane::clouds {

// Marker labels: cells that keep the grid's stored values, cells that take the tile's, undecided.
constexpr unsigned char kSeamKeepStored = 100;
constexpr unsigned char kSeamTakeTile = 200;
constexpr unsigned char kSeamUndecided = 0;

// The blend weights (8-bit, 255 = all of the tile) of a tile of heights (CV_32F, -9999 = none):
// the watershed of a grey picture of the heights ((h - lowest) x 255 / (highest - lowest),
// truncated; 0 where there is no height, and everywhere when highest is not above lowest) grows the
// 8-bit markers over the undecided cells, so that the seam follows the height edges (roofs, trees)
// rather than cutting across them; the cells that end with kSeamTakeTile get 255, the others and
// the watershed lines 0, and a Gaussian of aperture x aperture cells (odd, at least 1) softens the
// step.
cv::Mat WatershedSeamWeights(const cv::Mat& heights, double lowest, double highest, const cv::Mat& markers,
                             int aperture);

}  // namespace quivane::clouds
