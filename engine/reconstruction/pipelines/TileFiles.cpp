// The files of one tile in the area's output folder.
#include "engine/reconstruction/pipelines/TileFiles.h"

#include "platform/mfc/FilePaths.h"

namespace {

CString TilePath(const CString& folder, const CvRect& tile, const char* extension) {
  CString name;
  name.Format("%d_%d.%s", tile.x, tile.y, extension);
  return PathIn(folder, name);
}

}  // namespace

TileFiles::TileFiles(const CString& folder, const CvRect& tile, const char* extension)
    : raster(TilePath(folder, tile, extension)),
      info(TilePath(folder, tile, "dsmi")),
      marker(TilePath(folder, tile, "skip")) {}

// Anything at either path takes the tile, a folder too.
bool TileFiles::Taken() const { return PathExists(raster) || PathExists(marker); }
