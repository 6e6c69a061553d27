// The sample job: reconstruction of the sample area, "Build DSM", and the DSM against the truth.
#include "examples/SampleJob.h"

#include <gdal_priv.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <system_error>
#include <vector>

#include "engine/clouds/R5FusionRun.h"
#include "engine/reconstruction/AreaSetupOptions.h"
#include "examples/SampleProject.h"
#include "examples/SampleRasters.h"
#include "platform/mfc/CStringArray.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/ApplicationRecords.h"

namespace fs = std::filesystem;
using quivane::testing::ApplicationTemplate;

namespace {

constexpr double kNoData = -9999.0;
const char* const kAreaName = "Area";

bool g_Verbose = true;

// The reconstructor passes the number of tiles started before this one: the tile itself is the next.
void PrintTileStart(int startedBefore, int total) {
  if (g_Verbose) std::printf("  reconstruction: tile %d/%d started\n", startedBefore + 1, total);
  std::fflush(stdout);
}

void PrintTileResult(char* text) {
  if (g_Verbose) std::printf("  %s\n", text);
  std::fflush(stdout);
}

void PrintTileFile(char*, int, int, int, int) {}

void PrintDsmProgress(int done, int total) {
  if (g_Verbose && (done % 8 == 0 || done + 1 == total))
    std::printf("  Build DSM: block %d of %d\n", done + 1, total);
  std::fflush(stdout);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Reconstruct(CSampleProject& project, const fs::path& folder, const SampleJobSettings& settings,
                 SampleJobSummary& summary, std::string& error) {
  int cancel = 0;
  CAreaVorler area;
  AreaSetupOptions setup;
  setup.channel = SMART_GRAY_LUMINANCE;
  setup.areaName = kAreaName;
  setup.outputFolder = folder.string().c_str();
  setup.images = &project.Images();
  setup.refPath = project.ReferencePath().string().c_str();
  setup.area = project.Area();
  setup.cancel = &cancel;
  // No log callback (logFunc stays null): the library writes its lines (refusals, tiles without
  // output and why) to the standard error stream itself, and a callback would print each a second
  // time.
  setup.updateCloudFunc = PrintTileFile;
  setup.progressFunc = PrintTileStart;
  setup.tileResultFunc = PrintTileResult;
  if (!area.SetUp(setup)) {
    error = "the area cannot be set up (the log line above says why)";
    return false;
  }
  summary.averageGsd = area.GetAvgGSD();
  area.SetReconstructionParameters(ApplicationTemplate(settings.algorithm));
  const auto start = std::chrono::steady_clock::now();
  if (TileAlgorithmOf(settings.algorithm) == TileAlgorithm::kSgbm)
    area.BuildCloud_5(0, RECTIFICATION_PLAIN, settings.threads, "", 0);
  else
    area.BuildCloud_7(0, RECTIFICATION_PLAIN, settings.threads, "", 0);
  summary.reconstructionSeconds = SecondsSince(start);
  summary.results = area.GetResults();
  if (summary.results.tilesProduced < 1) {
    error = "no tile was reconstructed";
    return false;
  }
  return true;
}

// "Build DSM": the tiles fused into a temporary grid of `step` cells that then replaces the area's DSM.
bool BuildDsm(const CSampleProject& project, const fs::path& folder, double step, double gsd,
              SampleJobSummary& summary, std::string& error) {
  CStringArray tiles;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".r5") tiles.Add(CString(entry.path().string().c_str()));
  const fs::path temporary = folder / (std::string(kAreaName) + "_TempDSM.gtif");
  summary.dsm = folder / (std::string(kAreaName) + "_DSM.gtif");
  int cancel = 0;
  quivane::clouds::TiledGridRequest request;
  request.inputs = &tiles;
  request.outputPath = temporary.string().c_str();
  request.cellSize = step;
  request.area = project.Area();
  request.cancel = &cancel;
  request.progressCallback = PrintDsmProgress;
  const auto start = std::chrono::steady_clock::now();
  const int built = quivane::clouds::RunR5Fusion(
      quivane::clouds::BuildDsmRun(request, gsd, /*closeGaps=*/true, project.Wkt().c_str()));
  summary.fusionSeconds = SecondsSince(start);
  std::error_code ignored;
  if (!built) {
    error = "Build DSM failed";
    return false;
  }
  fs::remove(summary.dsm, ignored);
  fs::rename(temporary, summary.dsm, ignored);
  if (ignored) {
    error = "cannot move the DSM into place";
    return false;
  }
  return true;
}

// The displacement of the DSM against the truth: the offset d on a grid of 0.05 cell within 1.5
// cells that minimises the median of |DSM(p) - truth(p + d)| over every fourth valid cell; the DSM
// then shows at p what lies at p + d, so it is displaced by -d.
void MeasureShift(const std::vector<Wml::Point3<double>>& cells, const SampleRaster& truth, double cellSize,
                  DsmAccuracy& accuracy) {
  double best = std::numeric_limits<double>::max();
  std::vector<double> errors;
  for (int i = -30; i <= 30; ++i) {
    for (int j = -30; j <= 30; ++j) {
      const double dx = 0.05 * i * cellSize, dy = 0.05 * j * cellSize;
      errors.clear();
      for (size_t k = 0; k < cells.size(); k += 4) {
        const double expected = truth.Bilinear(cells[k].X() + dx, cells[k].Y() + dy);
        if (!std::isnan(expected)) errors.push_back(std::fabs(cells[k].Z() - expected));
      }
      if (errors.empty()) continue;
      const double median = Median(errors);
      if (median < best) {
        best = median;
        accuracy.shiftEast = -dx;
        accuracy.shiftNorth = -dy;
      }
    }
  }
}

bool CompareWithTruth(const CSampleProject& project, SampleJobSummary& summary, std::string& error) {
  SampleRaster dsm, truth;
  if (!ReadSampleRaster(summary.dsm, dsm) || !ReadSampleRaster(project.TruthPath(), truth)) {
    error = "cannot read the DSM or the truth DSM";
    return false;
  }
  std::vector<double> errors;
  std::vector<Wml::Point3<double>> cells;  // centre and height of every valid cell
  DsmAccuracy& a = summary.accuracy;
  const double* dg = dsm.geoTransform;
  for (int r = 0; r < dsm.height; ++r)
    for (int c = 0; c < dsm.width; ++c) {
      const double x = dg[0] + (c + 0.5) * dg[1], y = dg[3] + (r + 0.5) * dg[5];
      if (!project.Area()->PtInPolygon(x, y)) continue;
      ++a.areaCells;
      const float height = dsm.At(c, r);
      const double expected = truth.Nearest(x, y);
      if (height == kNoData || std::isnan(expected)) continue;
      ++a.validCells;
      errors.push_back(static_cast<double>(height) - expected);
      cells.emplace_back(x, y, height);
    }
  if (errors.empty()) return true;
  MeasureShift(cells, truth, dg[1], a);
  const ErrorFigures figures = SummariseErrors(errors);
  const double median = Median(errors);
  std::vector<double> deviations;
  for (double e : errors) deviations.push_back(std::fabs(e - median));
  a.rmse = figures.rmse;
  a.medianAbsolute = figures.medianAbsolute;
  a.nmad = 1.4826 * Median(deviations);
  a.within1m = figures.within1m;
  return true;
}

}  // namespace

