// The fusion of a tile's pair clouds, in one run:
//   - MergePairClouds on two pair clouds of 500 000 points each (serial and parallel gridder), beside
//     one PolyDataToGrid of the two clouds joined, what concatenating them and gridding once costs;
//   - FilterCellHeights on three grids of 2000 x 2000 cells, beside the per-cell median of the three
//     with OpenCV's whole-image minimum and maximum (a plain fusion without agreement test).
// Prints points and cells per second and the ratios to the peers.
//
//   cloud_variants_benchmark [--points=500000] [benchmark flags]
#include <benchmark/benchmark.h>
#include <opencv2/core/core_c.h>
#include <vtkAppendPolyData.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "bench/support/BenchmarkArguments.h"
#include "bench/support/CRateReporter.h"
#include "engine/clouds/PolyDataToGrid.h"
#include "engine/variants/MergePairClouds.h"

namespace {

constexpr double kCellSize = 0.5;
constexpr double kSide = 400.0;  // the pair clouds' square: 800 x 800 cells
constexpr int kGridSide = 2000;
constexpr int kGridCount = 3;

// Set from --points in main before any benchmark runs: Clouds() builds its clouds once, so a later
// change would alter the reported rates but not the data.
long long g_points = 500000;

double Terrain(double x, double y) {
  return 100 + 15 * std::sin(x / 90) * std::cos(y / 120) + 0.01 * x + 2 * std::sin((x + y) / 23);
}

// A pair cloud over the square, on the terrain with the pair's own noise.
vtkSmartPointer<vtkPolyData> PairCloud(unsigned seed) {
  // A fixed seed makes every run measure the same points; Clouds() passes 1 and 2, so the two
  // clouds sample the same terrain at different places.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> along(0.0, kSide);
  std::normal_distribution<double> noise(0.0, 0.05);
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetNumberOfPoints(g_points);
  for (vtkIdType i = 0; i < g_points; ++i) {
    const double x = along(random), y = along(random);
    points->SetPoint(i, x, y, Terrain(x, y) + noise(random));
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

std::vector<vtkSmartPointer<vtkPolyData>>& Clouds() {
  static std::vector<vtkSmartPointer<vtkPolyData>> clouds = {PairCloud(1), PairCloud(2)};
  return clouds;
}

// Both merge benchmarks share this body and differ only in `parallel`. A null result leaves before
// the rate is set, so main finds 0 for it and prints no ratio.
void MergeOnce(benchmark::State& state, int parallel) {
  const double offset[3] = {0.0, 0.0, 0.0};
  for (auto _ : state) {
    vtkPolyData* merged = MergePairClouds({Clouds()[0], Clouds()[1]}, kCellSize, nullptr,
                                          fenx::COrientation(), offset, parallel);
    if (!merged) {
      state.SkipWithError("MergePairClouds gave nothing");
      return;
    }
    state.counters["cells"] = static_cast<double>(merged->GetNumberOfPoints());
    // The returned cloud carries a reference that this loop owns; without Delete each iteration
    // would leak a merged cloud.
    merged->Delete();
  }
  // kIsRate divides the total by the measured time: two clouds of 500 000 points in one iteration
  // of 2 s come to 500 000 items/s.
  state.counters["items/s"] =
      benchmark::Counter(2.0 * g_points * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_MergePairClouds_Serial(benchmark::State& state) { MergeOnce(state, 0); }
void BM_MergePairClouds_Parallel(benchmark::State& state) { MergeOnce(state, 1); }

void BM_JoinedPolyDataToGrid(benchmark::State& state) {
  for (auto _ : state) {
    vtkNew<vtkAppendPolyData> join;
    join->AddInputData(Clouds()[0]);
    join->AddInputData(Clouds()[1]);
    join->Update();
    double bounds[6];
    join->GetOutput()->GetBounds(bounds);
    // Twice the mean distance between the joined points, since only a quarter of their number is
    // spread over the area: with the defaults about sqrt(160 000 / 250 000) = 0.8, where the mean
    // is 0.4.
    const double spacing =
        std::sqrt((bounds[1] - bounds[0]) * (bounds[3] - bounds[2]) / (0.25 * 2 * g_points));
    IplImage* grid = PolyDataToGrid(join->GetOutput(), bounds, kCellSize, 8, spacing, nullptr,
                                    kGridTriangulationGreedyProjection, 0.0, 0.0);
    if (!grid) {
      state.SkipWithError("PolyDataToGrid gave nothing");
      return;
    }
    cvReleaseImage(&grid);
  }
  state.counters["items/s"] =
      benchmark::Counter(2.0 * g_points * state.iterations(), benchmark::Counter::kIsRate);
}

// Three grids of the terrain with their own noise, a twentieth of the cells without height.
std::vector<cv::Mat>& Grids() {
  static std::vector<cv::Mat> grids = [] {
    std::vector<cv::Mat> made;
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::uniform_int_distribution<int> gap(0, 19);
    for (int k = 0; k < kGridCount; ++k) {
      // Declared inside the loop so that each grid gets its own buffer: push_back copies only the
      // header, and one Mat reused for all would leave three views of the last grid.
      cv::Mat grid(kGridSide, kGridSide, CV_32FC1);
      for (int r = 0; r < kGridSide; ++r)
        for (int c = 0; c < kGridSide; ++c)
          grid.at<float>(r, c) =
              gap(random) == 0 ? -9999.0f
                               : static_cast<float>(Terrain(c * kCellSize, r * kCellSize)) + noise(random);
      made.push_back(grid);
    }
    return made;
  }();
  return grids;
}

void BM_FilterCellHeights(benchmark::State& state) {
  std::vector<IplImage> headers;
  // Grids() runs before the timed loop, so building the grids is not measured. The headers borrow
  // the pixels of the static matrices and need no release.
  for (cv::Mat& grid : Grids()) headers.push_back(cvIplImage(grid));
  std::vector<IplImage*> grids;
  // Pointers are taken only once `headers` has its final size, because growing the vector could
  // move its elements.
  for (IplImage& header : headers) grids.push_back(&header);
  for (auto _ : state) {
    IplImage* fused = FilterCellHeights(grids, 5 * kCellSize);
    benchmark::DoNotOptimize(fused);
    cvReleaseImage(&fused);
  }
  state.counters["items/s"] =
      benchmark::Counter(double(kGridSide) * kGridSide * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_OpenCvMedianOfThree(benchmark::State& state) {
  const std::vector<cv::Mat>& g = Grids();
  cv::Mat low, high, median;
  for (auto _ : state) {
    // The median is max(min(a, b), min(max(a, b), c)): for 3, 9 and 5, low is 3, high goes from 9
    // to 5, and the result is 5. A gap counts as the number -9999, so -9999, 101 and 102 give 101.
    cv::min(g[0], g[1], low);
    cv::max(g[0], g[1], high);
    cv::min(high, g[2], high);
    cv::max(low, high, median);
    benchmark::DoNotOptimize(median.data);
  }
  state.counters["items/s"] =
      benchmark::Counter(double(kGridSide) * kGridSide * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

// UseRealTime bases the rates on wall-clock time; the main thread's CPU time would miss work done
// on other threads. The cloud cases run a single iteration, the cell fusions as many as the
// library chooses.
BENCHMARK(BM_MergePairClouds_Serial)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MergePairClouds_Parallel)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_JoinedPolyDataToGrid)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FilterCellHeights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvMedianOfThree)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  const char* points = nullptr;
  std::vector<char*> arguments = ArgumentsWithout(argc, argv, "--points=", points);
  if (points != nullptr) g_points = std::atoll(points);
  int count = static_cast<int>(arguments.size());
  // Initialize takes out the flags it knows and lowers `count`; the program's own option is
  // already gone by then.
  benchmark::Initialize(&count, arguments.data());
  std::printf("2 pair clouds of %lld points over %.0f x %.0f, cells of %.1f; %d grids of %d x %d cells\n",
              g_points, kSide, kSide, kCellSize, kGridCount, kGridSide, kGridSide);
  // items/s: points per second of the merges, cells per second of the cell fusions.
  CRateReporter rates("items/s");
  benchmark::RunSpecifiedBenchmarks(&rates);
  // Rate looks a run up by a part of its name and gives 0 for one that --benchmark_filter left
  // out, so each ratio is printed only when both of its sides ran.
  const double serial = rates.Rate("MergePairClouds_Serial"),
               parallel = rates.Rate("MergePairClouds_Parallel"), joined = rates.Rate("JoinedPolyDataToGrid");
  if (serial > 0 && joined > 0)
    std::printf(
        "MergePairClouds: %.0f points/s serial, %.0f parallel; joined PolyDataToGrid %.0f; ratio %.2f\n",
        serial, parallel, joined, serial / joined);
  const double filter = rates.Rate("FilterCellHeights"), median = rates.Rate("OpenCvMedianOfThree");
  if (filter > 0 && median > 0)
    std::printf("FilterCellHeights: %.0f cells/s; OpenCV median of three %.0f; ratio %.2f\n", filter, median,
                filter / median);
  benchmark::Shutdown();
  return 0;
}
