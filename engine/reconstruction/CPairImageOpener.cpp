// How the shared image cache opens and releases the images of the area.
#include "engine/reconstruction/CPairImageOpener.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

void CPairImageOpener::ReleaseWholeImage(IplImage* image) {
  if (image) cvReleaseImage(&image);
}

void CPairImageOpener::CloseDataset(GDALDataset* dataset) {
  if (dataset) GDALClose(dataset);
}