void DeleteEarlierTiles(const fs::path& areaFolder) {
  const auto deleteKinds = [](const fs::path& folder, std::initializer_list<const char*> extensions) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
      std::error_code kind;
      const fs::file_type type = entry->symlink_status(kind).type();
      if (type != fs::file_type::regular && type != fs::file_type::symlink) continue;
      const std::string extension = entry->path().extension().string();
      for (const char* wanted : extensions) {
        std::error_code removal;
        if (extension == wanted) fs::remove(entry->path(), removal);
      }
    }
  };
  deleteKinds(areaFolder, {".r5", ".dsmi", ".skip"});
  deleteKinds(areaFolder / "Grid", {".cld", ".cloud", ".skip"});
}

bool RunSampleJob(const SampleJobSettings& settings, SampleJobSummary& summary, std::string& error) {
  g_Verbose = settings.verbose;
  GDALAllRegister();
  CSampleProject project;
  if (!project.Load(settings.project, error)) return false;

  // A fresh run: earlier tiles of the area are deleted, as "delete and proceed" does.
  const fs::path folder = settings.output / kAreaName;
  DeleteEarlierTiles(folder);
  std::error_code ignored;
  fs::create_directories(settings.output, ignored);

  if (!Reconstruct(project, folder, settings, summary, error)) return false;
  const double step = ApplicationTemplate(settings.algorithm).step;
  if (!BuildDsm(project, folder, step, summary.averageGsd, summary, error)) return false;
  return CompareWithTruth(project, summary, error);
}
