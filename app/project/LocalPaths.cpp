/*
 * OpenLocalRaster runs IsLocalFilePath before GDAL sees the path, and the prefix test there comes
 * before the disk is asked.
 */
#include "app/project/LocalPaths.h"

#include <gdal_priv.h>

#include <cstring>

#include "platform/mfc/FilePaths.h"

bool IsLocalFilePath(const char* path) {
  if (!path || !*path || std::strncmp(path, "/vsi", 4) == 0) return false;
  return FileExists(path);
}

GDALDataset* OpenLocalRaster(const char* path) {
  if (!IsLocalFilePath(path)) return nullptr;
  return GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY);
}
