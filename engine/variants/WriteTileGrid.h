// The tile grid file (.rdsm, and a pair's .rsd): one height grid of a tile as a single-band GeoTIFF.
//
//   driver        GTiff, TILED=YES, 128 x 128 blocks, BIGTIFF=IF_NEEDED; no compression
//   raster size   the grid's width x height
//   band          one, Float32, no-data -9999
//   geotransform  the caller's six values (the variants give the tile's west edge, cell, 0, north
//                 edge, 0, -cell, in project coordinates)
//   not written   spatial reference, overviews, world file
//
// The DSM builder from rdsm tiles reads it back beside the tile-info file (.dsmi) of the same name.
#pragma once

#include <opencv2/core/types_c.h>

#include "engine/common/CStatus.h"
#include "platform/mfc/CString.h"

// Writes `grid` (32-bit float, one channel, rows as far apart as its widthStep says) at `path`,
// under a temporary name renamed over `path` once complete (WriteTileBands), so `path` never holds
// a partial file. Done when the file is complete; failed, creating nothing, for a null grid, an
// empty path, a grid that is not one channel of 32-bit floats or a missing GTiff driver (in that
// order), and a write failure, leaving no file, when creating, writing or renaming fails. The grid
// stays the caller's. Thread safety: calls that write different paths may run at once.
quivane::CStatus WriteTileGrid(IplImage* grid, const double* geoTransform, CString path);
