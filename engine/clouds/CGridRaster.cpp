#include "engine/clouds/CGridRaster.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/clouds/GridTypes.h"
#include "engine/common/GeoTiffOptions.h"
#include "platform/tools/CQuietGdalErrors.h"
#include "platform/tools/LocalPaths.h"

namespace quivane::clouds {

namespace {

constexpr int kFillWindow = 1024;
constexpr int kGridBlockSide = 128;  // the file's tiles, in cells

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
  OGRSpatialReference a;
  OGRSpatialReference b;
  return a.SetFromUserInput(stored) == OGRERR_NONE && b.SetFromUserInput(wanted.c_str()) == OGRERR_NONE &&
         a.IsSame(&b);
}

// `what` failed, with GDAL's message of the failure when it left one.
CStatus GdalFailure(const std::string& what) {
  const char* message = CPLGetLastErrorMsg();
  return CStatus::Failed(message != nullptr && *message != '\0' ? what + ": " + message : what);
}

// GDAL 3.6 reports some failed writes (of cached blocks, of the TIFF directory, of overview
// blocks) only through its error state, while the call itself returns success. A write is checked
// by clearing the state before it and reading it after.
class CWriteCheck {
 public:
  CWriteCheck() { CPLErrorReset(); }
  // Done when the call succeeded and GDAL recorded no failure meanwhile; else `what` failed.
  CStatus Result(bool succeeded, const char* what) const {
    const bool passed = succeeded && CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
    return passed ? CStatus::Ok() : GdalFailure(what);
  }
};

// The grid this builder wrote, for update: a regular file read by the GeoTIFF driver alone, so
// that whatever else stands at its name (a .vrt whose band is a file elsewhere, a link) or beside
// it (an overview file) takes no write.
GDALDatasetH OpenOwn(const std::filesystem::path& path) {
  CQuietGdalErrors quiet;
  return GDALDataset::ToHandle(OpenOwnGeoTiff(path.c_str(), GDAL_OF_UPDATE));
}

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

CStatus CGridRaster::Create(const std::filesystem::path& path, const GridRasterGeometry& geometry,
                            bool fillByWindows, const std::string& projectionWkt) {
  static_cast<void>(Close());
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (driver == nullptr) return CStatus::Failed("GDAL's GeoTIFF driver is not available");
  const CPLStringList options = TiledGeoTiffOptions(kGridBlockSide);
  m_path = path;
  CPLErrorReset();
  m_dataset =
      GDALCreate(driver, path.c_str(), geometry.width, geometry.height, 1, GDT_Float32, options.List());
  if (m_dataset == nullptr) return GdalFailure("the grid cannot be created");
  m_band = GDALGetRasterBand(m_dataset, 1);
  CStatus status = SetGeoreference(geometry, projectionWkt);
  if (status) status = fillByWindows ? FillByWindows(geometry) : Fill();
  // GDAL writes the blocks of a new file that hold only no-data when the file is closed. Closing
  // it here gives every block its place in the file at once, so that later writes only overwrite
  // and a full disk cannot leave a block half-written, and it shows now whether the grid fits.
  if (status) status = Reopen();
  if (!status) {
    static_cast<void>(Close());  // the file goes, whatever its close says
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  return status;
}

CStatus CGridRaster::SetGeoreference(const GridRasterGeometry& geometry, const std::string& projectionWkt) {
  double transform[6];
  std::copy(geometry.geoTransform, geometry.geoTransform + 6, transform);
  CPLErrorReset();
  const bool set = GDALSetGeoTransform(m_dataset, transform) == CE_None &&
                   GDALSetRasterNoDataValue(m_band, kNoDataHeight) == CE_None &&
                   (projectionWkt.empty() || GDALSetProjection(m_dataset, projectionWkt.c_str()) == CE_None);
  return set ? CStatus::Ok() : GdalFailure("the grid's georeferencing cannot be set");
}

CStatus CGridRaster::Fill() {
  const CWriteCheck check;
  return check.Result(GDALFillRaster(m_band, kNoDataHeight, 0) == CE_None, "the grid cannot be filled");
}

CStatus CGridRaster::FillByWindows(const GridRasterGeometry& geometry) {
  std::vector<float> empty(static_cast<size_t>(kFillWindow) * kFillWindow, kNoDataHeight);
  for (int row = 0; row < geometry.height; row += kFillWindow) {
    for (int column = 0; column < geometry.width; column += kFillWindow) {
      CStatus written = WriteWindow(column, row, std::min(kFillWindow, geometry.width - column),
                                    std::min(kFillWindow, geometry.height - row), empty.data());
      if (!written) return written;
    }
  }
  return CStatus::Ok();
}

bool CGridRaster::OpenMatching(const std::filesystem::path& path, const GridRasterGeometry& geometry,
                               const std::string& projectionWkt, std::string* mismatch) {
  static_cast<void>(Close());
  std::string ignored;
  std::string& why = mismatch != nullptr ? *mismatch : ignored;
  why.clear();
  // A file with other names (a hard link, as a backup made with links leaves it) is another file
  // too: what a resume writes would land there as well.
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && status.st_nlink > 1) {
    why = "it is a file with other names too (a hard link)";
    return false;
  }
  m_dataset = OpenOwn(path);
  if (m_dataset == nullptr) {
    why = "it is not a regular GeoTIFF file";
    return false;
  }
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
    static_cast<void>(Close());  // opened for reading its geometry only: nothing was written
    why = "its size, band, georeferencing or coordinate system differ from this run's";
    return false;
  }
  m_band = GDALGetRasterBand(m_dataset, 1);
  return true;
}

