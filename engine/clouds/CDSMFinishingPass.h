// The finishing pass of the DSM fusions: gap filling and area masks over the written grid.
#pragma once

#include <cstdint>

#include "engine/clouds/CGridBlockBuilder.h"
#include "engine/clouds/CGridRaster.h"
#include "engine/clouds/CTiledGridWriter.h"

namespace quivane::clouds {

class CAreaMask;

struct DSMFinishingOptions {
  enum class GapFill { kNone, kMembrane, kHoleBorders, kLowestNeighbour };
  GapFill gapFill = GapFill::kNone;
  double heightPrecision = 0.1;  // ground units; scales the border fill's height spread (20 x)
  int lowestWindow = 9;          // window side of the lowest-neighbour fill, in cells
  bool stamp = false;            // StampBlock before each write
};

// The grid's cells that the area, the holes and the mask raster leave, as one finishing pass found
// them: those the block loop gave a height (measured) and those the gap filler gave one.
struct DSMCellCounts {
  std::int64_t inArea = 0;
  std::int64_t measured = 0;
  std::int64_t filled = 0;
};

// Goes over the grid that the block loop wrote in blocks of 2048 cells at a stride of 1536 (rows and
// columns from the upper-left corner, only blocks that the area and the holes leave active). Per
// block: the block's cells are read; a mask marks the cells inside the area, outside the holes and
// on a non-zero byte of the mask raster (every cell, with or without a height); the gaps inside the
// mask are filled by the chosen filler; the heights outside the mask are cleared; the block is
// written without 256 cells at each side that faces a neighbouring block (sides on the raster's edge
// are written whole). Writes no log: a cancelled pass leaves the block loop's log complete, so the
// next run with the same output passes over the block loop and runs this pass again.
//
// Progress: range 0 .. active blocks, the position and the progress callback (done, total) before
// each block; the preview receives (block, cancel flag, done, total) after each write. The cancel
// flag is read after each progress report. Runs on the calling thread and pumps its messages.
class CDSMFinishingPass {
 public:
  CDSMFinishingPass(const TiledGridRequest& request, const TiledGridRasterLayout& raster,
                    const DSMFinishingOptions& options);

  // Works on the open output `grid` of the layout given at construction. Done when every block was
  // written; failed when a read or write fails or the run is cancelled.
  CStatus Run(CGridRaster& grid);
  // The cells of the blocks written so far, each counted once (in the block that writes it).
  const DSMCellCounts& Cells() const { return m_cells; }

 private:
  std::vector<TiledGridBlock> LayBlocks() const;
  // The laid blocks that the area and the holes leave active.
  std::vector<TiledGridBlock> ActiveBlocks(const CAreaMask& areaMask) const;
  // Reads, fills, masks and writes back one block, then hands it to the preview as block `done`
  // of `total`; failed when the block cannot be read or written.
  CStatus FinishBlock(const TiledGridBlock& block, CGridRaster& raster, const CAreaMask& areaMask, int done,
                      int total);

  TiledGridRequest m_request;
  TiledGridRasterLayout m_raster;
  DSMFinishingOptions m_options;
  DSMCellCounts m_cells;
};

}  // namespace quivane::clouds
