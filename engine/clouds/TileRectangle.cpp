/*
 * Turns a raster path into the path of its tile-info file, reads that file and checks the values
 * before a caller may place the tile. The outputs start as NaN, so a file without an info block
 * fails the same checks as damaged bounds.
 */
#include "engine/clouds/TileRectangle.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/clouds/GridLog.h"
#include "engine/clouds/TileInfoFile.h"

namespace quivane::clouds {

bool ReadTileRectangle(const CString& rasterPath, double rectangle[4]) {
  const std::filesystem::path info = std::filesystem::path(rasterPath.GetString()).replace_extension("dsmi");
  // A file whose count is below 1 reads successfully and leaves the outputs as they were.
  double cellSize = std::numeric_limits<double>::quiet_NaN();
  double bounds[6];
  for (double& b : bounds) b = std::numeric_limits<double>::quiet_NaN();
  if (!ReadDSMI(info.c_str(), &cellSize, bounds)) {
    WriteGridLog("Tile %s left out: its tile-info file %s cannot be read", rasterPath.GetString(),
                 info.c_str());
    return false;
  }
  bool placed = true;
  // Copies the four plan bounds; the two height bounds are not checked.
  for (int i = 0; i < 4; ++i) {
    placed = placed && std::isfinite(bounds[i]);
    rectangle[i] = bounds[i];
  }
  if (!placed || !(rectangle[1] > rectangle[0] && rectangle[3] > rectangle[2])) {
    WriteGridLog("Tile %s left out: its tile-info file gives no area", rasterPath.GetString());
    return false;
  }
  // Must precede the division below, which needs a positive cell size.
  if (!(cellSize > 0 && std::isfinite(cellSize))) {
    WriteGridLog("Tile %s left out: its tile-info file gives the cell size %g", rasterPath.GetString(),
                 cellSize);
    return false;
  }
  const double widest = std::max(rectangle[1] - rectangle[0], rectangle[3] - rectangle[2]);
  // A side of 100 with cells of 0.5 spans 200 cells and passes; 70000 with cells of 1 is refused.
  if (!(widest / cellSize <= kMaxTileSideCells)) {
    WriteGridLog(
        "Tile %s left out: its tile-info file gives bounds (%g, %g, %g, %g) that span %.0f cells of %g",
        rasterPath.GetString(), rectangle[0], rectangle[1], rectangle[2], rectangle[3], widest / cellSize,
        cellSize);
    return false;
  }
  return true;
}

}  // namespace quivane::clouds
