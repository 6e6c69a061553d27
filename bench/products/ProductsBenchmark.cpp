// Throughput of the raster products, one thread and all threads:
//   - the multiscale curvature ground filter (CMCCGroundFilter::Classify), points per second, on a
//     grid of points over rolling hills with box buildings (--points=10000000 by default);
//   - the true orthophoto (BuildTrueOrthoPhoto), megapixels per second, of a small rendered scene.
// Before the timed runs it prints the ground filters' quality on the synthetic scene's truth DSM
// (hills and buildings): the DTM of FilterGroundToDTM (defaults: ground sample distance 10 x the
// cell, "Suburban", threshold 0.3) and that of the library's CGridder::GroundFilter (object size
// 60), each as the RMSE against the bare terrain and the share of building cells left standing
// more than 1 m above it; and the MCC classification's type I error (terrain points taken as
// objects) and type II error (building points kept as ground) on the resampled DSM's points.
//
//   products_benchmark [--points=10000000] [benchmark flags]
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/products/rasters/BuildTrueOrthoPhoto.h"
#include "app/products/rasters/FilterGroundToDTM.h"
#include "app/products/rasters/ResampleRaster.h"
#include "app/products/rasters/tests/RenderedScene.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "bench/support/BenchmarkArguments.h"
#include "bench/support/CRateReporter.h"
#include "engine/clouds/CGridder.h"
#include "platform/drawing/Cad.h"
#include "platform/gridlib/CMCCGroundFilter.h"
#include "platform/tools/CGDALListener.h"
#include "testing/TemporaryFolder.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;

