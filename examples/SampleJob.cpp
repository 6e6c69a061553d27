// The sample job: reconstruction of the sample area, "Build DSM", and the DSM against the truth.
#include "examples/SampleJob.h"

#include <gdal_priv.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

#include "engine/clouds/R5ToDSMGrid.h"
#include "examples/SampleProject.h"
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

// Refusals and tiles without output, with their reasons.
void PrintLogLine(char* text) {
  if (g_Verbose) std::printf("  %s\n", text);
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
  if (!area.Initialize(SMART_GRAY_LUMINANCE, nullptr, 0.0, kAreaName, folder.string().c_str(),
                       &project.Images(), project.ReferencePath().string().c_str(), project.Area(), nullptr,
                       nullptr, &cancel, 50.0, nullptr, 0, 0, PrintLogLine, PrintTileFile, nullptr, nullptr,
                       PrintTileStart, PrintTileResult, nullptr, 0, nullptr, nullptr)) {
    error = "the area cannot be set up (the log line above says why)";
    return false;
  }
  summary.averageGsd = area.GetAvgGSD();
  area.SetReconstructionParameters(ApplicationTemplate(settings.algorithm));
  const auto start = std::chrono::steady_clock::now();
  if (settings.algorithm == 5)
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
  const auto start = std::chrono::steady_clock::now();
  const int built =
      R5ToDSMGrid_2(&tiles, temporary.string().c_str(), step, gsd, project.Area(), nullptr, 1, 1.0, nullptr,
                    &cancel, nullptr, nullptr, nullptr, nullptr, PrintDsmProgress, nullptr, nullptr, nullptr,
                    nullptr, 0, 8.0, 1, 7, 1.25, 2.5, 1, 0, 9, 1, 1, project.Wkt().c_str());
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

// A whole single-band raster as floats, with its geotransform.
bool ReadRaster(const fs::path& path, std::vector<float>& cells, int& width, int& height,
                double geoTransform[6]) {
  GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  if (!dataset) return false;
  width = dataset->GetRasterXSize();
  height = dataset->GetRasterYSize();
  cells.resize(static_cast<size_t>(width) * height);
  const bool ok = dataset->GetGeoTransform(geoTransform) == CE_None &&
                  dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, width, height, cells.data(), width,
                                                      height, GDT_Float32, 0, 0) == CE_None;
  GDALClose(dataset);
  return ok;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// A raster read whole, sampled bilinearly between its cells' centres; NaN outside or at no-data.
struct Raster {
  std::vector<float> cells;
  int width = 0, height = 0;
  double geoTransform[6] = {0, 1, 0, 0, 0, -1};

  float At(int column, int row) const { return cells[static_cast<size_t>(row) * width + column]; }
  double Bilinear(double x, double y) const {
    const double u = (x - geoTransform[0]) / geoTransform[1] - 0.5, v = (y - geoTransform[3]) / geoTransform[5] - 0.5;
    const int c = static_cast<int>(std::floor(u)), r = static_cast<int>(std::floor(v));
    if (c < 0 || r < 0 || c + 1 >= width || r + 1 >= height) return std::nan("");
    const double a = u - c, b = v - r;
    const float corners[4] = {At(c, r), At(c + 1, r), At(c, r + 1), At(c + 1, r + 1)};
    for (float corner : corners)
      if (corner == kNoData) return std::nan("");
    return (1 - b) * ((1 - a) * corners[0] + a * corners[1]) + b * ((1 - a) * corners[2] + a * corners[3]);
  }
};

// The displacement of the DSM against the truth: the offset d on a grid of 0.05 cell within 1.5
// cells that minimises the median of |DSM(p) - truth(p + d)| over every fourth valid cell; the DSM
// then shows at p what lies at p + d, so it is displaced by -d.
void MeasureShift(const std::vector<Wml::Point3<double>>& cells, const Raster& truth, double cellSize,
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
  std::vector<float> dsm, truth;
  int dw = 0, dh = 0, tw = 0, th = 0;
  double dg[6], tg[6];
  if (!ReadRaster(summary.dsm, dsm, dw, dh, dg) || !ReadRaster(project.TruthPath(), truth, tw, th, tg)) {
    error = "cannot read the DSM or the truth DSM";
    return false;
  }
  std::vector<double> errors;
  std::vector<Wml::Point3<double>> cells;  // centre and height of every valid cell
  DsmAccuracy& a = summary.accuracy;
  for (int r = 0; r < dh; ++r)
    for (int c = 0; c < dw; ++c) {
      const double x = dg[0] + (c + 0.5) * dg[1], y = dg[3] + (r + 0.5) * dg[5];
      if (!project.Area()->PtInPolygon(x, y)) continue;
      ++a.areaCells;
      const float height = dsm[static_cast<size_t>(r) * dw + c];
      const int tc = static_cast<int>(std::floor((x - tg[0]) / tg[1]));
      const int tr = static_cast<int>(std::floor((y - tg[3]) / tg[5]));
      if (height == kNoData || tc < 0 || tr < 0 || tc >= tw || tr >= th) continue;
      const float expected = truth[static_cast<size_t>(tr) * tw + tc];
      if (expected == kNoData) continue;
      ++a.validCells;
      errors.push_back(static_cast<double>(height) - expected);
      cells.emplace_back(x, y, height);
    }
  if (errors.empty()) return true;
  Raster truthRaster;
  truthRaster.cells = truth;
  truthRaster.width = tw;
  truthRaster.height = th;
  std::copy(tg, tg + 6, truthRaster.geoTransform);
  MeasureShift(cells, truthRaster, dg[1], a);
  double squares = 0.0;
  std::vector<double> absolute, deviations;
  for (double e : errors) {
    squares += e * e;
    absolute.push_back(std::fabs(e));
  }
  const double median = Median(errors);
  for (double e : errors) deviations.push_back(std::fabs(e - median));
  a.rmse = std::sqrt(squares / errors.size());
  a.medianAbsolute = Median(absolute);
  a.nmad = 1.4826 * Median(deviations);
  a.within1m = static_cast<double>(
                   std::count_if(absolute.begin(), absolute.end(), [](double e) { return e <= 1.0; })) /
               absolute.size();
  return true;
}

}  // namespace

bool RunSampleJob(const SampleJobSettings& settings, SampleJobSummary& summary, std::string& error) {
  g_Verbose = settings.verbose;
  GDALAllRegister();
  CSampleProject project;
  if (!project.Load(settings.project, error)) return false;

  // A fresh run: earlier tiles of the area are deleted, as "delete and proceed" does.
  const fs::path folder = settings.output / kAreaName;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(settings.output, ignored);

  if (!Reconstruct(project, folder, settings, summary, error)) return false;
  const double step = ApplicationTemplate(settings.algorithm).step;
  if (!BuildDsm(project, folder, step, summary.averageGsd, summary, error)) return false;
  return CompareWithTruth(project, summary, error);
}
