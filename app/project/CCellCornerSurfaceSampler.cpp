/*
 * Turns positions into fractional columns and rows of a raster band and reads heights there,
 * either blended from four cells or taken from one. The two ray searches build on the blended
 * read: they project a pixel to an assumed height, read the surface at that spot and repeat with
 * the height found. Failures travel as kNoHeight from the point queries and as false from the
 * searches. The blended read refills the member window, so calls on one object must not overlap.
 */
#include "app/project/CCellCornerSurfaceSampler.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>

CCellCornerSurfaceSampler::CCellCornerSurfaceSampler(GDALDataset* dataset,
                                                     OGRCoordinateTransformation* inverse,
                                                     OGRCoordinateTransformation* transformation)
    : m_pDataset(dataset), m_pInverse(inverse), m_pTransform(transformation) {
  if (!m_pDataset || m_pDataset->GetRasterCount() < 1) {
    // A dataset without bands is treated like a null one, so the queries' test of m_pDataset also
    // guards m_pBand, which stays null here.
    m_pDataset = nullptr;
    return;
  }
  m_pBand = m_pDataset->GetRasterBand(1);
  m_DataType = m_pBand->GetRasterDataType();
  m_NoData = m_pBand->GetNoDataValue();
  m_Width = m_pDataset->GetRasterXSize();
  m_Height = m_pDataset->GetRasterYSize();
  if (m_pDataset->GetGeoTransform(m_GeoTransform) != CE_None) {
    // With zeros the later divisions give infinity or NaN, which the range tests reject, so point
    // queries answer kNoHeight.
    for (double& value : m_GeoTransform) value = 0.0;
  }
}

CCellCornerSurfaceSampler::~CCellCornerSurfaceSampler() = default;

bool CCellCornerSurfaceSampler::ToSurface(double& x, double& y) const {
  if (!m_pTransform) return true;
  // Transform overwrites x and y in place, so callers pass local copies.
  return m_pTransform->Transform(1, &x, &y) != FALSE;
}

double CCellCornerSurfaceSampler::GetInterpolatedHeight(Wml::Point2<double> point) {
  if (!m_pDataset) return kNoHeight;
  double x = point.X(), y = point.Y();
  if (!ToSurface(x, y)) return kNoHeight;
  const double u = (x - m_GeoTransform[0]) / m_GeoTransform[1];
  const double v = (y - m_GeoTransform[3]) / m_GeoTransform[5];
  // The margin of 5 keeps the window inside the raster: u = 5 starts it at column 3, u = m_Width -
  // 5 ends it at column m_Width - 3. A raster under 10 cells wide or high yields no heights.
  const double window = m_WindowSize;
  // Written so that NaN positions (a ray that met no height) fail too.
  if (!(u >= window && v >= window && u <= m_Width - window && v <= m_Height - window)) return kNoHeight;
  const int half = m_WindowSize / 2;
  // For u = 10.3 the window covers columns 8 to 12. The cast follows the range test because
  // converting NaN to int is undefined.
  const int x0 = static_cast<int>(u) - half;
  const int y0 = static_cast<int>(v) - half;
  // Float32 whatever the band's type: GDAL converts, so Int32, UInt32 and Float64 surfaces keep
  // their heights.
  for (int row = 0; row < m_WindowSize; ++row) {
    if (m_pBand->RasterIO(GF_Read, x0, y0 + row, m_WindowSize, 1, m_Window + row * m_WindowSize, m_WindowSize,
                          1, GDT_Float32, 0, 0) != CE_None) {
      return kNoHeight;
    }
  }
  // Narrowed like the samples; a double such as -9999.9 would never equal its float copy.
  const float noData = static_cast<float>(m_NoData);
  for (float value : m_Window) {
    if (value == noData) return kNoHeight;
  }
  // Bilinear at the position inside the window, in float as the image library computes it.
  const double a = std::floor(u), b = std::floor(v);
  const float fx = static_cast<float>(u - a), fy = static_cast<float>(v - b);
  const int column = static_cast<int>(a) - x0, row = static_cast<int>(b) - y0;
  // With u = 10.3 and v = 20.6, column and row are both 2, so top is m_Window[12] and bottom
  // m_Window[17].
  const float* top = m_Window + row * m_WindowSize + column;
  const float* bottom = top + m_WindowSize;
  const float height =
      (top[0] * (1.0f - fx) + top[1] * fx) * (1.0f - fy) + (bottom[0] * (1.0f - fx) + bottom[1] * fx) * fy;
  return height;
}