namespace {

// main sets it before the first use. The side of the grid is its square root rounded down:
// 10,000,000 gives 3162 x 3162 = 9,998,244 points, and the rate counts those actually made.
long long g_points = 10000000;

struct Points {
  std::vector<double> x, y, z;
};

// Fills the grid on the first call and shares it between the cases, so a change of g_points after
// that has no effect.
Points& ThePoints() {
  static Points points;
  if (points.x.empty()) {
    const int side = static_cast<int>(std::sqrt(static_cast<double>(g_points)));
    for (int r = 0; r < side; ++r) {
      for (int c = 0; c < side; ++c) {
        const double x = c, y = r;
        double z = 100 + 20 * std::sin(x / 150) * std::cos(y / 200) + 3 * std::sin((x + y) / 37);
        // Blocks of 45 x 45 points carry a building where both block indices are even; in them
        // columns 11 to 29 and rows 13 to 33 are raised. c = 101, r = 20 lies in blocks 2 and 0 at
        // offsets 11 and 20, so it is raised; c = 100 has offset 10 and is not.
        if ((c / 45) % 2 == 0 && (r / 45) % 2 == 0 && c % 45 > 10 && c % 45 < 30 && r % 45 > 12 &&
            r % 45 < 34)
          z += 9;
        points.x.push_back(x), points.y.push_back(y), points.z.push_back(z);
      }
    }
  }
  return points;
}

void BM_MCCGroundFilter(benchmark::State& state) {
  // Argument 0 stands for all processors. The setting persists after the case, so each benchmark
  // sets its own.
  omp_set_num_threads(state.range(0) ? static_cast<int>(state.range(0)) : omp_get_num_procs());
  Points& points = ThePoints();
  std::vector<std::uint8_t> ground(points.x.size());
  for (auto _ : state) {
    CMCCGroundFilter filter;
    // 1.6 goes with the grid's spacing of 1; ReportQuality multiplies the same factor by its cell
    // size.
    if (!filter.Classify(points.x.data(), points.y.data(), points.z.data(), points.x.size(), 1.6, 0.3,
                         ground.data(), nullptr, nullptr, nullptr)) {
      state.SkipWithError("Classify failed");
      return;
    }
  }
  // kIsRate divides by the time alone, so the points of all iterations are multiplied out here.
  state.counters["points/s"] =
      benchmark::Counter(double(points.x.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

// A 100 m area with its DSM at 0.5 m and 3 x 3 images over it, for the orthophoto at 0.1 m.
struct OrthoScene {
  TemporaryFolder folder{"ortho-bench"};
  CLadrimoAppModel app;
  CLadrimoDoc document{&app};
  CReconstructionArea* area = nullptr;
};

OrthoScene& TheOrthoScene() {
  using namespace rasters_testing;
  static OrthoScene* scene = nullptr;
  if (scene) return *scene;
  scene = new OrthoScene;
  scene->document.SetPathName((scene->folder / "P" / "P.qzr").c_str());
  scene->area = new CReconstructionArea(&scene->document);
  scene->area->m_Name = "a";
  scene->document.m_Areas.SetAt("a", scene->area);
  fs::create_directories(scene->area->AreaFolder());
  const fs::path dsmPath = scene->area->AreaFolder() / "a_DSM.gtif";
  GDALDataset* dsm = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(dsmPath.c_str(), 200, 200, 1,
                                                                              GDT_Float32, nullptr);
  // GDAL's order: left edge, cell width, 0, top edge, 0, negative cell height. Row 0 is therefore
  // the northern one, and 200 cells of 0.5 m span 100 m.
  double g[6] = {kLeft, 0.5, 0, kTop, 0, -0.5};
  dsm->SetGeoTransform(g);
  std::vector<float> cells(200 * 200);
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 200; ++c)
      cells[r * 200 + c] = OnBuilding(kLeft + c * 0.5, kTop - r * 0.5) ? kRoof : kGround;
  if (dsm->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 200, 200, cells.data(), 200, 200, GDT_Float32, 0, 0) !=
      CE_None)
    std::fprintf(stderr, "DSM not written\n");
  // Closing flushes the raster to disk, which has to happen before its path is handed to the
  // drawing.
  GDALClose(dsm);
  scene->area->m_hDSMImage =
      CadAddImagePlace(scene->document.m_hDrawing, 101, 200, 200, kLeft, kTop - 100, 0, 2.0);
  CadImagePutFile(scene->area->m_hDSMImage, dsmPath.c_str());
  for (int k = 0; k < 9; ++k) {
    const fs::path file = scene->folder / ("i" + std::to_string(k) + ".tif");
    // The camera positions form a grid 15, 50 and 85 m from the left and top edges: k = 5 has k %
    // 3 = 2 and k / 3 = 1, so it lies at kLeft + 85, kTop - 50.
    const fenx::COrientation orientation =
        NadirOrientation(kLeft + 15 + 35 * (k % 3), kTop - 15 - 35 * (k / 3), 1500);
    RenderImage(file, orientation);
    CVorlImage* image = scene->document.AddProjectImage(file.c_str());
    // The same orientation renders the pixels and goes into the project, so the two agree; it is
    // set before the footprints are built from the image.
    image->m_Orientation = orientation;
    scene->document.BuildImageFootprints(image, nullptr);
  }
  return *scene;
}

void BM_TrueOrthoPhoto(benchmark::State& state) {
  omp_set_num_threads(state.range(0) ? static_cast<int>(state.range(0)) : omp_get_num_procs());
  OrthoScene& scene = TheOrthoScene();
  for (auto _ : state) {
    if (!BuildTrueOrthoPhoto(scene.area, 0.1, nullptr)) {
      state.SkipWithError("BuildTrueOrthoPhoto failed");
      return;
    }
  }
  // The 100 m area at 0.1 m gives 1000 cells a side, one megapixel per iteration; the 1.0 must
  // follow a change of either.
  state.counters["Mpixels/s"] =
      benchmark::Counter(1.0 * state.iterations(), benchmark::Counter::kIsRate);  // 1000 x 1000
}

// The DTM's RMSE against the bare terrain and the share of building cells more than 1 m above it.
void ReportDtm(const char* name, const fs::path& path, const quivane::testing::CSyntheticScene& scene) {
  GDALDataset* dtm = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  if (!dtm) {
    std::printf("%s: no DTM\n", name);
    return;
  }
  double g[6];
  dtm->GetGeoTransform(g);
  const int w = dtm->GetRasterXSize(), h = dtm->GetRasterYSize();
  std::vector<float> cells(static_cast<std::size_t>(w) * h);
  if (dtm->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, cells.data(), w, h, GDT_Float32, 0, 0) != CE_None)
    return;
  GDALClose(dtm);
  double squares = 0;
  long counted = 0, buildingCells = 0, standing = 0;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const float v = cells[static_cast<std::size_t>(r) * w + c];
      if (v == -9999.0f || !std::isfinite(v)) continue;
      // Takes a cell's upper left corner as its position, the same convention by which
      // ReportQuality samples the truth heights.
      const double x = g[0] + c * g[1], y = g[3] + r * g[5];
      const double error = v - scene.GroundHeight(x, y);
      squares += error * error;
      ++counted;
      if (scene.Terrain().BuildingAt(x, y) >= 0) {
        ++buildingCells;
        // The error is signed, so terrain cut too low does not count: +1.4 m adds one, +0.6 m and
        // -2 m add none.
        standing += error > 1.0;
      }
    }
  }
  std::printf("%-34s RMSE %.2f m over %ld cells; building cells left standing %.1f %%\n", name,
              counted ? std::sqrt(squares / counted) : 0.0, counted,
              buildingCells ? 100.0 * standing / buildingCells : 0.0);
}

