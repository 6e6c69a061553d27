#include "app/shell/exports/GridExport.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>

#include "app/shell/exports/CGridResampler.h"
#include "app/shell/exports/CStagedOutput.h"
#include "app/shell/exports/ExportProgress.h"
#include "engine/common/GeoTiffOptions.h"
#include "engine/common/NoDataHeight.h"
#include "platform/mfc/FilePaths.h"
#include "platform/tools/CGDALListener.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBlock = 256;

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

DatasetPtr OpenGrid(const fs::path& source) {
  return DatasetPtr(GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
}

// The number dialog shows a GSD with six decimals ("%f"): a target within half of its last digit of
// the source's is the source's own, and the cells are then copied as they are.
constexpr double kShownGsdPrecision = 0.5e-6;

// The whole cells that cover `cells` (a side of the source in output cells): a part of a cell takes
// a whole one, so that the output reaches the source's far edges; a side that is a whole number of
// cells but for the rounding of the division keeps that number.
double CellsCovering(double cells) { return std::ceil(cells * (1.0 - 1e-9)); }

// Writes every block of the output; false on a read or write error.
bool WriteResampledBlocks(GDALDataset& source, GDALDataset& output, double ratio, CProgressCtrl* progress) {
  CGridResampler sampler(*source.GetRasterBand(1), ratio);
  GDALRasterBand* band = output.GetRasterBand(1);
  const int width = output.GetRasterXSize(), height = output.GetRasterYSize();
  const int blocksX = (width + kBlock - 1) / kBlock, blocksY = (height + kBlock - 1) / kBlock;
  StartProgress(progress, blocksX * blocksY);
  GRV_PumpMessages();
  std::vector<float> buffer;
  int index = 0;
  for (int by = 0; by < blocksY; ++by) {
    for (int bx = 0; bx < blocksX; ++bx, ++index) {
      SetProgressStep(progress, index);
      const int x0 = bx * kBlock, y0 = by * kBlock;
      const int w = std::min(kBlock, width - x0), h = std::min(kBlock, height - y0);
      if (!sampler.Sample(x0, y0, w, h, buffer)) return false;
      if (band->RasterIO(GF_Write, x0, y0, w, h, buffer.data(), w, h, GDT_Float32, 0, 0) != CE_None)
        return false;
    }
  }
  return true;
}

bool BuildOverviews(GDALDataset& output) {
  std::vector<int> factors = GridOverviewFactors(output.GetRasterXSize(), output.GetRasterYSize());
  if (factors.empty()) return true;
  return output.BuildOverviews("NEAREST", static_cast<int>(factors.size()), factors.data(), 0, nullptr,
                               nullptr, nullptr, nullptr) == CE_None;
}

// Closes the dataset, which writes what it still holds; false when GDAL reports a failure meanwhile
// (some failed writes of GDAL 3.6 show only in its error state).
bool Closed(DatasetPtr output) {
  CPLErrorReset();
  output.reset();
  return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

}  // namespace

const char* GridExportFailureText(GridExportResult result) {
  switch (result) {
    case GridExportResult::Done:
      return "";
    case GridExportResult::CannotRead:
      return "Unable to read source file!";
    case GridExportResult::InvalidGsd:
      return "Invalid GSD!";
    case GridExportResult::SameAsSource:
      return "The file chosen is the grid being exported: choose another file.";
    case GridExportResult::CannotWrite:
      break;
  }
  return "Unable to write file!";
}

BOOL GridExportSize(int width, int height, double sourceGsd, double targetGsd, int& outWidth,
                    int& outHeight) {
  if (!(targetGsd > 0.0) || !std::isfinite(targetGsd)) return FALSE;
  const double w = CellsCovering(width * sourceGsd / targetGsd),
               h = CellsCovering(height * sourceGsd / targetGsd);
  if (!(w >= 4.0) || !(h >= 4.0) || w > INT32_MAX || h > INT32_MAX) return FALSE;
  outWidth = static_cast<int>(w);
  outHeight = static_cast<int>(h);
  return TRUE;
}

std::vector<int> GridOverviewFactors(int width, int height) {
  std::vector<int> factors;
  int m = std::max(width, height);
  if (m <= 512) return factors;
  for (int factor = 2; m / 2 >= 513; factor *= 2) {
    m /= 2;
    factors.push_back(factor);
  }
  return factors;
}

BOOL ReadGridGeometry(const fs::path& source, int& width, int& height, double& cellWidth) {
  DatasetPtr dataset = OpenGrid(source);
  double transform[6];
  if (!dataset || dataset->GetGeoTransform(transform) != CE_None) return FALSE;
  width = dataset->GetRasterXSize();
  height = dataset->GetRasterYSize();
  cellWidth = transform[1];
  return TRUE;
}

GridExportResult ExportGridToGTiff(const fs::path& source, const fs::path& path, double targetGsd,
                                   const CString& wkt, CProgressCtrl* progress) {
  DatasetPtr input = OpenGrid(source);
  if (!input) return GridExportResult::CannotRead;
  if (SameFile(source, path)) return GridExportResult::SameAsSource;
  double transform[6];
  input->GetGeoTransform(transform);
  if (std::fabs(targetGsd - transform[1]) <= kShownGsdPrecision) targetGsd = transform[1];
  int width = 0, height = 0;
  if (!GridExportSize(input->GetRasterXSize(), input->GetRasterYSize(), transform[1], targetGsd, width,
                      height)) {
    return GridExportResult::InvalidGsd;
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!driver) return GridExportResult::CannotWrite;
  CStagedOutput staged(path);
  const CPLStringList options = quivane::TiledGeoTiffOptions(kBlock);
  DatasetPtr output(driver->Create(staged.Path().c_str(), width, height, 1, GDT_Float32, options.List()));
  if (!output) return GridExportResult::CannotWrite;
  const double target[6] = {transform[0], targetGsd, transform[2], transform[3], transform[4], -targetGsd};
  output->SetGeoTransform(const_cast<double*>(target));
  if (!wkt.IsEmpty()) output->SetProjection(wkt);
  GDALRasterBand* band = output->GetRasterBand(1);
  band->SetNoDataValue(kNoDataHeight);
  bool written = band->Fill(kNoDataHeight) == CE_None &&
                 WriteResampledBlocks(*input, *output, targetGsd / transform[1], progress);
  input.reset();
  StartProgress(progress, 100);
  GRV_PumpMessages();
  written = written && BuildOverviews(*output);
  written = written && Closed(std::move(output));
  EndProgress(progress);
  return written && staged.Commit() ? GridExportResult::Done : GridExportResult::CannotWrite;
}

GridExportResult ExportGridToAsciiGrid(const fs::path& source, const fs::path& path,
                                       CProgressCtrl* progress) {
  DatasetPtr input = OpenGrid(source);
  if (!input) return GridExportResult::CannotRead;
  if (SameFile(source, path)) return GridExportResult::SameAsSource;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("AAIGrid");
  if (!driver) return GridExportResult::CannotWrite;
  CStagedOutput staged(path);
  StartProgress(progress, 100);
  GRV_PumpMessages();
  // GDAL's progress on the bar, as for its other writes: the percentage, and the window kept alive.
  CGDALListener listener;
  listener.m_pProgress = progress;
  DatasetPtr output(driver->CreateCopy(staged.Path().c_str(), input.get(), FALSE, nullptr,
                                       GDALProgressToWindows, &listener));
  EndProgress(progress);
  input.reset();
  const bool written = output && Closed(std::move(output));
  return written && staged.Commit() ? GridExportResult::Done : GridExportResult::CannotWrite;
}
