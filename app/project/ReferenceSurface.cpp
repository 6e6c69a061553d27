#include "app/project/ReferenceSurface.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <opencv2/core/core_c.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "app/common/SessionLog.h"
#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CSampledSurface.h"
#include "app/project/FolderFiles.h"
#include "app/project/ProfileText.h"
#include "app/project/ReadDemToFloatImage.h"
#include "engine/common/GeoTiffOptions.h"
#include "engine/common/NoDataHeight.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CLocaleScope.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/FilePaths.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/tools/LocalPaths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBlockSize = 256;

fs::path ProgramFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path(error) : program.parent_path();
}

bool IsTileBandType(GDALDataType type) {
  return type == GDT_UInt16 || type == GDT_Int16 || type == GDT_Float32;
}

// Whether the point, in project coordinates, falls on a cell of the tile.
bool TileCoversPoint(GDALDataset& tile, const double g[6], OGRCoordinateTransformation& toWgs84,
                     const Wml::Point3<double>& point) {
  if (point.X() == 0.0 && point.Y() == 0.0 && point.Z() == 0.0) return false;
  double x = point.X(), y = point.Y();
  if (!toWgs84.Transform(1, &x, &y) || !std::isfinite(x) || !std::isfinite(y)) return false;
  const double column = std::round((x - g[0]) / g[1]);
  const double row = std::round((y - g[3]) / g[5]);
  return column >= 0 && column < tile.GetRasterXSize() && row >= 0 && row < tile.GetRasterYSize();
}

// The size of one tile cell at the box centre in project units: the side of a square of the
// cell's area. 0 when it cannot be computed.
double ReferenceCell(CLadrimoDoc& document, const double t[6], const CGroundBox& box) {
  double lon = 0.5 * (box.minX + box.maxX), lat = 0.5 * (box.minY + box.maxY);
  if (!document.m_pProjectToWgs84->Transform(1, &lon, &lat)) return 0.0;
  double xs[4] = {lon - 0.5 * t[1], lon + 0.5 * t[1], lon, lon};
  double ys[4] = {lat, lat, lat - 0.5 * t[5], lat + 0.5 * t[5]};
  if (!document.m_pWgs84ToProject->Transform(4, xs, ys)) return 0.0;
  const double across = std::hypot(xs[1] - xs[0], ys[1] - ys[0]);
  const double along = std::hypot(xs[3] - xs[2], ys[3] - ys[2]);
  const double cell = std::sqrt(across * along);
  return std::isfinite(cell) && cell > 0.0 ? cell : 0.0;
}

// A tile and sampler held by hand, taken over (and released with the holder).
CSampledSurface Adopt(GDALDataset* dataset, CCellCornerSurfaceSampler* sampler) {
  CSampledSurface held;
  held.dataset.reset(dataset);
  held.sampler.reset(sampler);
  return held;
}

// The held pair handed to pointers kept by hand.
void HandOver(CSampledSurface& held, GDALDataset*& dataset, CCellCornerSurfaceSampler*& sampler) {
  sampler = held.sampler.release();
  dataset = held.dataset.release();
}

// The cells of a side, 0 when there is none or more than a raster can hold.
int CellCount(double length, double cell) {
  const double count = std::trunc(length / cell);
  return count >= 1.0 && count <= INT_MAX ? static_cast<int>(count) : 0;
}

// The grid's world file as GDAL writes one (its own TFW option): the six terms, the origin at the
// centre of the upper-left cell, ten decimals with a decimal point whatever the locale.
void WriteGridWorldFile(const fs::path& path, const double g[6]) {
  const CLocaleScope decimalPoint;
  char text[512];
  std::snprintf(text, sizeof text, "%.10f\n%.10f\n%.10f\n%.10f\n%.10f\n%.10f\n", g[1], g[4], g[2], g[5],
                g[0] + 0.5 * g[1] + 0.5 * g[2], g[3] + 0.5 * g[4] + 0.5 * g[5]);
  WriteFileAtomically(path.string(), text);
}

}  // namespace

void CGroundBox::Add(double x, double y) {
  minX = std::min(minX, x);
  minY = std::min(minY, y);
  maxX = std::max(maxX, x);
  maxY = std::max(maxY, y);
}

CString DefaultSrtmFolder() {
  return CString((ProgramFolder() / ".." / "support").lexically_normal().string());
}

