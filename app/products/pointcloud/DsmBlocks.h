// The blocks in which a DSM becomes point-cloud tiles: 512 x 512 cells, rows of blocks from the
// top, blocks left to right within a row, the last block of a row or column smaller. Block
// (i, j) is written as the tile file "<i>_<j>.cld" (block column first).
#pragma once

#include <vector>

#include "platform/mfc/CString.h"

struct DsmBlock {
  int column = 0, row = 0;    // first cell
  int width = 0, height = 0;  // cells
  int blockColumn = 0, blockRow = 0;
};

constexpr int kDsmBlockCells = 512;

std::vector<DsmBlock> TileDsmIntoBlocks(int width, int height, int blockCells = kDsmBlockCells);

// "<blockColumn>_<blockRow>.cld".
CString DsmBlockTileName(const DsmBlock& block);
