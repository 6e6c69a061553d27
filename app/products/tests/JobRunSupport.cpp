/*
 * Reads the products of a job back and measures them, so that the tests judge files and not only
 * messages. ReadRasterBand loads a whole band with its mask into memory, and the comparisons take
 * a cell centre of one raster to ground coordinates and from there to the pixel of another, so the
 * two grids need not line up. GDAL's drivers must be registered beforehand, as nothing here does
 * it. The remaining functions serve the running jobs: they picture dialogs, answer message boxes,
 * and find and end a started program through its process id.
 */
#include "app/products/tests/JobRunSupport.h"

#include <gdal_priv.h>
#include <signal.h>

#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "app/products/grids/CDSMProgressDlg.h"
#include "app/products/pointcloud/CPointCloudProgressDlg.h"
#include "app/products/reconstruction/CReconstructionProgressDlg.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/COutputList.h"
#include "app/shell/COutputWnd.h"
#include "platform/drawing/Cad.h"
#include "testing/RunningProcesses.h"

namespace fs = std::filesystem;

namespace products::testing {

void Screenshot(QWidget* widget, const char* name) {
  const char* folder = std::getenv("QUIVANE_SCREENSHOT_DIR");
  // An empty variable counts as unset, since the path would otherwise start at the root folder.
  // The result of save is dropped: a picture that cannot be written fails no test.
  if (widget && folder && *folder) widget->grab().save(QString("%1/%2.png").arg(folder, name));
}

int AnswerSummaries(const CString& text, UINT) {
  if (text.Find("Reconstruction process result:") == 0)
    Screenshot(CReconstructionProgressDlg::GetCurrent(), "reconstruction-done");
  else if (text.Find("DSM built") >= 0)
    Screenshot(CDSMProgressDlg::GetCurrent(), "dsm-done");
  else if (text.Find("Process result:") == 0)
    Screenshot(CPointCloudProgressDlg::GetCurrent(), "point-cloud-done");
  return text == "Close Gaps?" ? IDYES : 0;
}

// Rounds down with floor, since a plain cast would pull a point just left of the raster into
// column 0 (-0.3 becomes 0, not -1). With an origin of 0 and a row step of -1, y = -2.5 gives row
// 2. The rotation terms of the transform are not used. column and row are set even when the result
// is false.
bool RasterBand::Pixel(double x, double y, int& column, int& row) const {
  column = static_cast<int>(std::floor((x - transform[0]) / transform[1]));
  row = static_cast<int>(std::floor((y - transform[3]) / transform[5]));
  return column >= 0 && row >= 0 && column < width && row < height;
}

// On false the raster may be partly filled, so its contents must not be used. A file without a
// geotransform is refused too, as its cells would have no place on the ground.
bool ReadRasterBand(const fs::path& path, int band, RasterBand& raster) {
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset || band < 1 || band > dataset->GetRasterCount()) return false;
  raster.width = dataset->GetRasterXSize();
  raster.height = dataset->GetRasterYSize();
  if (dataset->GetGeoTransform(raster.transform) != CE_None) return false;
  GDALRasterBand* data = dataset->GetRasterBand(band);
  int hasNoData = 0;
  raster.noData = data->GetNoDataValue(&hasNoData);
  raster.hasNoData = hasNoData != 0;
  // The cast comes before the product, which would otherwise be computed as int and could overflow
  // on a large raster.
  const size_t cells = static_cast<size_t>(raster.width) * raster.height;
  raster.values.resize(cells);
  raster.valid.resize(cells);
  return data->RasterIO(GF_Read, 0, 0, raster.width, raster.height, raster.values.data(), raster.width,
                        raster.height, GDT_Float32, 0, 0) == CE_None &&
         data->GetMaskBand()->RasterIO(GF_Read, 0, 0, raster.width, raster.height, raster.valid.data(),
                                       raster.width, raster.height, GDT_Byte, 0, 0) == CE_None;
}

int RasterBandCount(const fs::path& path) {
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  return dataset ? dataset->GetRasterCount() : 0;
}

// Images that are not found or have no footprint are left out, so the result can be shorter than
// m_ImageOrder and its indices need not match.
std::vector<CPgon> ImageFootprints(const CLadrimoDoc& document) {
  std::vector<CPgon> footprints;
  for (INT_PTR i = 0; i < document.m_ImageOrder.GetSize(); ++i) {
    const CVorlImage* image = document.FindImage(document.m_ImageOrder[i]);
    if (!image || !image->m_hFootprint) continue;
    std::vector<Wml::Point2<double>> vertices;
    for (int v = 0; v < CadPlineGetNumVers(image->m_hFootprint); ++v) {
      double x = 0, y = 0, z = 0;
      CadPlineGetVer(image->m_hFootprint, v, &x, &y, &z);
      vertices.emplace_back(x, y);
    }
    footprints.emplace_back(vertices.data(), static_cast<int>(vertices.size()));
  }
  return footprints;
}

