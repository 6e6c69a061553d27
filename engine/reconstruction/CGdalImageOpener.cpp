// Opens the images of an area as GDAL datasets for the shared image cache.
#include "engine/reconstruction/CGdalImageOpener.h"

#include <gdal_priv.h>

#include "platform/tools/LocalPaths.h"

GDALDataset* CGdalImageOpener::OpenDataset(int index) {
  if (index < 0 || index >= m_Images.GetSize() || !m_Images[index]) return nullptr;
  return OpenLocalRaster(m_Images[index]->path.GetString());
}
