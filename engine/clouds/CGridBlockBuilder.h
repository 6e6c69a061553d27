// What a tiled grid builder plugs into the tiled grid writer frame (CTiledGridWriter).
#pragma once

#include <opencv2/core/types_c.h>

#include <vector>

#include "engine/common/CStatus.h"
#include "platform/mfc/CString.h"
#include "platform/photogrammetry/ImagePtr.h"

namespace quivane::clouds {

class CGridRaster;

// One input that survived the extent passes: its path and its rectangle in ground coordinates.
struct TiledGridInput {
  CString path;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;

  bool Meets(double left, double right, double bottom, double top) const {
    return xmin <= right && xmax >= left && ymin <= top && ymax >= bottom;  // borders included
  }
};

// The raster laid over the inputs: left edge xmin, bottom edge ymin, right edge xRight, top edge
// yTop, width x height cells of cellSize, north up (row 0 at yTop).
struct TiledGridRasterLayout {
  double xmin = 0, ymin = 0, xRight = 0, yTop = 0;
  double cellSize = 0;
  int width = 0;
  int height = 0;
};

// One square block of the layout.
struct TiledGridBlock {
  double centreX = 0, centreY = 0;                  // centre of the unclamped square
  double side = 0;                                  // side of the unclamped square
  double left = 0, right = 0, bottom = 0, top = 0;  // the square clamped to the raster, on cell edges
  int column = 0, row = 0;                          // the block's window in the raster, in cells
  int width = 0, height = 0;
};

// The block whose window starts at cell (column, row): at most blockCells cells wide and high, cut
// at the raster's edge; its rectangle is the window's, its centre the rectangle's, its side
// blockCells cells.
TiledGridBlock CellWindowBlock(const TiledGridRasterLayout& raster, int column, int row, int blockCells);

enum class GridBlockOutcome { kImage, kNotEnoughPoints, kFailed };

// The outcome of a gridder's block image: kImage for an image with cells; an image without cells is
// released (image becomes null) and, like no image, is kFailed.
GridBlockOutcome GriddedBlockOutcome(ImagePtr& image);

// The member's own steps. The frame calls them on the calling thread, in this order: ReadExtent
// once per input (extent pass), LayBlocks once, then per processed block ComputeBlock and, when
// that gave an image, MergeBlock.
class CGridBlockBuilder {
 public:
  virtual ~CGridBlockBuilder() = default;

  // The rectangle (xmin, xmax, ymin, ymax) of one input; false drops the input from the caller's list.
  virtual bool ReadExtent(const CString& input, double rectangle[4]) = 0;

  // The inputs that ComputeBlock found it could not read so far, each named in the grid log when
  // met (a raster that does not open or cannot be read).
  virtual int UnreadableInputs() const { return 0; }

  // The blocks in loop order. The default lays squares of BlockSide() with the overlap Overlap()
  // row by row from the top, each row from the left, over the whole raster; false refuses the
  // layout (a side or stride that is not positive, or more blocks than an int counts).
  virtual bool LayBlocks(const TiledGridRasterLayout& raster, std::vector<TiledGridBlock>& blocks) const;
  virtual double BlockSide(double cellSize) const { return 256 * cellSize; }
  virtual double Overlap(double cellSize) const { return 64 * cellSize; }

  // The block's heights: on kImage a 32-bit float single-channel image of the block's window size
  // (kNoDataHeight where no height); `inputs` are the surviving inputs.
  virtual GridBlockOutcome ComputeBlock(const TiledGridBlock& block,
                                        const std::vector<TiledGridInput>& inputs, ImagePtr& image) = 0;

  // Merges `stored` (the output's cells under the block's window, rows packed, width x height) into
  // the block image, which is then written. The default averages: a cell that holds a stored
  // height and a new one gets their mean, one that holds only one of them keeps it.
  virtual void MergeBlock(const TiledGridBlock& block, const float* stored, IplImage* image);

  // The rectangle drawn for a block (centre and size in ground units); by default the unclamped
  // square.
  virtual void BlockRectangle(const TiledGridBlock& block, double& centreX, double& centreY, double& width,
                              double& height) const {
    centreX = block.centreX;
    centreY = block.centreY;
    width = height = block.side;
  }

  // Work on the whole written grid after the block loop of a run that was not cancelled, before the
  // overviews (a finishing pass); `raster` is the open output. A failure fails the run (0), leaving
  // the output and the log for a later resume. The default does nothing.
  virtual CStatus FinishGrid(CGridRaster& /*raster*/, const TiledGridRasterLayout& /*layout*/) {
    return CStatus::Ok();
  }
};

}  // namespace quivane::clouds
