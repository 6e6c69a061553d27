#include "engine/clouds/TileRectangle.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/clouds/TileInfoFile.h"

namespace quivane::clouds {

bool ReadTileRectangle(const CString& rasterPath, double rectangle[4]) {
  const std::filesystem::path info = std::filesystem::path(rasterPath.GetString()).replace_extension("dsmi");
  // A file whose count is below 1 reads successfully and leaves the outputs as they were.
  double cellSize = 0;
  double bounds[6];
  for (double& b : bounds) b = std::numeric_limits<double>::quiet_NaN();
  if (!ReadDSMI(info.c_str(), &cellSize, bounds)) return false;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(bounds[i])) return false;
    rectangle[i] = bounds[i];
  }
  return rectangle[1] > rectangle[0] && rectangle[3] > rectangle[2];
}

}  // namespace quivane::clouds
