// The creation options of the GeoTIFF grids and rasters the library and the application write.
#pragma once

#include <cpl_string.h>

#include <string>

namespace quivane {

// Tiled in squares of `blockSide` pixels; BigTIFF only when the file needs it, so that a grid
// under 4 GB stays a classic TIFF that every reader opens.
inline CPLStringList TiledGeoTiffOptions(int blockSide) {
  const std::string side = std::to_string(blockSide);
  CPLStringList options;
  options.SetNameValue("TILED", "YES");
  options.SetNameValue("BLOCKXSIZE", side.c_str());
  options.SetNameValue("BLOCKYSIZE", side.c_str());
  options.SetNameValue("BIGTIFF", "IF_NEEDED");
  return options;
}

}  // namespace quivane
