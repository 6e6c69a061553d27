// The tile band file (.r5): the height grids of a tile's stereo pairs as one multi-band GeoTIFF.
//
// File layout, as written through GDAL's GTiff driver:
//
//   raster size   width x height of the first grid given (all bands share it)
//   bands         one per grid written, in list order (band 1 = the tile's first pair)
//   data type     the grids' depth as GDAL type (the tile pipelines' grids: Float32)
//   tiling        TILED=YES, 128 x 128 blocks, BIGTIFF=IF_NEEDED (a classic TIFF under 4 GB);
//                 no compression, no other creation option
//   no-data       -9999 on every band
//   geotransform  the caller's six values; the pipelines give (tile xmin, cell, 0, tile ymax, 0,
//                 -cell), north-up with row 0 at the tile's northern edge, project coordinates
//   pixels        heights in project units, row by row from the north, -9999 where none
//   overviews     only on request: NEAREST, factors 2, 4, 8, ... until the larger side is 512 or less
//   not written   spatial reference, metadata, colour table
//
// The file sits beside the tile's 60-byte tile-info file (.dsmi, WriteDSMI) under the tile's name
// "%d_%d" in the area's output folder; the DSM builder fuses these pairs of files.
#pragma once

#include <opencv2/core/types_c.h>

#include <vector>

#include "engine/common/CStatus.h"
#include "platform/mfc/CString.h"

// Writes `grids` (null entries skipped; the first non-null grid fixes width, height and depth, and
// later grids that differ in any of them are skipped) as the bands of a tile band file at `path`
// with `geoTransform` (six values); with `withOverviews` non-zero and the larger side above 512, also
// NEAREST overviews at the factors 2, 4, 8, ..., one per halving of the larger side down to 512 or
// less (the tile pipelines write none). The file is written under a temporary name beside `path` and
// renamed over `path` only when every band was written and the file closed without a GDAL error,
// so `path` never holds a partial file. Done when the file is complete at `path`. Otherwise nothing is
// left (and an older file at `path` stays as it was): failed when no grid is usable, `geoTransform`
// is null, the path is empty or the depth has no GDAL type; a write failure when creating, writing
// or renaming fails. The grids stay the caller's.
//
// Thread safety: each call opens, writes and closes its own dataset; threads write their own
// tiles' files concurrently.
quivane::CStatus WriteTileBands(std::vector<IplImage*> grids, const double* geoTransform, CString path,
                                int withOverviews = 0);
