#include "engine/clouds/CGridRaster.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/clouds/GridTypes.h"

namespace quivane::clouds {

namespace {

constexpr int kFillWindow = 1024;

// Silences GDAL's error printing for an operation whose failure is an expected answer.
class CQuietGdalErrors {
 public:
  CQuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~CQuietGdalErrors() { CPLPopErrorHandler(); }
};

bool SameGeoTransform(const double a[6], const double b[6]) {
  for (int i = 0; i < 6; ++i) {
    const double scale = std::max({std::fabs(a[i]), std::fabs(b[i]), 1.0});
    if (std::fabs(a[i] - b[i]) > 1e-9 * scale) return false;
  }
  return true;
}

// An output without projection matches only a run that sets none; otherwise both must name the
// same coordinate system.
bool SameProjection(const char* stored, const std::string& wanted) {
  const bool storedEmpty = stored == nullptr || *stored == '\0';
  if (storedEmpty || wanted.empty()) return storedEmpty && wanted.empty();
  OGRSpatialReferenceH a = OSRNewSpatialReference(nullptr);
  OGRSpatialReferenceH b = OSRNewSpatialReference(nullptr);
  const bool same = OSRSetFromUserInput(a, stored) == OGRERR_NONE &&
                    OSRSetFromUserInput(b, wanted.c_str()) == OGRERR_NONE && OSRIsSame(a, b);
  OSRDestroySpatialReference(a);
  OSRDestroySpatialReference(b);
  return same;
}

// GDAL 3.6 reports some failed writes (of cached blocks, of the TIFF directory, of overview
// blocks) only through its error state, while the call itself returns success. A write is checked
// by clearing the state before it and reading it after.
class CWriteCheck {
 public:
  CWriteCheck() { CPLErrorReset(); }
  bool Passed(bool result) const {
    return result && CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
  }
};

}  // namespace

std::vector<int> GridOverviewLevels(int width, int height) {
  std::vector<int> levels;
  int side = std::max(width, height);
  int level = 1;
  while (side / 2 > 512) {
    side /= 2;
    level *= 2;
    levels.push_back(level);
  }
  return levels;
}

bool CGridRaster::Create(const std::filesystem::path& path, const GridRasterGeometry& geometry,
                         bool fillByWindows, const std::string& projectionWkt) {
  Close();
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (driver == nullptr) return false;
  char** options = nullptr;
  options = CSLSetNameValue(options, "TILED", "YES");
  options = CSLSetNameValue(options, "BLOCKXSIZE", "128");
  options = CSLSetNameValue(options, "BLOCKYSIZE", "128");
  options = CSLSetNameValue(options, "BIGTIFF", "IF_NEEDED");
  m_path = path;
  m_dataset = GDALCreate(driver, path.c_str(), geometry.width, geometry.height, 1, GDT_Float32, options);
  CSLDestroy(options);
  if (m_dataset == nullptr) return false;
  m_band = GDALGetRasterBand(m_dataset, 1);
  double transform[6];
  std::copy(geometry.geoTransform, geometry.geoTransform + 6, transform);
  bool ok = GDALSetGeoTransform(m_dataset, transform) == CE_None &&
            GDALSetRasterNoDataValue(m_band, kNoDataHeight) == CE_None &&
            (projectionWkt.empty() || GDALSetProjection(m_dataset, projectionWkt.c_str()) == CE_None);
  if (ok && !fillByWindows) {
    const CWriteCheck check;
    ok = check.Passed(GDALFillRaster(m_band, kNoDataHeight, 0) == CE_None);
  }
  if (ok && fillByWindows) {
    std::vector<float> empty(static_cast<size_t>(kFillWindow) * kFillWindow, kNoDataHeight);
    for (int row = 0; ok && row < geometry.height; row += kFillWindow) {
      for (int column = 0; ok && column < geometry.width; column += kFillWindow) {
        ok = WriteWindow(column, row, std::min(kFillWindow, geometry.width - column),
                         std::min(kFillWindow, geometry.height - row), empty.data());
      }
    }
  }
  // GDAL writes the blocks of a new file that hold only no-data when the file is closed. Closing
  // it here gives every block its place in the file at once, so that later writes only overwrite
  // and a full disk cannot leave a block half-written, and it shows now whether the grid fits.
  ok = ok && Reopen();
  if (!ok) {
    Close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  return ok;
}

bool CGridRaster::OpenMatching(const std::filesystem::path& path, const GridRasterGeometry& geometry,
                               const std::string& projectionWkt) {
  Close();
  GDALAllRegister();
  {
    CQuietGdalErrors quiet;
    m_dataset = GDALOpen(path.c_str(), GA_Update);
  }
  if (m_dataset == nullptr) return false;
  m_path = path;
  double transform[6];
  const char* projection = GDALGetProjectionRef(m_dataset);
  const bool matches =
      GDALGetRasterXSize(m_dataset) == geometry.width && GDALGetRasterYSize(m_dataset) == geometry.height &&
      GDALGetRasterCount(m_dataset) == 1 &&
      GDALGetRasterDataType(GDALGetRasterBand(m_dataset, 1)) == GDT_Float32 &&
      GDALGetGeoTransform(m_dataset, transform) == CE_None &&
      SameGeoTransform(transform, geometry.geoTransform) && SameProjection(projection, projectionWkt);
  if (!matches) {
    Close();
    return false;
  }
  m_band = GDALGetRasterBand(m_dataset, 1);
  return true;
}

bool CGridRaster::Reopen() {
  if (m_dataset == nullptr) return false;
  if (!Close()) return false;
  {
    CQuietGdalErrors quiet;
    m_dataset = GDALOpen(m_path.c_str(), GA_Update);
  }
  if (m_dataset == nullptr) return false;
  m_band = GDALGetRasterBand(m_dataset, 1);
  return m_band != nullptr;
}

bool CGridRaster::Close() {
  if (m_dataset == nullptr) return true;
  const CWriteCheck check;  // the close writes what the block cache and the TIFF directory still hold
  GDALClose(m_dataset);
  m_dataset = nullptr;
  m_band = nullptr;
  return check.Passed(true);
}

bool CGridRaster::ReadWindow(int column, int row, int columns, int rows, float* cells) {
  if (m_band == nullptr) return false;
  return GDALRasterIO(m_band, GF_Read, column, row, columns, rows, cells, columns, rows, GDT_Float32, 0, 0) ==
         CE_None;
}

bool CGridRaster::WriteWindow(int column, int row, int columns, int rows, const float* cells) {
  if (m_band == nullptr) return false;
  const CWriteCheck check;
  return check.Passed(GDALRasterIO(m_band, GF_Write, column, row, columns, rows, const_cast<float*>(cells),
                                   columns, rows, GDT_Float32, 0, 0) == CE_None);
}

bool CGridRaster::Flush() {
  if (m_dataset == nullptr) return false;
  const CWriteCheck check;
  GDALFlushCache(m_dataset);
  return check.Passed(true);
}

int CGridRaster::OverviewCount() const { return m_band == nullptr ? 0 : GDALGetOverviewCount(m_band); }

bool CGridRaster::BuildOverviews(const std::vector<int>& levels) {
  if (m_dataset == nullptr) return false;
  if (levels.empty()) return true;
  std::vector<int> list(levels);
  const CWriteCheck check;
  return check.Passed(GDALBuildOverviews(m_dataset, "NEAREST", static_cast<int>(list.size()), list.data(), 0,
                                         nullptr, nullptr, nullptr) == CE_None);
}

}  // namespace quivane::clouds
