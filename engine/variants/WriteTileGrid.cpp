// The tile grid file (.rdsm, .rsd).
#include "engine/variants/WriteTileGrid.h"

#include <gdal.h>

#include "engine/reconstruction/stages/WriteTileBands.h"

using quivane::CStatus;

// A null grid is refused before its fields are read, and every refusal returns before
// WriteTileBands is called.
CStatus WriteTileGrid(IplImage* grid, const double* geoTransform, CString path) {
  if (!grid) return CStatus::Failed("no grid to write");
  if (path.IsEmpty()) return CStatus::Failed("no file name");
  if (grid->depth != IPL_DEPTH_32F || grid->nChannels != 1)
    return CStatus::Failed("the grid is not one channel of 32-bit floats");
  // The lookup gives null until the driver has been registered with GDAL, as GDALAllRegister does.
  if (!GDALGetDriverByName("GTiff")) return CStatus::Failed("GDAL has no GTiff driver");
  return WriteTileBands({grid}, geoTransform, path, 0);
}
