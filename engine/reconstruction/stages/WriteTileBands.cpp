// The tile band file (.r5): the height grids of a tile's stereo pairs as one multi-band GeoTIFF.
#include "engine/reconstruction/stages/WriteTileBands.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/common/GeoTiffOptions.h"
#include "engine/common/NoDataHeight.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"
#include "platform/photogrammetry/GDALExtractROI.h"

using quivane::CStatus;

namespace {

// Side of the file's square blocks.
constexpr int kBlockSide = 128;
// Overviews halve the larger side until it is at most this.
constexpr int kOverviewTargetSide = 512;

// The grids that go into the file: non-null, all of the first one's size and depth.
std::vector<IplImage*> SelectGrids(const std::vector<IplImage*>& grids) {
  std::vector<IplImage*> selected;
  for (IplImage* grid : grids) {
    if (!grid) continue;
    if (!selected.empty() && (grid->width != selected[0]->width || grid->height != selected[0]->height ||
                              grid->depth != selected[0]->depth || grid->nChannels != selected[0]->nChannels))
      continue;
    selected.push_back(grid);
  }
  return selected;
}

// Overview factors 2, 4, 8, ... for each halving that the larger side needs to reach 512 or less.
std::vector<int> OverviewFactors(int width, int height) {
  std::vector<int> factors;
  for (int side = std::max(width, height), factor = 2; side > kOverviewTargetSide; side /= 2, factor *= 2)
    factors.push_back(factor);
  return factors;
}

// Writes the bands into a new file at `path`; true when GDAL reported no error up to the close.
bool WriteFile(const std::vector<IplImage*>& grids, GDALDataType type, const double* geoTransform,
               const std::string& path, bool withOverviews) {
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (!driver) return false;
  const int width = grids[0]->width, height = grids[0]->height;
  const CPLStringList options = quivane::TiledGeoTiffOptions(kBlockSide);
  CPLErrorReset();
  GDALDatasetH dataset =
      GDALCreate(driver, path.c_str(), width, height, static_cast<int>(grids.size()), type, options.List());
  if (!dataset) return false;

  double transform[6];
  std::copy(geoTransform, geoTransform + 6, transform);
  bool ok = GDALSetGeoTransform(dataset, transform) == CE_None;
  const int pixelBytes = GDALGetDataTypeSizeBytes(type);
  for (size_t b = 0; ok && b < grids.size(); ++b) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, static_cast<int>(b) + 1);
    ok = GDALSetRasterNoDataValue(band, kNoDataHeight) == CE_None &&
         GDALRasterIO(band, GF_Write, 0, 0, width, height, grids[b]->imageData, width, height, type,
                      pixelBytes, grids[b]->widthStep) == CE_None;
  }
  std::vector<int> factors = withOverviews ? OverviewFactors(width, height) : std::vector<int>();
  if (ok && !factors.empty())
    ok = GDALBuildOverviews(dataset, "NEAREST", static_cast<int>(factors.size()), factors.data(), 0, nullptr,
                            nullptr, nullptr) == CE_None;
  GDALClose(dataset);  // flushes the blocks; failures show as GDAL errors
  return ok && CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

// GDAL's last message on this thread as the end of a reason (": <message>"), empty when it said none.
std::string GdalMessage() {
  const char* message = CPLGetLastErrorMsg();
  return message && *message ? std::string(": ") + message : std::string();
}

}  // namespace

CStatus WriteTileBands(std::vector<IplImage*> grids, const double* geoTransform, CString path,
                       int withOverviews) {
  const std::vector<IplImage*> selected = SelectGrids(grids);
  if (selected.empty()) return CStatus::Failed("no grid to write");
  if (!geoTransform) return CStatus::Failed("no geotransform");
  if (path.IsEmpty()) return CStatus::Failed("no file name");
  if (selected[0]->nChannels != 1) return CStatus::Failed("the grids have more than one channel");
  const GDALDataType type = GetGDALDataType(selected[0]->depth);
  if (type == GDT_Unknown) return CStatus::Failed("the grids' depth has no GDAL type");

  const std::filesystem::path target(path.GetString());
  RemoveStaleTemporaries(target.string());  // of runs that were killed while writing this tile
  const std::filesystem::path temporary = ClaimTemporaryBeside(target.string());
  if (temporary.empty()) return CStatus::WriteFailed("no temporary file can be created beside it");
  if (!WriteFile(selected, type, geoTransform, temporary.string(), withOverviews != 0)) {
    RemoveQuietly(temporary);
    return CStatus::WriteFailed("the file cannot be written" + GdalMessage());
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    RemoveQuietly(temporary);
    return CStatus::WriteFailed("the complete file cannot take its name: " + error.message());
  }
  return CStatus::Ok();
}
