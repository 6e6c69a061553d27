// Sampler of the reference surface at ground positions.
#include "engine/reconstruction/CCellCentreSurfaceSampler.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>

namespace {
// Cells below this height count as invalid (sea-level artefacts and negative no-data codes).
constexpr float kLowestValidHeight = -10.0f;
}  // namespace

CCellCentreSurfaceSampler::CCellCentreSurfaceSampler(GDALDataset* dataset, double parameter,
                                                     OGRCoordinateTransformation* transform)
    : m_pDataset(dataset), m_Parameter(parameter) {
  if (m_pDataset && m_pDataset->GetRasterCount() >= 1) {
    m_pBand = m_pDataset->GetRasterBand(1);
    m_DataType = m_pBand->GetRasterDataType();
    // Taken whether or not the band declares one: GDAL's own default then applies.
    m_NoData = m_pBand->GetNoDataValue();
    m_Width = m_pDataset->GetRasterXSize();
    m_Height = m_pDataset->GetRasterYSize();
    if (m_pDataset->GetGeoTransform(m_GeoTransform) == CE_None)
      MoveToCellCentres(m_GeoTransform);
    else
      for (double& term : m_GeoTransform) term = 0.0;
  }
  if (transform) m_pTransform.reset(transform->Clone());
  m_FloatWindow.create(m_WindowSize, m_WindowSize, CV_32FC1);
}

CCellCentreSurfaceSampler::~CCellCentreSurfaceSampler() = default;

void CCellCentreSurfaceSampler::MoveToCellCentres(double geoTransform[6]) {
  geoTransform[0] += 0.5 * (geoTransform[1] + geoTransform[2]);
  geoTransform[3] += 0.5 * (geoTransform[4] + geoTransform[5]);
}

void CCellCentreSurfaceSampler::SetGrid(const double geoTransform[6], int width, int height) {
  for (int i = 0; i < 6; ++i) m_GeoTransform[i] = geoTransform[i];
  m_Width = width;
  m_Height = height;
}

double CCellCentreSurfaceSampler::GetDemHeight(Wml::Point2<double> position) {
  if (!m_pBand) return kNoDataHeight;
  double x = position[0], y = position[1];
  if (m_pTransform && !m_pTransform->Transform(1, &x, &y)) return kNoDataHeight;

  const double column = (x - m_GeoTransform[0]) / m_GeoTransform[1];
  const double row = (y - m_GeoTransform[3]) / m_GeoTransform[5];
  // A raster without geotransform gives no finite position.
  if (!std::isfinite(column) || !std::isfinite(row)) return kNoDataHeight;
  // The margin is the whole window size, not half of it.
  if (column < m_WindowSize || row < m_WindowSize || column > m_Width - m_WindowSize ||
      row > m_Height - m_WindowSize)
    return kNoDataHeight;

  const int half = m_WindowSize / 2;
  const int c0 = static_cast<int>(column) - half;
  const int r0 = static_cast<int>(row) - half;
  // Every band type is read as 32-bit float, so the buffer always matches what GDAL writes.
  if (m_pBand->RasterIO(GF_Read, c0, r0, m_WindowSize, m_WindowSize, m_FloatWindow.ptr<float>(), m_WindowSize,
                        m_WindowSize, GDT_Float32, 0, 0) != CE_None)
    return kNoDataHeight;

  // The whole window must be valid, though only four of its cells are interpolated. The no-data
  // value is compared at the precision of the window, as GDAL stores it in a float band.
  const float noData = static_cast<float>(m_NoData);
  for (int i = 0; i < m_WindowSize; ++i) {
    const float* cells = m_FloatWindow.ptr<float>(i);
    for (int j = 0; j < m_WindowSize; ++j) {
      if (cells[j] == noData || !(cells[j] >= kLowestValidHeight)) return kNoDataHeight;
    }
  }

  // Window cell (i, j) stands at the integer position (i, j): bilinear between the four cells
  // whose upper-left corners surround the position.
  const int i = static_cast<int>(column) - c0, j = static_cast<int>(row) - r0;
  const double a = column - static_cast<int>(column), b = row - static_cast<int>(row);
  const float* upper = m_FloatWindow.ptr<float>(j);
  const float* lower = m_FloatWindow.ptr<float>(j + 1);
  const double value =
      (1 - b) * ((1 - a) * upper[i] + a * upper[i + 1]) + b * ((1 - a) * lower[i] + a * lower[i + 1]);
  // The height is a 32-bit value, as the window's cells are.
  return static_cast<double>(static_cast<float>(value));
}

bool CCellCentreSurfaceSampler::SetPointHeight(Wml::Point3<double>& point) {
  point[2] = GetDemHeight(Wml::Point2<double>(point[0], point[1]));
  return point[2] != kNoDataHeight;
}

Wml::Point3<double> CCellCentreSurfaceSampler::PixelToGroundPoint(Wml::Point2<double> position) {
  Wml::Point3<double> point(m_GeoTransform[1] * position[0] + m_GeoTransform[0],
                            m_GeoTransform[5] * position[1] + m_GeoTransform[3], 0.0);
  if (m_pDataset) SetPointHeight(point);
  return point;
}