bool CCellCornerSurfaceSampler::SetPointHeightFromDEM(Wml::Point3<double>& point) {
  // Z is overwritten even on failure, so the caller's earlier height is lost.
  point.Z() = GetInterpolatedHeight(Wml::Point2<double>(point.X(), point.Y()));
  return point.Z() != kNoHeight;
}

double CCellCornerSurfaceSampler::GetDEMHeight(Wml::Point2<double> point) {
  if (!m_pDataset) return kNoHeight;
  double x = point.X(), y = point.Y();
  if (!ToSurface(x, y)) return kNoHeight;
  const double u = std::nearbyint((x - m_GeoTransform[0]) / m_GeoTransform[1]);
  const double v = std::nearbyint((y - m_GeoTransform[3]) / m_GeoTransform[5]);
  // Tested after rounding, so -0.4 still counts as column 0.
  if (!(u >= 0 && v >= 0 && u <= m_Width - 1 && v <= m_Height - 1)) return kNoHeight;
  double value = kNoHeight;
  if (m_pBand->RasterIO(GF_Read, static_cast<int>(u), static_cast<int>(v), 1, 1, &value, 1, 1, GDT_Float64, 0,
                        0) != CE_None) {
    return kNoHeight;
  }
  return value;
}

bool CCellCornerSurfaceSampler::IntersectImageRayWithDEM(fenx::COrientation orientation,
                                                         Wml::Point2<double> pixel,
                                                         Wml::Point3<double>& ground, double startHeight) {
  if (!m_pDataset) return false;
  double height = startHeight;
  if (height == kNoHeight) {
    const Wml::Point3<double>& centre = orientation.GetN();
    height = GetInterpolatedHeight(Wml::Point2<double>(centre.X(), centre.Y()));
    if (height == kNoHeight) return false;
  }
  // No real height lies near this value, so convergence takes at least two rounds, even from an
  // exact start.
  double previous = kNoHeight;
  for (int round = 0; round < kMaxRounds; ++round) {
    ground = orientation.PixToPt3d(pixel, height);
    const double surface = GetInterpolatedHeight(Wml::Point2<double>(ground.X(), ground.Y()));
    if (surface == kNoHeight) return false;
    // Starting at 100 with surfaces 120, 118 and 118.0004, the third round succeeds and ground
    // keeps height 118, the one it was projected at.
    if (std::fabs(previous - surface) < kConvergence) return true;
    previous = surface;
    height = surface;
  }
  return false;
}

bool CCellCornerSurfaceSampler::IntersectRpcImageRayWithDEM(void* rpcTransformer,
                                                            OGRCoordinateTransformation* geoToProject,
                                                            Wml::Point2<double> pixel,
                                                            Wml::Point3<double>& ground, double startHeight) {
  if (!rpcTransformer) return false;
  // The pixel projected at a height to the ground, in the callers' system.
  auto project = [&](double height, double& x, double& y) {
    // A copy, since the transformer takes z by pointer. The call reports failure both by its
    // result and by the point's own flag, hence two tests.
    double z = height;
    int success = FALSE;
    x = pixel.X();
    y = pixel.Y();
    if (!GDALRPCTransform(rpcTransformer, FALSE, 1, &x, &y, &z, &success) || !success) return false;
    return !geoToProject || geoToProject->Transform(1, &x, &y) != FALSE;
  };
  double height = startHeight;
  if (height == kNoHeight) {
    double x = 0, y = 0;
    if (!project(0.0, x, y)) return false;
    height = GetInterpolatedHeight(Wml::Point2<double>(x, y));
    if (height == kNoHeight) return false;
  }
  double previous = kNoHeight;
  for (int round = 0; round < kMaxRounds; ++round) {
    double x = 0, y = 0;
    if (!project(height, x, y)) return false;
    // Z is the height put in, not one returned by the transformations.
    ground = Wml::Point3<double>(x, y, height);
    const double surface = GetInterpolatedHeight(Wml::Point2<double>(x, y));
    if (surface == kNoHeight) return false;
    if (std::fabs(previous - surface) < kConvergence) return true;
    previous = surface;
    height = surface;
  }
  return false;
}
