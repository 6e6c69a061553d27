// Cells per second of a DTM built from a large synthetic cloud by CloudsToDTMGrid, beside GDAL's
// linear gridding (GDALGridCreate with GGA_Linear, what "gdal_grid -a linear" runs) of the same
// points over the same raster, in one run; prints both figures and their ratio.
//
//   gridding_benchmark [--points=10000000] [benchmark flags]
//
// The points are written once as 10 x 10 cloud files in a temporary folder (removed at the end);
// the DTM time includes reading them, as "Build DTM" does. GDAL may use every core for the
// interpolation (GDAL_NUM_THREADS=ALL_CPUS); its Delaunay triangulation runs on one.
#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <unistd.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchmarkArguments.h"
#include "bench/support/CRateReporter.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/CloudGridBuilders.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTilesPerSide = 10;
constexpr double kCellSize = 1.0;  // one point per square unit: about one point per cell

// Shared by both benchmarks and filled once by MakeScene before they run. The x, y and z arrays
// hold the same points as the cloud files, because GDALGridCreate takes coordinates from memory
// while CloudsToDTMGrid reads files.
struct Scene {
  long long pointCount = 10000000;
  double side = 0;  // the square's side
  std::vector<double> x, y, z;
  fs::path folder;
  std::vector<fs::path> clouds;
  int width = 0, height = 0;  // the DTM raster, as CloudsToDTMGrid lays it
  double xmin = 0, ymin = 0;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

double Terrain(double x, double y) {
  return 100 + 20 * std::sin(x / 150) * std::cos(y / 200) + 0.01 * x + 3 * std::sin((x + y) / 37);
}

void MakeScene(Scene& scene) {
  // The side grows with the point count to keep one point per square unit: 10,000,000 points give
  // a square of about 3162 units.
  scene.side = std::sqrt(static_cast<double>(scene.pointCount));
  char pattern[] = "/tmp/quivane-gridding-XXXXXX";
  scene.folder = mkdtemp(pattern);
  std::mt19937_64 generator(1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double tile = scene.side / kTilesPerSide;
  // 10,000,000 points over 100 tiles give 100,000 each; the integer division drops a remainder, so
  // 1,050 would give 10 per tile.
  const long long perTile = scene.pointCount / (kTilesPerSide * kTilesPerSide);
  for (int row = 0; row < kTilesPerSide; ++row) {
    for (int column = 0; column < kTilesPerSide; ++column) {
      auto points = vtkSmartPointer<vtkPoints>::New();
      // vtkPoints stores floats by default. Doubles keep these coordinates equal to the ones in
      // the scene's arrays, and the type has to be set before points are inserted.
      points->SetDataTypeToDouble();
      auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
      rgb->SetName("RGB");
      rgb->SetNumberOfComponents(3);
      rgb->SetNumberOfTuples(perTile);
      rgb->FillValue(128);
      for (long long i = 0; i < perTile; ++i) {
        // Adding the tile's index to a draw between 0 and 1 keeps the point in its own tile:
        // column 3 and a draw of 0.5 with tiles of 316.2 units give x = 1106.7.
        const double px = (column + unit(generator)) * tile;
        const double py = (row + unit(generator)) * tile;
        const double pz = Terrain(px, py);
        points->InsertNextPoint(px, py, pz);
        scene.x.push_back(px);
        scene.y.push_back(py);
        scene.z.push_back(pz);
      }
      auto cloud = vtkSmartPointer<vtkPolyData>::New();
      cloud->SetPoints(points);
      cloud->GetPointData()->AddArray(rgb);
      const fs::path path = scene.folder / (std::to_string(column) + "_" + std::to_string(row) + ".cloud");
      CCloud::WritePolyDataToCloud(cloud, path.c_str(), nullptr);
      scene.clouds.push_back(path);
    }
  }
  // Starts reversed, so that the first cloud's bounds replace every value.
  double bounds[4] = {1e300, -1e300, 1e300, -1e300};
  for (const fs::path& path : scene.clouds) {
    double b[6];
    int count = 0;
    // The extent comes from the written clouds, not from the nominal square, since random points
    // rarely reach its edges.
    CCloud::ReadCloudProp(path.c_str(), b, count);
    bounds[0] = std::min(bounds[0], b[0]);
    bounds[1] = std::max(bounds[1], b[1]);
    bounds[2] = std::min(bounds[2], b[2]);
    bounds[3] = std::max(bounds[3], b[3]);
  }
  scene.xmin = bounds[0];
  scene.ymin = bounds[2];
  // Truncation plus one covers the last partial cell: an extent of 3161.8 gives 3161 + 1 = 3162
  // columns, and an extent of exactly 10 gives 11.
  scene.width = static_cast<int>((bounds[1] - bounds[0]) / kCellSize) + 1;
  scene.height = static_cast<int>((bounds[3] - bounds[2]) / kCellSize) + 1;
}

void BM_CloudsToDTMGrid(benchmark::State& state) {
  Scene& scene = TheScene();
  const double cells = static_cast<double>(scene.width) * scene.height;
  for (auto _ : state) {
    CStringArray files;
    for (const fs::path& path : scene.clouds) files.Add(CString(path.c_str()));
    const fs::path output = scene.folder / "dtm.gtif";
    fs::remove(output);
    if (CloudsToDTMGrid(&files, output.c_str(), kCellSize, nullptr, nullptr, 1, nullptr, nullptr, nullptr,
                        nullptr, nullptr) != 1) {
      state.SkipWithError("CloudsToDTMGrid failed");
      return;
    }
  }
  // kIsRate divides the value by elapsed time, so the cells of one pass are multiplied by the
  // number of passes.
  state.counters["cells/s"] = benchmark::Counter(cells * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["cells"] = cells;
}

void BM_GdalGridLinear(benchmark::State& state) {
  Scene& scene = TheScene();
  const double cells = static_cast<double>(scene.width) * scene.height;
  CPLSetConfigOption("GDAL_NUM_THREADS", "ALL_CPUS");
  // The defaults of "gdal_grid -a linear", with -9999 as no-data.
  GDALGridLinearOptions options;
  std::memset(&options, 0, sizeof options);
  options.nSizeOfStructure = sizeof options;
  // A radius of -1 sets no limit on the search for the nearest point that fills cells outside the
  // triangulation.
  options.dfRadius = -1;
  options.dfNoDataValue = -9999;
  std::vector<float> raster(static_cast<size_t>(cells));
  for (auto _ : state) {
    // The upper edges are derived from the raster size and not from the points' maximum, so that
    // GDAL's cells measure exactly kCellSize.
    const CPLErr error =
        GDALGridCreate(GGA_Linear, &options, static_cast<GUInt32>(scene.x.size()), scene.x.data(),
                       scene.y.data(), scene.z.data(), scene.xmin, scene.xmin + scene.width * kCellSize,
                       scene.ymin, scene.ymin + scene.height * kCellSize, scene.width, scene.height,
                       GDT_Float32, raster.data(), nullptr, nullptr);
    if (error != CE_None) {
      state.SkipWithError("GDALGridCreate failed");
      break;
    }
  }
  state.counters["cells/s"] = benchmark::Counter(cells * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["cells"] = cells;
}

}  // namespace

// Wall time is used because the default CPU time counts only the main thread and would leave out
// work done by GDAL's worker threads.
BENCHMARK(BM_CloudsToDTMGrid)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GdalGridLinear)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The order matters: --points is taken out before Initialize parses the rest, and its value has to
// be stored before MakeScene, which sizes everything by it. The scene is made outside the timed
// loops.
int main(int argc, char** argv) {
  const char* points = nullptr;
  std::vector<char*> arguments = ArgumentsWithout(argc, argv, "--points=", points);
  if (points != nullptr) TheScene().pointCount = std::atoll(points);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  GDALAllRegister();
  MakeScene(TheScene());
  std::printf("%lld points over %.0f x %.0f units; DTM of %d x %d cells of %.1f\n", TheScene().pointCount,
              TheScene().side, TheScene().side, TheScene().width, TheScene().height, kCellSize);
  CRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double dtmRate = reporter.Rate("CloudsToDTMGrid"), gdalRate = reporter.Rate("GdalGridLinear");
  if (dtmRate > 0 && gdalRate > 0) {
    std::printf("CloudsToDTMGrid: %.0f cells/s; gdal_grid -a linear: %.0f cells/s; ratio %.2f\n", dtmRate,
                gdalRate, dtmRate / gdalRate);
  }
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, so the exit status stays
  // the same.
  fs::remove_all(TheScene().folder, ec);
  benchmark::Shutdown();
  return 0;
}
