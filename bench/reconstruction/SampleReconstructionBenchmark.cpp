// Throughput of the sample reconstruction (the main job) with the census pipeline (algorithm 8,
// BuildCloud_7) beside its peer, the pipeline with OpenCV's semi-global block matcher (algorithm 5,
// BuildCloud_5), on one thread and on all threads.
//
// The sample project (15 frame images of 1200 x 900 pixels, 35 tiles of the application's default
// template) is generated once into a temporary folder before the cases run. Each case is one run of the whole
// job; the time measured is the tile loop's. Counters: tiles/min = tiles of the loop per minute; points/s =
// 3-D points of the produced tiles per second; peak_MB = the process's peak resident memory during the run
// (reset before it); rmse_m and valid_% = the fused DSM against the truth. Run from the build tree:
//   build/bench/reconstruction/sample_reconstruction_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "examples/SampleJob.h"
#include "testing/TemporaryFolder.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace {

using quivane::testing::CSyntheticScene;
using quivane::testing::SyntheticSceneOptions;
using quivane::testing::TemporaryFolder;

// Writes the sample project into `folder`; false when a file fails.
bool WriteSampleProject(const std::filesystem::path& folder) {
  SyntheticSceneOptions options = SyntheticSceneOptions::Sample();
  options.satellite.enabled = false;
  options.frame.writeJpeg = false;
  CSyntheticScene scene(options);
  return scene.Write(folder);
}

// Forgets the process's peak resident memory so far (Linux: 5 into clear_refs).
void ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The process's peak resident memory in megabytes (VmHWM).
double PeakMemoryMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

void SampleReconstruction(benchmark::State& state, const std::filesystem::path& project, int algorithm,
                          int threads) {
  TemporaryFolder output("sample-bench-run");
  SampleJobSettings settings;
  settings.project = project;
  settings.output = output.Path();
  settings.threads = threads;
  settings.algorithm = algorithm;
  settings.verbose = false;
  SampleJobSummary summary;
  for (auto _ : state) {
    ResetPeakMemory();
    std::string error;
    if (!RunSampleJob(settings, summary, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(summary.reconstructionSeconds);
  }
  const double seconds = summary.reconstructionSeconds;
  state.counters["tiles/min"] = 60.0 * summary.results.tileCount / seconds;
  state.counters["points/s"] = summary.results.pointCount / seconds;
  state.counters["peak_MB"] = PeakMemoryMB();
  state.counters["rmse_m"] = summary.accuracy.rmse;
  state.counters["valid_%"] = 100.0 * summary.accuracy.ValidShare();
  state.SetLabel(std::to_string(threads == 1 ? 1 : omp_get_max_threads()) + " threads");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TemporaryFolder project("sample-bench");
  if (!WriteSampleProject(project.Path())) {
    std::fprintf(stderr, "reconstruction_benchmark: cannot write the sample project\n");
    return 1;
  }
  const struct {
    const char* name;
    int algorithm;
  } pipelines[] = {{"census", 8}, {"sgbm_peer", 5}};
  for (const auto& pipeline : pipelines)
    for (int threads : {1, 0}) {
      const std::string name = std::string("SampleReconstruction/") + pipeline.name +
                               (threads == 1 ? "/threads:1" : "/threads:all");
      benchmark::RegisterBenchmark(name.c_str(), SampleReconstruction, project.Path(), pipeline.algorithm,
                                   threads)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kSecond);
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
