// Tile throughput of the cloud-writing loops beside the application's pipeline of algorithm 8
// (BuildCloud_7, the census matcher, one .r5 raster per tile), on the same synthetic frame scene
// and parameters: BuildCloud with the serial pipeline (ProcessTile), and BuildCloud_2 with the
// per-thread pipelines of algorithm numbers 1 (ProcessTile_Jurla_Parallel_1, one stereo pair per
// tile) and 2 (ProcessTile_Jurla_Parallel_2, two pair clouds fused). All on one thread: the cloud
// loops run on the configured thread count, which the set-up leaves at 1. Counters, so that no case
// looks faster by doing less: tiles/min = tiles laid per minute; written = tiles with output;
// points = the loops' point counts. Run from the build tree:
//   build/bench/variants/cloud_pipeline_benchmark [--scene=sample] [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <opencv2/core/utility.hpp>
#include <string>
#include <vector>

#include "bench/support/BenchmarkArguments.h"
#include "bench/variants/VariantBenchTemplate.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"
#include "testing/TemporaryFolder.h"

using quivane::testing::SyntheticSceneOptions;
using quivane::testing::TemporaryFolder;
using stage_tests::CSyntheticFrameArea;

namespace {

CSyntheticFrameArea* g_Scene = nullptr;
bool g_SampleScene = false;

Reconstruction_Parameters Template(int mode) { return VariantBenchTemplate(*g_Scene, g_SampleScene, mode); }

// The cloud loops' entry points are the reconstructor's own.
struct Case {
  const char* name;
  int mode;
  std::function<void(CAreaVorler&)> loop;
};

void TileThroughput(benchmark::State& state, const Case& c) {
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  Reconstruction_Results results{};
  double seconds = 0.0;
  for (auto _ : state) {
    TemporaryFolder output("cloud-bench-run");
    CAreaVorler area;
    int cancel = 0;
    if (g_Scene->Initialize(area, output.Path(), &cancel) != 1) {
      state.SkipWithError("the scene's area cannot be set up");
      break;
    }
    area.SetReconstructionParameters(Template(c.mode));
    const int64_t start = cv::getTickCount();
    c.loop(area);
    seconds = static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
    state.SetIterationTime(seconds);
    results = area.GetResults();
  }
  omp_set_num_threads(threads);
  state.counters["tiles/min"] = seconds > 0.0 ? 60.0 * results.tileCount / seconds : 0.0;
  state.counters["written"] = results.tilesProduced;
  state.counters["points"] = static_cast<double>(results.pointCount);
}

std::vector<Case> Cases() {
  const RectificationAlgo plain = RECTIFICATION_PLAIN;
  return {
      {"algorithm8_peer", 8, [=](CAreaVorler& a) { a.BuildCloud_7(0, plain, 1, "", 0); }},
      {"BuildCloud_ProcessTile", 8, [=](CAreaVorler& a) { a.BuildCloud(0, plain, 0, 0); }},
      {"BuildCloud_2_Parallel_1", 1, [=](CAreaVorler& a) { a.BuildCloud_2(0, plain, 1); }},
      {"BuildCloud_2_Parallel_2", 2, [=](CAreaVorler& a) { a.BuildCloud_2(0, plain, 1); }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const char* scene = "small";
  std::vector<char*> arguments = ArgumentsWithout(argc, argv, "--scene=", scene);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  g_SampleScene = std::strcmp(scene, "sample") == 0;
  TemporaryFolder folder("cloud-bench-scene");
  CSyntheticFrameArea sceneArea(
      g_SampleScene ? SyntheticSceneOptions::Sample() : SyntheticSceneOptions::Small(), folder.Path());
  if (!sceneArea.IsValid()) {
    std::fprintf(stderr, "cloud_pipeline_benchmark: cannot write the scene\n");
    return 1;
  }
  g_Scene = &sceneArea;
  static const std::vector<Case> cases = Cases();
  for (const Case& c : cases)
    benchmark::RegisterBenchmark((std::string("TileThroughput/") + c.name).c_str(), TileThroughput, c)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
