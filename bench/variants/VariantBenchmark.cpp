// Tile throughput of the DSM-tile variants beside the application's pipelines of algorithms 5
// (BuildCloud_5, OpenCV's semi-global block matcher) and 8 (BuildCloud_7, the census matcher), on
// the same synthetic frame scene and the same tiles, on one thread and on all threads.
//
// The scene (the tests' Small scene by default, --scene=sample for the sample project's) is written
// once; every case reconstructs the area's tiles into a folder of its own: the loops through their
// own tile lists (all equal), the pipelines without a loop of their own over the list that the loops
// lay, tile after tile (the reference and rdsm pipelines on a team of tiles when all threads are
// used, as the cloud loops would run them). Counters, so that no case looks faster by doing less:
// tiles/min = tiles of the list per minute; written = tiles with output; points = the pipelines'
// point counts (.rdsm: fused cells); cells = cells with a height over all bands of the outputs;
// rmse_m = the outputs' heights against the truth on open ground. Run from the build tree:
//   build/bench/variants/variants_benchmark [--scene=sample] [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <string>
#include <vector>

#include "bench/support/BenchmarkArguments.h"
#include "bench/variants/VariantBenchTemplate.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/TileTeam.h"
#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::SyntheticSceneOptions;
using quivane::testing::TemporaryFolder;
using stage_tests::CSyntheticFrameArea;

