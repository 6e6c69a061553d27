/*
 * Cuts a raster of cells into a row-by-row list of blocks and names a block's tile file by its
 * place in the block grid; a width, height or block size below 1 gives an empty list.
 */
#include "app/products/pointcloud/DsmBlocks.h"

#include <algorithm>

std::vector<DsmBlock> TileDsmIntoBlocks(int width, int height, int blockCells) {
  std::vector<DsmBlock> blocks;
  if (width < 1 || height < 1 || blockCells < 1) return blocks;
  for (int row = 0; row < height; row += blockCells) {
    for (int column = 0; column < width; column += blockCells) {
      DsmBlock block;
      block.column = column;
      block.row = row;
      // With 1000 columns and blocks of 512, the second block starts at column 512 and is 488
      // wide.
      block.width = std::min(blockCells, width - column);
      block.height = std::min(blockCells, height - row);
      block.blockColumn = column / blockCells;
      block.blockRow = row / blockCells;
      blocks.push_back(block);
    }
  }
  return blocks;
}

CString DsmBlockTileName(const DsmBlock& block) {
  CString name;
  name.Format("%d_%d.cld", block.blockColumn, block.blockRow);
  return name;
}
