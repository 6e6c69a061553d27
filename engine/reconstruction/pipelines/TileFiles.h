// The files of one tile in the area's output folder, named "%d_%d" after the tile's top-left grid
// cell (grid x, grid y):
//   <name>.r5    the pair rasters as bands; written last, so that its existence means the tile is
//                complete;
//   <name>.dsmi  the 60-byte tile-info file;
//   <name>.skip  the marker the loop frame leaves for a tile that failed.
#pragma once

#include <opencv2/core/types_c.h>

#include "platform/mfc/CString.h"

struct TileFiles {
  // folder: the area's output folder; tile: the tile task's rectangle of grid cells; extension: of
  // the tile's output (the cloud loops' tiles are .cloud, .rdsm or .r5 by their pipeline).
  TileFiles(const CString& folder, const CvRect& tile, const char* extension = "r5");

  // True when another run has finished the tile (its output exists) or given up on it (its .skip).
  bool Taken() const;

  CString raster;  // <name>.r5, or the output of the given extension
  CString info;    // <name>.dsmi
  CString marker;  // <name>.skip
};
