// The rectangle of a per-tile raster, read from the tile-info file beside it.
#pragma once

#include "platform/mfc/CString.h"

namespace quivane::clouds {

// Reads the tile-info file that lies beside the tile raster at `rasterPath` (same folder and name,
// extension "dsmi") and gives the tile's (xmin, xmax, ymin, ymax). False, leaving `rectangle`
// unspecified, when the file cannot be read, holds no info block (count below 1), or gives bounds
// that are not finite or enclose no area (xmax <= xmin or ymax <= ymin): such a tile cannot be
// placed in a grid.
bool ReadTileRectangle(const CString& rasterPath, double rectangle[4]);

}  // namespace quivane::clouds
