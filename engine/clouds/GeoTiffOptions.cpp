/*
 * Turns a block side into GDAL creation options for a GeoTIFF in square tiles; TIFF wants that
 * side to be a multiple of 16.
 */
#include "engine/clouds/GeoTiffOptions.h"

#include <string>

namespace quivane {

CPLStringList TiledGeoTiffOptions(int blockSide) {
  const std::string side = std::to_string(blockSide);
  CPLStringList options;
  options.SetNameValue("TILED", "YES");
  options.SetNameValue("BLOCKXSIZE", side.c_str());
  options.SetNameValue("BLOCKYSIZE", side.c_str());
  options.SetNameValue("BIGTIFF", "IF_NEEDED");
  return options;
}

}  // namespace quivane
