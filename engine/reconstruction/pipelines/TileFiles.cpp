// The files of one tile in the area's output folder.
#include "engine/reconstruction/pipelines/TileFiles.h"

#include <filesystem>
#include <system_error>

namespace {

CString TilePath(const CString& folder, const CvRect& tile, const char* extension) {
  CString name;
  name.Format("%d_%d.%s", tile.x, tile.y, extension);
  return CString((std::filesystem::path(folder.GetString()) / name.GetString()).string().c_str());
}

bool FileExists(const CString& path) {
  std::error_code error;
  return std::filesystem::exists(path.GetString(), error);
}

}  // namespace

TileFiles::TileFiles(const CString& folder, const CvRect& tile, const char* extension)
    : raster(TilePath(folder, tile, extension)),
      info(TilePath(folder, tile, "dsmi")),
      marker(TilePath(folder, tile, "skip")) {}

bool TileFiles::Taken() const { return FileExists(raster) || FileExists(marker); }
