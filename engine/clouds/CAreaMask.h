// Masking of grid blocks by an area polygon and holes, and by a mask raster.
#pragma once

#include <opencv2/core/types_c.h>

#include "engine/clouds/CGridBlockBuilder.h"

class CPgon;

namespace quivane::clouds {

// Tests blocks and cells against the area polygon and the holes (either may be null). A cell is
// tested at its upper-left corner: x = left edge + column x cell, y = top edge - row x cell.
// Holds pointers to the caller's polygons, which must outlive it. Used on one thread.
class CAreaMask {
 public:
  CAreaMask(const CPgon* area, const CPgon* holes) : m_area(area), m_holes(holes) {}

  bool HasArea() const { return m_area != nullptr; }
  bool HasAreaOrHoles() const { return m_area != nullptr || m_holes != nullptr; }

  // The bounding box (xmin, xmax, ymin, ymax) of every contour of the area; false without an area
  // or when it is empty.
  bool AreaBox(double box[4]) const;

  // A block is active unless the area misses its rectangle or the holes cover it whole.
  bool IsBlockActive(const TiledGridBlock& block) const;

  // Sets to kNoDataHeight the cells of the block image (the block's window of `raster`) that lie
  // outside the area or inside the holes; nothing changes when the block lies wholly in the area
  // and clear of the holes. Pumps messages every 10 rows.
  void Apply(const TiledGridBlock& block, const TiledGridRasterLayout& raster, IplImage* image) const;

 private:
  const CPgon* m_area;
  const CPgon* m_holes;
};

// Sets to kNoDataHeight the cells of the block image whose position (upper-left corner) falls
// outside the 8-bit mask image or on a 0 byte of it; `geoTransform` places the mask (GDAL order;
// elements 0, 1, 3 and 5 are used), the nearest mask cell is taken. Pumps messages every 10 rows.
void ApplyMaskRaster(const TiledGridBlock& block, const TiledGridRasterLayout& raster, const IplImage* mask,
                     const double* geoTransform, IplImage* image);

}  // namespace quivane::clouds
