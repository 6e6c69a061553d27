// The application's sampler of a reference surface: a single-band GDAL height raster (the
// project's reference GeoTIFF, a user DEM, an SRTM tile). It answers interpolated heights, the
// height of the nearest cell, and the ground point where an image pixel's ray meets the surface,
// for frame images (fenx::COrientation) and for images with rational polynomial coefficients
// (a GDAL RPC transformer).
//
// Coordinates: ground points are in the callers' system (the project's); the transformation, when
// given, turns them into the surface's system (an SRTM tile gets the project-to-WGS84
// transformation). The geotransform's rotation terms are ignored: column u = (x - g0) / g1,
// row v = (y - g3) / g5, a cell's value standing at its integer column and row, that is at the
// cell's upper-left corner. Every result that has no height is kNoHeight, the no-data height of
// every grid (-9999.0).
//
// The processing library's sampler (CCellCentreSurfaceSampler) reads the same files as GDAL does,
// each value at its cell's centre, half a cell east and south of this one. Here the corner is kept
// because the application's reference grids (BuildReferenceGrid, the Gamrel import) store in each
// cell the height sampled at its upper-left corner, and the image footprints and positions read
// them back at those points; read at the centres, each of those heights would be misplaced by half
// a cell, in the projects already made too. (The grid export, CGridResampler, reads a grid at the
// corners as well.)
//
// Any band type is read: the 5 x 5 window is read as 32-bit float whatever the band holds.
// Ownership: the dataset and both transformations stay the caller's and must outlive the sampler.
// Thread safety: the work window is a member; one sampler serves one thread at a time.
#pragma once

#include <gdal.h>

#include "engine/common/NoDataHeight.h"
#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"
#include "platform/photogrammetry/COrientation.h"

class GDALDataset;
class GDALRasterBand;
class OGRCoordinateTransformation;

class CCellCornerSurfaceSampler {
 public:
  static constexpr double kNoHeight = kNoDataHeight;

  // dataset may be null (every query then answers -9999.0 or false). inverse: from the surface's
  // system back to the callers' (kept, used by no operation); transformation: from the callers'
  // system to the surface's, applied to every query point.
  explicit CCellCornerSurfaceSampler(GDALDataset* dataset, OGRCoordinateTransformation* inverse = nullptr,
                                     OGRCoordinateTransformation* transformation = nullptr);
  virtual ~CCellCornerSurfaceSampler();
  CCellCornerSurfaceSampler(const CCellCornerSurfaceSampler&) = delete;
  CCellCornerSurfaceSampler& operator=(const CCellCornerSurfaceSampler&) = delete;

  // Bilinear height at the point, or -9999.0 closer than 5 cells to an edge, when any of the 25
  // cells of the 5 x 5 window around it holds the band's no-data value, or without a dataset.
  double GetInterpolatedHeight(Wml::Point2<double> point);
  // point.z := the interpolated height at (x, y); true when that is not -9999.0.
  bool SetPointHeightFromDEM(Wml::Point3<double>& point);
  // The value of the nearest cell (column and row rounded, halves to even), the band's no-data
  // value included; -9999.0 outside the raster or without a dataset.
  double GetDEMHeight(Wml::Point2<double> point);

  // The ground point of the pixel's ray on the surface: starting at startHeight (-9999.0: the
  // surface height under the projection centre), the pixel is projected to the current height and
  // the surface height read there, until two successive heights differ by less than 0.001 (true,
  // ground := the last projected point) or 50 rounds pass, or the surface has no height (false).
  bool IntersectImageRayWithDEM(fenx::COrientation orientation, Wml::Point2<double> pixel,
                                Wml::Point3<double>& ground, double startHeight);
  // The same for an image with rational polynomial coefficients: rpcTransformer projects the
  // pixel at a height to longitude and latitude, geoToProject (may be null) into the callers'
  // system. startHeight -9999.0 starts from the surface height under the pixel at height 0.
  bool IntersectRpcImageRayWithDEM(void* rpcTransformer, OGRCoordinateTransformation* geoToProject,
                                   Wml::Point2<double> pixel, Wml::Point3<double>& ground,
                                   double startHeight);

  GDALDataset* GetDataset() const { return m_pDataset; }
  GDALDataType GetDataType() const { return m_DataType; }
  double GetNoDataValue() const { return m_NoData; }
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  const double* GetGeoTransform() const { return m_GeoTransform; }

 private:
  static constexpr int kMaxRounds = 50;
  static constexpr double kConvergence = 0.001;

  // Applies the transformation (when set) to x and y; false when it fails.
  bool ToSurface(double& x, double& y) const;

  GDALDataset* m_pDataset = nullptr;
  GDALRasterBand* m_pBand = nullptr;
  GDALDataType m_DataType = GDT_Unknown;
  double m_NoData = kNoHeight;
  int m_Width = 0;
  int m_Height = 0;
  double m_GeoTransform[6] = {0, 0, 0, 0, 0, 0};
  OGRCoordinateTransformation* m_pInverse = nullptr;
  OGRCoordinateTransformation* m_pTransform = nullptr;
  int m_WindowSize = 5;
  float m_Window[5 * 5] = {};  // the window as read, reused by every query
};