CStatus CGridRaster::Reopen() {
  if (m_dataset == nullptr) return CStatus::Failed("the grid is not open");
  CStatus closed = Close();
  if (!closed) return closed;
  CPLErrorReset();
  m_dataset = OpenOwn(m_path);
  if (m_dataset == nullptr) return GdalFailure("the grid cannot be opened again");
  m_band = GDALGetRasterBand(m_dataset, 1);
  return m_band != nullptr ? CStatus::Ok() : CStatus::Failed("the grid opened again has no band");
}

CStatus CGridRaster::Close() {
  if (m_dataset == nullptr) return CStatus::Ok();
  const CWriteCheck check;  // the close writes what the block cache and the TIFF directory still hold
  GDALClose(m_dataset);
  m_dataset = nullptr;
  m_band = nullptr;
  return check.Result(true, "the grid's last cells cannot be written");
}

CStatus CGridRaster::ReadWindow(int column, int row, int columns, int rows, float* cells) {
  if (m_band == nullptr) return CStatus::Failed("the grid is not open");
  CPLErrorReset();
  const bool read = GDALRasterIO(m_band, GF_Read, column, row, columns, rows, cells, columns, rows,
                                 GDT_Float32, 0, 0) == CE_None;
  return read ? CStatus::Ok() : GdalFailure("the grid's cells cannot be read back");
}

CStatus CGridRaster::WriteWindow(int column, int row, int columns, int rows, const float* cells) {
  if (m_band == nullptr) return CStatus::Failed("the grid is not open");
  const CWriteCheck check;
  return check.Result(GDALRasterIO(m_band, GF_Write, column, row, columns, rows, const_cast<float*>(cells),
                                   columns, rows, GDT_Float32, 0, 0) == CE_None,
                      "the grid's cells cannot be written");
}

CStatus CGridRaster::Flush() {
  if (m_dataset == nullptr) return CStatus::Failed("the grid is not open");
  const CWriteCheck check;
  GDALFlushCache(m_dataset);
  return check.Result(true, "the grid's cells cannot be written to its file");
}

int CGridRaster::OverviewCount() const { return m_band == nullptr ? 0 : GDALGetOverviewCount(m_band); }

CStatus CGridRaster::BuildOverviews(const std::vector<int>& levels) {
  if (m_dataset == nullptr) return CStatus::Failed("the grid is not open");
  if (levels.empty()) return CStatus::Ok();
  std::vector<int> list(levels);
  const CWriteCheck check;
  return check.Result(GDALBuildOverviews(m_dataset, "NEAREST", static_cast<int>(list.size()), list.data(), 0,
                                         nullptr, nullptr, nullptr) == CE_None,
                      "the grid's overviews cannot be built");
}

}  // namespace quivane::clouds
