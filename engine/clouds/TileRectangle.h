// The rectangle of a per-tile raster, read from the tile-info file beside it.
#pragma once

#include "platform/mfc/CString.h"

namespace quivane::clouds {

// The most cells of its own size a tile may span on a side. The reconstruction writes tiles of
// its tile size times 2^raster level cells at most, a few thousand; bounds that span more come
// from a damaged tile-info file, and would stretch the grid over the whole distance.
constexpr double kMaxTileSideCells = 65536;

// Reads the tile-info file that lies beside the tile raster at `rasterPath` (same folder and name,
// extension "dsmi") and gives the tile's (xmin, xmax, ymin, ymax). False, leaving `rectangle`
// unspecified, when the file cannot be read, holds no info block (count below 1), or gives bounds
// that are not finite or enclose no area (xmax <= xmin or ymax <= ymin): such a tile cannot be
// placed in a grid; or when the cell size is not positive or the bounds span more than
// kMaxTileSideCells cells on a side. Each refusal writes a line naming the tile to the grid log
// (GridLog.h).
bool ReadTileRectangle(const CString& rasterPath, double rectangle[4]);

}  // namespace quivane::clouds
