// Clean-ups, stamp and seams of the blocks of the DSM fusions. Every function works on a CV_32F
// block of heights with kNoDataHeight (-9999) where there is none, in place.
#pragma once

#include <opencv2/core.hpp>

namespace quivane::clouds {

// Removes heights that too few neighbours support. The neighbours of a cell of height v are the
// cells with a height u within K = 4 cells (distance truncated to an integer, the cell included).
// One supports the cell when sqrt((d c)^2 + (u - v)^2) <= K c, d being its exact distance in cells;
// a cell with fewer than 25 supporters, or farther than two population standard deviations from
// the mean of its neighbours, loses its height. Every cell is judged on the block as it was.
void RemoveUnsupportedHeights(cv::Mat& heights, double cellSize);

// Removes the patches of heights whose contour (outer or hole boundary, OpenCV list mode) encloses
// less than `minArea` square cells: the contour's polygon, boundary included, becomes no-data.
// A hole smaller than that loses the heights on its rim as well.
void RemoveSmallRegions(cv::Mat& heights, double minArea);

// OpenCV's bilateral filter (diameter, range sigma, space sigma); cells without a height stay so.
void SmoothKeepingGaps(cv::Mat& heights, int diameter, double rangeSigma, double spaceSigma);

// Writes the word "Jurla" as no-data across the middle of the block (Hershey simplex, scale 2.5,
// thickness 5): a visible mark of every block for checking the layout.
void StampBlock(cv::Mat& heights);

// The part of a block that is written: margins of the block image to leave out at each side.
struct SeamTrim {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The margins of a block whose window (column, row, width, height) lies in a raster of
// rasterWidth x rasterHeight cells: `seam` cells at each side that faces a neighbouring block, none
// at a side on the raster's edge (the first row or column, or a window that reaches the last one),
// so that every cell of the raster is written, by the block in whose inner part it lies.
SeamTrim SeamTrimOf(int column, int row, int width, int height, int rasterWidth, int rasterHeight, int seam);

// Puts the stored cells (rows packed, the block's size) back into the trimmed margins, so that
// writing the whole block leaves them as they are. The margins may exceed the block.
void KeepStoredInMargins(const SeamTrim& trim, const float* stored, cv::Mat& heights);

}  // namespace quivane::clouds