bool InsideAny(const std::vector<CPgon>& polygons, double x, double y) {
  for (const CPgon& polygon : polygons)
    if (polygon.PtInPolygon(x, y)) return true;
  return false;
}

namespace {

// Every band of every tile raster (*.r5) of the folder.
std::vector<RasterBand> TileBands(const fs::path& folder) {
  std::vector<RasterBand> bands;
  // Throws when the folder does not exist, as no error code is passed.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".r5") continue;
    for (int band = 1, count = RasterBandCount(entry.path()); band <= count; ++band) {
      RasterBand raster;
      if (ReadRasterBand(entry.path(), band, raster)) bands.push_back(std::move(raster));
    }
  }
  return bands;
}

bool Measured(const std::vector<RasterBand>& tiles, double x, double y) {
  for (const RasterBand& tile : tiles) {
    int column = 0, row = 0;
    // Pixel must come first: IsValid does not check its range and would index outside the mask.
    if (tile.Pixel(x, y, column, row) && tile.IsValid(column, row)) return true;
  }
  return false;
}

}  // namespace

// An unreadable DSM gives zero counts, and so 0 percent. With 200 measured cells of which 198 hold
// a height, Percent gives 99.
CellsKept DsmCellsKept(const fs::path& dsm, const fs::path& tileFolder, const CPgon& area,
                       const std::vector<CPgon>& footprints) {
  CellsKept cells;
  RasterBand grid;
  if (!ReadRasterBand(dsm, 1, grid)) return cells;
  const std::vector<RasterBand> tiles = TileBands(tileFolder);
  for (int row = 0; row < grid.height; ++row) {
    for (int column = 0; column < grid.width; ++column) {
      const double x = grid.X(column), y = grid.Y(row);
      if (!area.PtInPolygon(x, y) || !InsideAny(footprints, x, y) || !Measured(tiles, x, y)) continue;
      ++cells.measured;
      cells.kept += grid.IsValid(column, row);
    }
  }
  return cells;
}

ExportComparison CompareExportWithSource(const fs::path& source, const fs::path& exported) {
  ExportComparison comparison;
  RasterBand from, to;
  if (!ReadRasterBand(source, 1, from) || !ReadRasterBand(exported, 1, to)) return {-1, -1, -1, -1, false};
  // The geotransforms are compared exactly, without a tolerance. A difference does not end the
  // comparison, as the cells are matched by ground position.
  comparison.sameGrid =
      from.width == to.width && from.height == to.height &&
      std::equal(std::begin(from.transform), std::end(from.transform), std::begin(to.transform));
  for (int row = 0; row < from.height; ++row) {
    for (int column = 0; column < from.width; ++column) {
      int i = 0, j = 0;
      const bool held = to.Pixel(from.X(column), from.Y(row), i, j) && to.IsValid(i, j);
      // With 10 source cells, 8 of them valid, an export that misses one of these and alters two
      // gives valid 8, lost 1 and changed 2; a value in one of the 2 empty cells gives added 1.
      if (!from.IsValid(column, row)) {
        comparison.added += held;
        continue;
      }
      ++comparison.valid;
      if (!held)
        ++comparison.lost;
      else
        comparison.changed += to.At(i, j) != from.At(column, row);
    }
  }
  return comparison;
}

std::vector<std::string> OutputLogLines(CMainFrame& frame) {
  std::vector<std::string> lines;
  if (COutputList* list = frame.GetOutputWnd().GetList()) {
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  }
  return lines;
}

std::string FindLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return line;
  return {};
}

// The condition is tested once before any waiting, so 0 milliseconds still makes one check. found
// holds the last look's result, which is why the return value of qWaitFor is not needed.
pid_t WaitForProcess(const fs::path& program, const std::string& argument, int milliseconds) {
  pid_t found = 0;
  (void)QTest::qWaitFor(
      [&] {
        const std::vector<pid_t> processes = quivane::testing::ProcessesOf(program, argument);
        found = processes.empty() ? 0 : processes.front();
        return found != 0;
      },
      milliseconds);
  return found;
}

// The id must not be the 0 that WaitForProcess returns on a timeout: kill would then signal the
// caller's own process group.
bool EndProcess(pid_t process) {
  if (::kill(process, SIGKILL) != 0) return false;
  // An ended process that its parent has not reaped yet has no program any more.
  const fs::path program = fs::path("/proc") / std::to_string(process) / "exe";
  return QTest::qWaitFor(
      [&program] {
        // With an error code, read_symlink returns an empty path instead of throwing once the link
        // is gone.
        std::error_code error;
        return fs::read_symlink(program, error).empty();
      },
      60000);
}

}  // namespace products::testing
