#include "app/project/LocalPaths.h"

#include <gdal_priv.h>

#include <cstring>
#include <filesystem>
#include <system_error>

bool IsLocalFilePath(const char* path) {
  if (!path || !*path || std::strncmp(path, "/vsi", 4) == 0) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

GDALDataset* OpenLocalRaster(const char* path) {
  if (!IsLocalFilePath(path)) return nullptr;
  return GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY);
}
