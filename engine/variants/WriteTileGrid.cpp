// The tile grid file (.rdsm, .rsd).
#include "engine/variants/WriteTileGrid.h"

#include <gdal.h>

#include "engine/reconstruction/stages/WriteTileBands.h"

int WriteTileGrid(IplImage* grid, const double* geoTransform, CString path) {
  if (!grid || path.IsEmpty()) return 0;
  if (grid->depth != IPL_DEPTH_32F || grid->nChannels != 1) return 0;
  if (!GDALGetDriverByName("GTiff")) return 0;
  return WriteTileBands({grid}, geoTransform, path, 0);
}
