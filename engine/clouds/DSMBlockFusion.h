// Fusion of the tile bands that meet a block into the block's heights, one rule per DSM builder.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "engine/clouds/CR5TileCache.h"

namespace quivane::clouds {

// The cells of a block: cell (x, y) is represented by its upper-left corner
// (left + x cellSize, top - y cellSize), in ground units; `heights` is CV_32F, one cell per element.
struct BlockCells {
  double left = 0;
  double top = 0;
  double cellSize = 0;
};

// Each function writes the fused height of every cell into `heights` (CV_32F, the block's size),
// and kNoDataHeight where the rule gives none. The records are those of CR5TileCache::Gather, whose
// request must have held the window radius that the rule names.

// Robust fusion of weighted windows (radius 2): every band whose own pixel under the cell holds a
// height offers the mean of the 5 x 5 window around it, each value weighted by 1 - d^2 / 25 (d its
// distance in cells from the pixel), with the weight 1 within 0.3 R of its tile's centre, falling
// linearly to 0.5 at R (R half the tile's diagonal). FuseRobust with the spread limit decides.
// Where a band's pixels are coarser than the cells, its mean is bilinear between the means of the
// four pixels around the cell's point that hold a height (their centres taken as where they stand),
// so that a DSM finer than its tiles is interpolated rather than terraced; the records must then
// hold one row more around each cell's pixel (radius 3).
void FuseBlockRobust(const std::vector<TileBandRecord>& records, const BlockCells& cells, double spreadLimit,
                     cv::Mat& heights);

// Fusion by height histogram (radius 1): every height of the 3 x 3 window around each band's pixel
// is a sample; a cell needs at least one band whose own pixel holds a height. FuseByHistogram with
// the cell size decides.
void FuseBlockByHistogram(const std::vector<TileBandRecord>& records, const BlockCells& cells,
                          cv::Mat& heights);

// Robust fusion of window values (radius 2): every height of the 5 x 5 window around each band's
// pixel is a candidate of weight 1, whether the pixel itself holds one or not. FuseRobust decides.
void FuseBlockWindows(const std::vector<TileBandRecord>& records, const BlockCells& cells, double spreadLimit,
                      cv::Mat& heights);

// One value per band (radius 0): the height of the band's own pixel. FuseSingleValues decides.
void FuseBlockSingleValues(const std::vector<TileBandRecord>& records, const BlockCells& cells,
                           double spreadLimit, cv::Mat& heights);

}  // namespace quivane::clouds
