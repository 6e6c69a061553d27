// Opens the images of an area as GDAL datasets for the shared image cache; never holds an image
// whole (the census loop's opener, which decodes whole images, derives from this one).
#pragma once

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CPairImageOpener.h"

class CGdalImageOpener : public CPairImageOpener {
 public:
  // images: the area's images, indexed as the cache indexes them; borrowed, outlives the opener.
  explicit CGdalImageOpener(const CArray<imageStruct*>& images) : m_Images(images) {}

  size_t WholeImageBytes(int) override { return 0; }
  IplImage* LoadWholeImage(int) override { return nullptr; }
  // The image's file opened read-only, or null.
  GDALDataset* OpenDataset(int index) override;

 protected:
  const CArray<imageStruct*>& m_Images;
};
