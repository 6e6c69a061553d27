/*
 * Blanks grid cells that fall outside an area, inside holes or on the zero cells of a mask raster.
 * For polygons, IsBlockActive() rejects a block by its rectangle alone, and Apply() then works on
 * the heights of a block, testing single cells only when the rectangle is partly covered.
 * ApplyMaskRaster() is independent of the polygons and looks up the nearest mask cell. Both write
 * kNoDataHeight in place and leave the other heights as they are.
 */
#include "engine/clouds/CAreaMask.h"

#include <opencv2/core/core_c.h>

#include <cmath>

#include "engine/clouds/GridTypes.h"
#include "engine/common/ImageRows.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

namespace {

CPgon Rectangle(const TiledGridBlock& block) {
  const Wml::Point2<double> corners[4] = {
      Wml::Point2<double>(block.left, block.bottom), Wml::Point2<double>(block.right, block.bottom),
      Wml::Point2<double>(block.right, block.top), Wml::Point2<double>(block.left, block.top)};
  return CPgon(corners, 4);
}

// The nearest integer of a value, or false when it cannot be an index below `limit`.
bool NearestIndex(double value, int limit, int& index) {
  // The range is tested on the double, before the cast, because converting an out-of-range value
  // to int is undefined. The negated form also refuses NaN. With a limit of 10, 9.4 gives index 9,
  // while 9.5 rounds to 10 and is refused.
  const double rounded = std::round(value);
  if (!(rounded >= 0 && rounded < limit)) return false;
  index = static_cast<int>(rounded);
  return true;
}

}  // namespace

bool CAreaMask::AreaBox(double box[4]) const {
  Wml::Point2<double> low;
  Wml::Point2<double> high;
  if (m_area == nullptr || !m_area->GetBoundingBox(-1, low, high)) return false;
  box[0] = low.X();
  box[1] = high.X();
  box[2] = low.Y();
  box[3] = high.Y();
  return true;
}

bool CAreaMask::IsBlockActive(const TiledGridBlock& block) const {
  if (!HasAreaOrHoles()) return true;
  const CPgon rectangle = Rectangle(block);
  if (m_area != nullptr && (rectangle & *m_area).GetContourCount() < 1) return false;
  if (m_holes != nullptr) {
    const CPgon covered = rectangle & *m_holes;
    // Full cover shows as a single contour with exactly the rectangle's area. Any smaller overlap
    // leaves the block active.
    if (covered.GetContourCount() == 1 && covered.GetArea() == rectangle.GetArea()) return false;
  }
  return true;
}

void CAreaMask::Apply(const TiledGridBlock& block, const TiledGridRasterLayout& raster,
                      IplImage* image) const {
  if (!HasAreaOrHoles()) return;
  const CPgon rectangle = Rectangle(block);
  CPgon region = rectangle;
  if (m_area != nullptr) region &= *m_area;
  if (m_holes != nullptr) region -= *m_holes;
  const double blockArea = rectangle.GetArea();
  const double keptArea = region.GetArea();
  // Equal areas mean that nothing was cut away, so the test of each cell is skipped; an area of 0
  // blanks the whole image at once.
  if (keptArea == blockArea) return;
  if (keptArea == 0) {
    cvSet(image, cvScalar(kNoDataHeight));
    return;
  }
  const double c = raster.cellSize;
  for (int j = 0; j < image->height; ++j) {
    if (j % 10 == 0) GRV_PumpMessages();
    float* cells = FloatRow(image, j);
    // block.row + j is the row in the whole raster. With yTop 100, a cell of 0.5, block row 20 and
    // j 4, y is 100 - 24 * 0.5 = 88.
    const double y = raster.yTop - (block.row + j) * c;
    for (int i = 0; i < image->width; ++i) {
      if (cells[i] == kNoDataHeight) continue;
      const double x = raster.xmin + (block.column + i) * c;
      if ((m_area != nullptr && !m_area->PtInPolygon(x, y)) ||
          (m_holes != nullptr && m_holes->PtInPolygon(x, y))) {
        cells[i] = kNoDataHeight;
      }
    }
  }
}

void ApplyMaskRaster(const TiledGridBlock& block, const TiledGridRasterLayout& raster, const IplImage* mask,
                     const double* geoTransform, IplImage* image) {
  if (mask == nullptr || geoTransform == nullptr) return;
  const double c = raster.cellSize;
  for (int j = 0; j < image->height; ++j) {
    if (j % 10 == 0) GRV_PumpMessages();
    float* cells = FloatRow(image, j);
    const double y = raster.yTop - (block.row + j) * c;
    int maskRow = 0;
    // A row outside the mask has no mask cells to look up, so all of it is blanked.
    if (!NearestIndex((y - geoTransform[3]) / geoTransform[5], mask->height, maskRow)) {
      for (int i = 0; i < image->width; ++i) cells[i] = kNoDataHeight;
      continue;
    }
    // Rows are stepped by widthStep because an IplImage row may be padded beyond its width.
    const auto* bytes = reinterpret_cast<const unsigned char*>(mask->imageData + maskRow * mask->widthStep);
    for (int i = 0; i < image->width; ++i) {
      if (cells[i] == kNoDataHeight) continue;
      const double x = raster.xmin + (block.column + i) * c;
      int maskColumn = 0;
      // The order matters: the mask byte is read only once the column is known to lie inside the
      // mask.
      if (!NearestIndex((x - geoTransform[0]) / geoTransform[1], mask->width, maskColumn) ||
          bytes[maskColumn] == 0) {
        cells[i] = kNoDataHeight;
      }
    }
  }
}

}  // namespace quivane::clouds