std::vector<fs::path> SrtmSupportFolders() {
  const fs::path program = ProgramFolder();
  return {fs::path(GetProfileText(kSrtmSection, kSrtmFolderKey, DefaultSrtmFolder()).ToStdString()),
          (program / ".." / ".." / "support").lexically_normal(),
          (program / ".." / ".." / ".." / "support").lexically_normal()};
}

int FindSrtmTiles(CLadrimoDoc& document, CSampledSurface& tile,
                  const CArray<Wml::Point3<double>>* groundPoints) {
  return FindSrtmTilesIn(SrtmSupportFolders(), document, tile, groundPoints);
}

int FindSrtmTiles(CLadrimoDoc& document, GDALDataset*& tile, CCellCornerSurfaceSampler*& sampler,
                  const CArray<Wml::Point3<double>>* groundPoints) {
  return FindSrtmTilesIn(SrtmSupportFolders(), document, tile, sampler, groundPoints);
}

int FindSrtmTilesIn(const std::vector<fs::path>& folders, CLadrimoDoc& document, CSampledSurface& tile,
                    const CArray<Wml::Point3<double>>* groundPoints) {
  tile.Release();
  if (!groundPoints) return 0;
  for (const fs::path& folder : folders) {
    for (const fs::path& file : FindMatchingFiles(folder, "*.tif")) {
      GDALDataset* found = nullptr;
      if (TryOpenSrtmTile(document, file.c_str(), groundPoints, found)) {
        tile.dataset.reset(found);
        tile.sampler = std::make_unique<CCellCornerSurfaceSampler>(found, document.m_pWgs84ToProject,
                                                                   document.m_pProjectToWgs84);
        return 1;
      }
    }
  }
  return 0;
}

int FindSrtmTilesIn(const std::vector<fs::path>& folders, CLadrimoDoc& document, GDALDataset*& tile,
                    CCellCornerSurfaceSampler*& sampler, const CArray<Wml::Point3<double>>* groundPoints) {
  CSampledSurface held = Adopt(tile, sampler);
  const int found = FindSrtmTilesIn(folders, document, held, groundPoints);
  HandOver(held, tile, sampler);
  return found;
}

int TryOpenSrtmTile(CLadrimoDoc& document, const char* path, const CArray<Wml::Point3<double>>* groundPoints,
                    GDALDataset*& tile) {
  if (!document.m_pProjectToWgs84 || !path || !*path || !groundPoints) return 0;
  if (tile) GDALClose(tile);
  tile = nullptr;
  GDALDatasetUniquePtr opened(OpenLocalRaster(path));
  if (!opened) return 0;
  double g[6] = {0, 1, 0, 0, 0, 1};
  const bool usable = opened->GetRasterCount() == 1 &&
                      IsTileBandType(opened->GetRasterBand(1)->GetRasterDataType()) &&
                      opened->GetGeoTransform(g) == CE_None && g[1] != 0.0 && g[5] != 0.0;
  if (usable) {
    for (const Wml::Point3<double>& point : *groundPoints) {
      if (TileCoversPoint(*opened, g, *document.m_pProjectToWgs84, point)) {
        tile = opened.release();
        return 1;
      }
    }
  }
  return 0;
}