// Writes the truth DSM once and puts it through three checks in turn: the classification alone, on
// points of the resampled raster, then the DTMs of FilterGroundToDTM and CGridder, both scored by
// ReportDtm.
void ReportQuality() {
  quivane::testing::SyntheticSceneOptions options;
  quivane::testing::CSyntheticScene scene(options);
  TemporaryFolder folder("ground-bench");
  CLadrimoAppModel app;
  CLadrimoDoc document(&app);
  document.SetPathName((folder / "P" / "P.qzr").c_str());
  auto* area = new CReconstructionArea(&document);
  area->m_Name = "s";
  area->m_TemplateName = "Default";
  document.m_Areas.SetAt("s", area);
  CadAddLayer(document.m_hDrawing, "Template_Default", 3, 0, -3);
  fs::create_directories(area->AreaFolder());
  // The truth DSM at 0.5 m over the scene's terrain extent.
  const quivane::testing::SyntheticBox box = scene.Terrain().Extent();
  const double cell = 0.5;
  // The cast drops a partial cell at the right and bottom: 100.3 m gives 200 cells, not 201.
  const int w = static_cast<int>(box.Width() / cell), h = static_cast<int>(box.Height() / cell);
  const fs::path dsmPath = area->AreaFolder() / "s_DSM.gtif";
  GDALDataset* dsm = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(dsmPath.c_str(), w, h, 1,
                                                                              GDT_Float32, nullptr);
  double g[6] = {box.xmin, cell, 0, box.ymax, 0, -cell};
  dsm->SetGeoTransform(g);
  dsm->SetProjection(scene.Wkt().c_str());
  dsm->GetRasterBand(1)->SetNoDataValue(-9999.0);
  std::vector<float> cells(static_cast<std::size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      cells[static_cast<std::size_t>(r) * w + c] = float(scene.TruthHeight(g[0] + c * cell, g[3] - r * cell));
  if (dsm->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, w, h, cells.data(), w, h, GDT_Float32, 0, 0) != CE_None)
    return;
  GDALClose(dsm);
  std::printf("Synthetic scene: truth DSM of %d x %d cells of %.1f m, %zu buildings\n", w, h, cell,
              scene.Terrain().Buildings().size());

  // The MCC classification of the resampled DSM's cells (5 m, "Suburban": scale 8).
  const double gsd = std::max(10 * cell, 2.5);
  const fs::path resampled = folder / "g.tif";
  CGDALListener silent;  // no control: nothing shown
  ResampleRaster(dsmPath.c_str(), resampled.c_str(), cell / gsd, nullptr, &silent);
  GDALDataset* points = GDALDataset::Open(resampled.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  double pg[6];
  points->GetGeoTransform(pg);
  const int pw = points->GetRasterXSize(), ph = points->GetRasterYSize();
  std::vector<float> heights(static_cast<std::size_t>(pw) * ph);
  if (points->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, pw, ph, heights.data(), pw, ph, GDT_Float32, 0, 0) !=
      CE_None)
    return;
  GDALClose(points);
  Points p;
  for (int r = 0; r < ph; ++r)
    for (int c = 0; c < pw; ++c) {
      const float z = heights[static_cast<std::size_t>(r) * pw + c];
      // Skipped cells break the link between index and grid position, so each point carries its
      // own coordinates.
      if (z == -9999.0f) continue;
      p.x.push_back(pg[0] + c * pg[1]), p.y.push_back(pg[3] + r * pg[5]), p.z.push_back(z);
    }
  std::vector<std::uint8_t> ground(p.x.size());
  CMCCGroundFilter().Classify(p.x.data(), p.y.data(), p.z.data(), p.x.size(), gsd * 1.6, 0.3, ground.data(),
                              nullptr, nullptr, nullptr);
  long terrain = 0, rejected = 0, objects = 0, kept = 0;
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    // The truth comes from the point's own height: more than 1 m above the terrain makes it an
    // object. A point 3 m up with ground = 1 adds to kept (type II), one 0.4 m up with ground = 0
    // adds to rejected (type I). The sums rely on ground holding 0 or 1.
    if (p.z[i] - scene.GroundHeight(p.x[i], p.y[i]) > 1.0) {
      ++objects;
      kept += ground[i];
    } else {
      ++terrain;
      rejected += !ground[i];
    }
  }
  // With no terrain or object points the divisor becomes 1 and the share prints as 0 %.
  std::printf(
      "MCC on %zu points at %.1f m: type I %.1f %% (%ld of %ld terrain points), type II %.1f %% (%ld of %ld "
      "object points)\n",
      p.x.size(), gsd, 100.0 * rejected / std::max(1L, terrain), rejected, terrain,
      100.0 * kept / std::max(1L, objects), kept, objects);

  GDALDataset* open = GDALDataset::Open(dsmPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  // Takes the cell size and the factor 1.6 apart, where Classify above got their product, 8 m.
  const int built = FilterGroundToDTM(area, &open, gsd, 1.6, 0.3, nullptr, nullptr, nullptr, folder.Path());
  GDALClose(open);
  if (built) ReportDtm("FilterGroundToDTM (MCC):", AreaDtmPath(*area), scene);
  const fs::path gridder = folder / "gridder_G.gtif";
  if (CGridder::GroundFilter(dsmPath.c_str(), gridder.c_str(), (folder / "gridder_OG.gtif").c_str(), 60.0f,
                             nullptr, nullptr, nullptr, nullptr)) {
    ReportDtm("CGridder::GroundFilter (60):", gridder, scene);
  }
}

}  // namespace

// Iterations(1) fixes one pass per case, so the rate rests on a single wall-clock measurement.
BENCHMARK(BM_MCCGroundFilter)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TrueOrthoPhoto)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  const char* points = nullptr;
  // The program's own flag is taken out before benchmark::Initialize sees the list, and g_points
  // is set before a case can build the grid.
  std::vector<char*> arguments = ArgumentsWithout(argc, argv, "--points=", points);
  if (points) g_points = std::atoll(points);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  // Must precede ReportQuality and the orthophoto scene: GetDriverByName finds the GTiff driver
  // only once it is registered.
  GDALAllRegister();
  ReportQuality();
  std::printf("Threads: 1 (argument 1) and all %d (argument 0)\n", omp_get_num_procs());
  CRateReporter reporter("points/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
