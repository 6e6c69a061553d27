// Pictures that the kit paints itself: their size comes from the file, read through GDAL.
#include <gdal.h>

#include <cmath>

#include "platform/drawing/CCadRegistry.h"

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
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  int width = 0, height = 0;
  if (!d || !path || !(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(x) || !std::isfinite(y) ||
      !PictureSize(path, width, height))
    return 0;
  CCadEntity* e = d->AddEntity(kCadEntImage);
  e->file = path;
  e->pixelWidth = width, e->pixelHeight = height;
  e->x = x, e->y = y, e->angle = angle, e->scale = scale;
  return e->handle;
}