int BuildReferenceGrid(CLadrimoDoc& document, CString& path, GDALDataset* tile,
                       CCellCornerSurfaceSampler* sampler, const CGroundBox& box, int largestSide,
                       double largestGsd, CProgressCtrl* progress) {
  const fs::path projectFile(document.GetPathName().ToStdString());
  path = CString((projectFile.parent_path() / (projectFile.stem().string() + "_Ref.gtif")).string());
  // No ray met the surface: there is no ground to cover.
  if (box.IsEmpty() || !tile || !sampler || !document.m_pProjectToWgs84 || !document.m_pWgs84ToProject)
    return 0;
  CGroundBox grown = box;
  const double margin = largestSide * largestGsd * 2.0;
  if (std::isfinite(margin) && margin > 0.0) {
    grown.minX -= margin;
    grown.minY -= margin;
    grown.maxX += margin;
    grown.maxY += margin;
  }
  double t[6] = {0, 1, 0, 0, 0, 1};
  if (tile->GetGeoTransform(t) != CE_None) return 0;
  const double cell = ReferenceCell(document, t, grown);
  if (cell <= 0.0) return 0;
  const int width = CellCount(grown.maxX - grown.minX, cell);
  const int height = CellCount(grown.maxY - grown.minY, cell);
  if (width == 0 || height == 0) return 0;

  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!driver) return 0;
  // GDAL writes by name: into a new file of ours beside the grid, renamed over it once complete,
  // so that a link under the grid's name is replaced rather than written through. The world file,
  // which GDAL would name after that temporary, is written the same way once the grid is in place.
  const std::string temporary = ClaimTemporaryBeside(path.ToStdString());
  if (temporary.empty()) return 0;
  const CPLStringList options = quivane::TiledGeoTiffOptions(kBlockSize);
  GDALDatasetUniquePtr grid(driver->Create(temporary.c_str(), width, height, 1, GDT_Float32, options.List()));
  if (!grid) {
    RemoveQuietly(temporary);
    return 0;
  }
  double g[6] = {grown.minX, cell, 0.0, grown.maxY, 0.0, -cell};
  grid->SetGeoTransform(g);
  GDALRasterBand* band = grid->GetRasterBand(1);
  band->SetNoDataValue(kNoDataHeight);

  double low = DBL_MAX, high = -DBL_MAX;
  if (progress) {
    progress->SetRange32(0, height);
    progress->SetPos(0);
  }
  std::vector<float> values(static_cast<size_t>(width));
  bool written = true;
  for (int row = 0; row < height && written; ++row) {
    if (progress) progress->SetPos(row);
    const double y = row * -cell + grown.maxY;
    for (int column = 0; column < width; ++column) {
      const float value = static_cast<float>(
          sampler->GetInterpolatedHeight(Wml::Point2<double>(column * cell + grown.minX, y)));
      values[static_cast<size_t>(column)] = value;
      if (value == kNoDataHeight) continue;
      low = std::min(low, static_cast<double>(value));
      high = std::max(high, static_cast<double>(value));
    }
    written =
        band->RasterIO(GF_Write, 0, row, width, 1, values.data(), width, 1, GDT_Float32, 0, 0) == CE_None;
  }
  if (progress) progress->SetPos(0);
  // The file and its world file are complete only once the dataset is closed.
  CPLErrorReset();
  grid.reset();
  written = written && CPLGetLastErrorType() != CE_Failure;
  std::error_code error;
  if (written) fs::rename(temporary, path.ToStdString(), error);
  if (!written || error) {
    RemoveQuietly(temporary);
    return 0;
  }
  WriteGridWorldFile(fs::path(path.ToStdString()).replace_extension(".tfw"), g);
  // A grid without a single height keeps the document's range.
  if (low <= high) {
    document.m_MinHeight = low;
    document.m_MaxHeight = high;
  }
  return 1;
}

int OpenReferenceSurface(CLadrimoDoc& document, const char* path, GDALDataset*& dataset,
                         CCellCornerSurfaceSampler*& sampler) {
  // What was given in is not the operation's to release.
  CSampledSurface opened;
  const int done = OpenReferenceSurface(document, path, opened);
  HandOver(opened, dataset, sampler);
  return done;
}

int OpenReferenceSurface(CLadrimoDoc& document, const char* path, CSampledSurface& surface) {
  surface.Release();
  std::string refusal;
  surface.dataset.reset(OpenLocalRaster(path, &refusal));
  if (!refusal.empty()) LogSessionMessage(("Reference surface not opened: " + refusal).c_str());
  GDALDataset* dataset = surface.dataset.get();
  if (!dataset) return 0;
  surface.sampler = std::make_unique<CCellCornerSurfaceSampler>(dataset);
  document.m_ReferenceSurfacePath = path;
  double g[6] = {0, 1, 0, 0, 0, 1};
  dataset->GetGeoTransform(g);
  double low = DBL_MAX, high = -DBL_MAX;
  const ImagePtr picture(ReadDemToFloatImage(dataset, &low, &high));
  if (low <= high) {
    document.m_MinHeight = low;
    document.m_MaxHeight = high;
  } else {
    // No height the picture's reader can give: the range a reopened project gets, which the
    // height colours can scale by.
    document.ComputeHeightRange(dataset);
  }
  if (picture) document.PlaceRawDEMPicture(picture.get(), g, dataset->GetRasterYSize());
  return 1;
}
