// Pictures that the kit paints itself: their size comes from the file, read through GDAL.
#include <gdal.h>

#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/CadGeometry.h"

namespace {

// The pixel size of a raster file; false when GDAL cannot open it.
bool PictureSize(const char* path, int& width, int& height) {
  if (GDALGetDriverCount() == 0) GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH dataset = GDALOpen(path, GA_ReadOnly);
  CPLPopErrorHandler();
  if (!dataset) return false;
  width = GDALGetRasterXSize(dataset);
  height = GDALGetRasterYSize(dataset);
  GDALClose(dataset);
  return width > 0 && height > 0;
}

}  // namespace

uint64_t CadAddImage(uint64_t drawing, const char* path, double x, double y, double angle, double scale) {
  int width = 0, height = 0;
  if (!path || !CadRegistry().Drawing(drawing) || !PictureSize(path, width, height)) return 0;
  CCadEntity* e = CadAddRaster(drawing, kCadEntImage, width, height, x, y, angle, scale);
  if (!e) return 0;
  e->file = path;
  return e->handle;
}