namespace {

constexpr float kNoData = -9999.0f;

CSyntheticFrameArea* g_Scene = nullptr;
bool g_SampleScene = false;
std::vector<CvRect> g_Tiles;  // the tiles the loops lay over the area

Reconstruction_Parameters Template(int mode) { return VariantBenchTemplate(*g_Scene, g_SampleScene, mode); }

// An area whose tile grid a case lays itself, as a loop does first.
std::mutex g_TileLock;
TileOutcome RecordTile(const TileContext&, TileTask& task) {
  std::lock_guard<std::mutex> lock(g_TileLock);
  g_Tiles.push_back(task.tile);
  return TileOutcome::NotProduced();
}

// The tiles BuildCloud_4 lays over the scene's area.
void LayTiles(const fs::path& folder) {
  CAreaVorler area;
  int cancel = 0;
  g_Scene->Initialize(area, folder, &cancel);
  area.SetReconstructionParameters(Template(5));
  area.SetTilePipeline(RecordTile);
  area.BuildCloud_4(0, RECTIFICATION_PLAIN);
  std::sort(g_Tiles.begin(), g_Tiles.end(),
            [](const CvRect& a, const CvRect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
}

struct Output {
  int written = 0;
  int64_t points = 0;
  int64_t cells = 0;
};

// Cells with a height over every band of every output file of `extension` in `folder`.
int64_t CountCells(const fs::path& folder, const char* extension) {
  int64_t cells = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != extension) continue;
    GDALDataset* dataset = GDALDataset::Open(entry.path().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    if (!dataset) continue;
    const int width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
    std::vector<float> band(static_cast<size_t>(width) * height);
    for (int b = 1; b <= dataset->GetRasterCount(); ++b)
      if (dataset->GetRasterBand(b)->RasterIO(GF_Read, 0, 0, width, height, band.data(), width, height,
                                              GDT_Float32, 0, 0) == CE_None)
        for (float v : band) cells += v != kNoData;
    GDALClose(dataset);
  }
  return cells;
}

// One tile through a pipeline that has no loop of its own; its point count (0 when not written).
using TileCall = std::function<int(CAreaVorler&, const CvRect&, int& points)>;

struct Case {
  const char* name;
  int mode;
  const char* extension;
  // A loop over the area; or, when null, `tile` over the laid tiles.
  std::function<void(CAreaVorler&, bool allThreads)> loop;
  TileCall tile;
  bool tilesOnATeam = false;  // all threads: the tiles on a team (else one after another)
};

Output RunCase(const Case& c, bool allThreads, const fs::path& output) {
  CAreaVorler area;
  int cancel = 0;
  Output out;
  if (g_Scene->Initialize(area, output, &cancel) != 1) return out;
  area.SetReconstructionParameters(Template(c.mode));
  if (c.loop) {
    c.loop(area, allThreads);
    out.written = area.GetResults().tilesProduced;
    out.points = area.GetResults().pointCount;
  } else {
    CAreaVorlerTestAccess::LayTileGrid(area);
    std::atomic<int> written{0};
    std::atomic<int64_t> points{0};
    const auto one = [&](int k, int) {
      int count = 0;
      if (c.tile(area, g_Tiles[static_cast<size_t>(k)], count)) {
        ++written;
        points += count;
      }
    };
    RunTileTeam(allThreads && c.tilesOnATeam ? MaxTileTeamThreads() : 1, static_cast<int>(g_Tiles.size()),
                one);
    out.written = written;
    out.points = points;
  }
  out.cells = CountCells(output, c.extension);
  return out;
}

void TileThroughput(benchmark::State& state, const Case& c, bool allThreads) {
  const int threads = omp_get_max_threads();
  if (!allThreads) omp_set_num_threads(1);
  Output out;
  double seconds = 0.0, rmse = 0.0;
  for (auto _ : state) {
    TemporaryFolder output("variant-bench-run");
    const int64_t start = cv::getTickCount();
    out = RunCase(c, allThreads, output.Path());
    seconds = static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
    state.SetIterationTime(seconds);
    rmse = g_Scene->CompareTiles(output.Path(), Template(c.mode).step, c.extension).smoothRmse;
  }
  omp_set_num_threads(threads);
  state.counters["tiles/min"] = 60.0 * static_cast<double>(g_Tiles.size()) / seconds;
  state.counters["written"] = out.written;
  state.counters["points"] = static_cast<double>(out.points);
  state.counters["cells"] = static_cast<double>(out.cells);
  state.counters["rmse_m"] = rmse;
  state.SetLabel(std::to_string(allThreads ? threads : 1) + " threads");
}

std::vector<Case> Cases() {
  const RectificationAlgo plain = RECTIFICATION_PLAIN;
  return {
      {"algorithm5_peer", 5, ".r5",
       [=](CAreaVorler& a, bool all) { a.BuildCloud_5(0, plain, all ? 0 : 1, "", 0); }, nullptr},
      {"algorithm8_peer", 8, ".r5",
       [=](CAreaVorler& a, bool all) { a.BuildCloud_7(0, plain, all ? 0 : 1, "", 0); }, nullptr},
      {"BuildCloud_4", 5, ".r5", [=](CAreaVorler& a, bool) { a.BuildCloud_4(0, plain); }, nullptr},
      {"BuildCloud_3_5_3", 5, ".r5", [=](CAreaVorler& a, bool) { a.BuildCloud_3(0, plain, 1); }, nullptr},
      {"BuildCloud_3_7_1", 8, ".r5", [=](CAreaVorler& a, bool) { a.BuildCloud_3(0, plain, 1); }, nullptr},
      {"ProcessTile_5", 5, ".r5", nullptr,
       [=](CAreaVorler& a, const CvRect& t, int& n) {
         CString path;
         return a.ProcessTile_Jurla_Parallel_5(0, 0, t, 0, &n, plain, path);
       },
       true},
      {"ProcessTile_3", 3, ".rdsm", nullptr,
       [=](CAreaVorler& a, const CvRect& t, int& n) {
         CString path;
         return a.ProcessTile_Jurla_Parallel_3(0, 0, t, 0, &n, plain, path);
       },
       true},
      {"ProcessTile_4", 4, ".rdsm", nullptr,
       [=](CAreaVorler& a, const CvRect& t, int& n) {
         CString path;
         return a.ProcessTile_Jurla_Parallel_4(0, 0, t, 0, &n, plain, path);
       },
       true},
      {"ProcessTile_5_1", 5, ".r5", nullptr,
       [=](CAreaVorler& a, const CvRect& t, int& n) {
         CString path;
         return a.ProcessTile_Jurla_Parallel_5_1(t, 0, &n, plain, path, nullptr, nullptr, nullptr);
       }},
      {"ProcessTile_5_2", 5, ".r5", nullptr,
       [=](CAreaVorler& a, const CvRect& t, int& n) {
         CString path;
         return a.ProcessTile_Jurla_Parallel_5_2(t, 0, &n, plain, path, nullptr, nullptr, nullptr, nullptr);
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const char* scene = "small";
  std::vector<char*> arguments = ArgumentsWithout(argc, argv, "--scene=", scene);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  g_SampleScene = std::strcmp(scene, "sample") == 0;
  TemporaryFolder folder("variant-bench-scene"), laying("variant-bench-laying");
  CSyntheticFrameArea sceneArea(
      g_SampleScene ? SyntheticSceneOptions::Sample() : SyntheticSceneOptions::Small(), folder.Path());
  if (!sceneArea.IsValid()) {
    std::fprintf(stderr, "variants_benchmark: cannot write the scene\n");
    return 1;
  }
  g_Scene = &sceneArea;
  LayTiles(laying.Path());
  std::printf("%zu tiles\n", g_Tiles.size());
  static const std::vector<Case> cases = Cases();
  for (const Case& c : cases)
    for (bool allThreads : {false, true}) {
      const std::string name =
          std::string("TileThroughput/") + c.name + (allThreads ? "/threads:all" : "/threads:1");
      benchmark::RegisterBenchmark(name.c_str(), TileThroughput, c, allThreads)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kSecond);
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
