// The creation options of the library's GeoTIFF grids.
#pragma once

#include <cpl_string.h>

namespace quivane {

// Tiled in squares of `blockSide` pixels; BigTIFF only when the file needs it, so that a grid
// under 4 GB stays a classic TIFF that every reader opens.
CPLStringList TiledGeoTiffOptions(int blockSide);

}  // namespace quivane
