// Cells per second and bytes read per output cell of the DSM fusion of "Build DSM" (R5ToDSMGrid_2
// with the application's settings, finishing pass and gap filling included) over a synthetic
// reconstruction of 10 x 10 tiles of three bands, beside GDAL's warp mosaic of the same tiles into
// the same grid (what "gdalwarp -r average" does), in one run. Also prints the bytes per cell that
// reading every tile whole for each block it meets would take.
//
//   fusion_benchmark [--tile-cells=240] [benchmark flags]
//
// The tiles are written once into a temporary folder, removed at the end.
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../engine/clouds/tests/SyntheticR5Tiles.h"
#include "bench/support/BenchmarkArguments.h"
#include "bench/support/CRateReporter.h"
#include "engine/clouds/R5FusionRun.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::testing::R5TileSet;

constexpr int kTilesPerSide = 10;
constexpr double kCellSize = 0.5;
constexpr double kHeightPrecision = 0.1;
constexpr int kBlockCells = 256, kStrideCells = 240;  // the fusion's layout for a smoothing diameter of 7

struct Scene {
  R5TileSet set;
  fs::path folder;
  std::vector<fs::path> tiles;
  int width = 0, height = 0;  // the DSM
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

double Terrain(double x, double y) {
  return 100 + 15 * std::sin(x / 90) * std::cos(y / 120) + 0.01 * x + 2 * std::sin((x + y) / 23);
}

void MakeScene(Scene& scene) {
  char pattern[] = "/tmp/quivane-fusion-XXXXXX";
  scene.folder = mkdtemp(pattern);
  scene.set.tilesX = scene.set.tilesY = kTilesPerSide;
  scene.set.cellSize = kCellSize;
  scene.set.x0 = scene.set.y0 = 0;
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::uniform_int_distribution<int> gap(0, 49);
  scene.tiles = quivane::clouds::testing::WriteR5Tiles(
      scene.folder, scene.set, Terrain, [&](int, int, int, int, int, double, double, double height) {
        return gap(random) == 0 ? -9999.0f : static_cast<float>(height) + noise(random);
      });
  scene.width = scene.height = kTilesPerSide * scene.set.tileCells + 1;
}

// The tiles i (0 ... 9) whose cell span [i t, (i + 1) t] touches the span [lo, hi] of a block.
int TilesTouching(int lo, int hi, int t) {
  int count = 0;
  for (int i = 0; i < kTilesPerSide; ++i) count += i * t <= hi && (i + 1) * t >= lo;
  return count;
}

// Bytes that reading every band of every tile whole, for each block whose window meets the tile,
// would take: the per-block reading that the tile cache replaces. Rows count from the grid's top,
// one cell above the tiles' top edge.
double WholeTileBytesPerCell(const Scene& scene) {
  const int t = scene.set.tileCells;
  const int side = t + 2 * scene.set.marginCells + 1;
  const double tileBytes = double(side) * side * scene.set.bands * sizeof(float);
  double bytes = 0;
  for (int row = 0; row < scene.height; row += kStrideCells) {
    for (int column = 0; column < scene.width; column += kStrideCells) {
      const int w = std::min(kBlockCells, scene.width - column),
                h = std::min(kBlockCells, scene.height - row);
      const int tilesX = TilesTouching(column, column + w, t);
      const int tilesY = TilesTouching(scene.height - row - h, scene.height - row, t);
      bytes += double(tilesX) * tilesY * tileBytes;
    }
  }
  return bytes / (double(scene.width) * scene.height);
}

double g_bytesPerCell = 0;

void BM_R5ToDSMGrid_2(benchmark::State& state) {
  Scene& scene = TheScene();
  const double cells = double(scene.width) * scene.height;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    CStringArray tiles;
    for (const fs::path& path : scene.tiles) tiles.Add(CString(path.c_str()));
    const fs::path output = scene.folder / "dsm.gtif";
    fs::remove(output);
    quivane::clouds::R5FusionRun run;
    run.request.inputs = &tiles;
    run.request.outputPath = output.c_str();
    run.request.cellSize = kCellSize;
    run.fusion.spreadLimit = 8 * kHeightPrecision;
    run.finishing.gapFill = quivane::clouds::DSMFinishingOptions::GapFill::kMembrane;
    if (quivane::clouds::RunR5Fusion(run, &bytes) != 1) {
      state.SkipWithError("R5ToDSMGrid_2 failed");
      return;
    }
  }
  g_bytesPerCell = double(bytes) / cells;
  state.counters["cells/s"] = benchmark::Counter(cells * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes/cell"] = g_bytesPerCell;
}

void BM_GdalWarpMosaic(benchmark::State& state) {
  Scene& scene = TheScene();
  const double cells = double(scene.width) * scene.height;
  std::vector<GDALDatasetUniquePtr> opened;
  std::vector<GDALDatasetH> sources;
  for (const fs::path& path : scene.tiles) {
    opened.emplace_back(GDALDataset::FromHandle(GDALOpen(path.c_str(), GA_ReadOnly)));
    sources.push_back(GDALDataset::ToHandle(opened.back().get()));
  }
  const double right = scene.width * kCellSize, top = scene.height * kCellSize;
  const std::string extent[4] = {"0", "0", std::to_string(right), std::to_string(top)};
  const std::string cell = std::to_string(kCellSize);
  std::vector<const char*> arguments{"-of",
                                     "GTiff",
                                     "-co",
                                     "TILED=YES",
                                     "-r",
                                     "average",
                                     "-srcnodata",
                                     "-9999",
                                     "-dstnodata",
                                     "-9999",
                                     "-tr",
                                     cell.c_str(),
                                     cell.c_str(),
                                     "-te",
                                     extent[0].c_str(),
                                     extent[1].c_str(),
                                     extent[2].c_str(),
                                     extent[3].c_str(),
                                     nullptr};
  const std::unique_ptr<GDALWarpAppOptions, decltype(&GDALWarpAppOptionsFree)> options(
      GDALWarpAppOptionsNew(const_cast<char**>(arguments.data()), nullptr), GDALWarpAppOptionsFree);
  for (auto _ : state) {
    const fs::path output = scene.folder / "warp.tif";
    fs::remove(output);
    int usageError = 0;
    const GDALDatasetUniquePtr result(
        GDALDataset::FromHandle(GDALWarp(output.c_str(), nullptr, static_cast<int>(sources.size()),
                                         sources.data(), options.get(), &usageError)));
    if (!result) {
      state.SkipWithError("GDALWarp failed");
      break;
    }
  }
  state.counters["cells/s"] = benchmark::Counter(cells * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_R5ToDSMGrid_2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GdalWarpMosaic)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  const char* tileCells = nullptr;
  std::vector<char*> arguments = ArgumentsWithout(argc, argv, "--tile-cells=", tileCells);
  if (tileCells != nullptr) TheScene().set.tileCells = std::atoi(tileCells);
  if (TheScene().set.tileCells == 20) TheScene().set.tileCells = 240;  // the test set's default is small
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  GDALAllRegister();
  MakeScene(TheScene());
  const Scene& scene = TheScene();
  std::printf("%d x %d tiles of %d cells, %d bands; DSM of %d x %d cells of %.1f\n", kTilesPerSide,
              kTilesPerSide, scene.set.tileCells, scene.set.bands, scene.width, scene.height, kCellSize);
  CRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double fusionRate = reporter.Rate("R5ToDSMGrid_2"), warpRate = reporter.Rate("GdalWarpMosaic");
  if (fusionRate > 0 && warpRate > 0) {
    std::printf(
        "R5ToDSMGrid_2: %.0f cells/s, %.1f bytes read per cell (whole tiles per block: %.1f); "
        "gdalwarp -r average: %.0f cells/s; ratio %.2f\n",
        fusionRate, g_bytesPerCell, WholeTileBytesPerCell(scene), warpRate, fusionRate / warpRate);
  }
  std::error_code ec;
  fs::remove_all(scene.folder, ec);
  benchmark::Shutdown();
  return 0;
}
