// The alternative gap fillers of the DSM fusions' finishing pass. Both take a CV_32F block of
// heights (kNoDataHeight where none) and an 8-bit mask of its size; they fill only the cells
// without a height whose mask is non-zero, and return the filled copy (the inputs stay unchanged).
#pragma once

#include <opencv2/core.hpp>

namespace quivane::clouds {

// Fills holes from their borders, in rounds with search radii of 16, 32 and 64 cells (ending once a
// round leaves no hole): the border is the cells with a height within 5 cells of a hole. A hole
// takes the nearest border cell within the radius (the first in row-then-column order among equally
// near ones), then the mean of the border heights within 5 cells of that one that differ from it by
// at most 20 heightPrecision, each weighted by the inverse of its distance to the hole. Sources are
// the heights of the block as given, so a filled hole never feeds another.
cv::Mat FillFromHoleBorders(const cv::Mat& heights, const cv::Mat& mask, double heightPrecision);

// Fills holes with the lowest height of the window of windowSize x windowSize cells around them
// (below 3 taken as 3, an even size raised by 1), in rounds, each reading the block as the last round
// left it, until a round fills nothing: holes close from their rims inwards with the lowest height
// around. A border of (windowSize - 1) / 2 cells is left as it is.
cv::Mat FillWithLowestNeighbour(const cv::Mat& heights, const cv::Mat& mask, int windowSize);

}  // namespace quivane::clouds
