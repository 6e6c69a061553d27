// Sampler of the reference surface (the project's coarse DEM) at ground positions, each cell's
// height standing at the cell's centre.
//
// Heights and coordinates are doubles in the coordinate system of the raster (the project's
// system unless a transformation is given); no-data is -9999 throughout.
//
// A query interpolates bilinearly between the four cells around the position, each cell's value
// standing at the integer raster position (column, row), and answers -9999 when the whole 5 x 5
// window around the position is not valid: near the raster's edges (closer than 5 cells), where a
// window cell equals the band's no-data value, and where a cell lies below -10.
//
// Raster positions of a dataset follow GDAL's convention for the file: a GeoTIFF value stands for
// its cell's area, so position (column, row) is the centre of that cell, half a cell inside the
// geotransform's corner (GetGeoTransform returns the moved geotransform). A sampler without a
// dataset (SetGrid) takes the given geotransform as it is: position (0, 0) is its origin.
//
// The application's sampler (CCellCornerSurfaceSampler) reads the same files half a cell away, with
// each height at its cell's upper-left corner. The library reads as GDAL does because its own
// rasters are georeferenced so (the tile-raster fusions centre each height on the point where it
// was computed, the reference mesh stands on the cells' centres) and because DEMs from elsewhere
// are written so. The application writes its reference grids (<project>_Ref.gtif) with each cell
// holding the height sampled at its upper-left corner, and its image footprints and positions
// read them back there. On such a grid this sampler therefore finds each height half a cell east
// and south of where it was taken. The two stay apart: moving either one to the other's convention
// changes that side's heights and every product made from them.
//
// Thread safety: a sampler keeps work buffers and is used by one thread at a time. The dataset is
// borrowed (never closed) and may be shared by several samplers; GDAL datasets must not be read by
// two threads at once, so callers that share one hold CriticalSections::ReferenceLookup and
// CriticalSections::GdalRead around every query. A given coordinate transformation is cloned, so
// the caller's object is never used by the sampler.
#pragma once

#include <memory>
#include <opencv2/core/mat.hpp>

#include "engine/common/NoDataHeight.h"
#include "platform/maths/WmlMath.h"

class GDALDataset;
class GDALRasterBand;
class OGRCoordinateTransformation;

class CCellCentreSurfaceSampler {
 public:
  // dataset: band 1 is sampled; may be null, then every height query answers -9999 and the sampler
  //   only converts raster positions (after SetGrid).
  // parameter: stored, not used by the lookups.
  // transform: optional transformation applied to the x and y of every height query before the
  //   lookup (from the caller's system to the raster's); cloned, the caller keeps its object.
  explicit CCellCentreSurfaceSampler(GDALDataset* dataset, double parameter = 0.0,
                                     OGRCoordinateTransformation* transform = nullptr);
  virtual ~CCellCentreSurfaceSampler();
  CCellCentreSurfaceSampler(const CCellCentreSurfaceSampler&) = delete;
  CCellCentreSurfaceSampler& operator=(const CCellCentreSurfaceSampler&) = delete;

  // Gives a sampler without a dataset the geotransform (GDAL order) and size of a raster, so that
  // it converts that raster's positions (the tile grid of an area, for instance).
  void SetGrid(const double geoTransform[6], int width, int height);

  // Height of the surface at a ground position, or -9999.
  double GetDemHeight(Wml::Point2<double> position);

  // Sets point.z to GetDemHeight(point.x, point.y) (-9999 without a dataset); true when that is not
  // -9999. x and y are not changed.
  bool SetPointHeight(Wml::Point3<double>& point);

  // Ground point of a raster position (column, row): x = origin x + cell width x column,
  // y = origin y + cell height x row (rotation terms ignored; the origin is the first cell's centre
  // for a dataset, see above). With a dataset z is then set by
  // SetPointHeight; without one z is 0.
  Wml::Point3<double> PixelToGroundPoint(Wml::Point2<double> position);

  // Moves a file's geotransform (GDAL order) half a cell along both raster axes, so that raster
  // position (column, row) is the centre of that cell, where its value stands.
  static void MoveToCellCentres(double geoTransform[6]);

  GDALDataset* GetDataset() const { return m_pDataset; }
  int GetDataType() const { return m_DataType; }
  double GetNoDataValue() const { return m_NoData; }
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  const double* GetGeoTransform() const { return m_GeoTransform; }

 private:
  GDALDataset* m_pDataset = nullptr;
  GDALRasterBand* m_pBand = nullptr;
  int m_DataType = 0;
  double m_NoData = kNoDataHeight;
  int m_Width = 0;
  int m_Height = 0;
  double m_GeoTransform[6] = {0, 0, 0, 0, 0, 0};
  int m_WindowSize = 5;
  cv::Mat m_FloatWindow;  // 5 x 5 heights as read (always 32-bit float), reused by every query
  double m_Parameter = 0.0;
  std::unique_ptr<OGRCoordinateTransformation> m_pTransform;  // a clone of the caller's
};

// The name the library's callers know the sampler by; programs built against it name it so.
using CDemUtils = CCellCentreSurfaceSampler;
