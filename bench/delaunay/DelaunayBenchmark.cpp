// Throughput of DLV_Delaunay2D on unsorted random points (up to 1 M) beside the peers the library
// replaces: vtkDelaunay2D and cv::Subdiv2D, both near-quadratic on such input, so they run on
// smaller subsets (vtkDelaunay2D needs about 30 s for 100 k points). Compare the items_per_second column
// (points per second).
#include <benchmark/benchmark.h>
#include <vtkDelaunay2D.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "platform/delaunay/DLVDelaunay2D.h"

namespace {

constexpr double kSide = 1000.0;  // metres; a tile of ground points with a DSM's density

std::vector<cv::Point2f> RandomXy(int count) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> u(0.0f, static_cast<float>(kSide));
  std::vector<cv::Point2f> xy(count);
  for (auto& p : xy) p = {u(rng), u(rng)};
  return xy;
}

vtkSmartPointer<vtkPolyData> RandomCloud(int count) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  points->SetNumberOfPoints(count);
  const std::vector<cv::Point2f> xy = RandomXy(count);
  for (int i = 0; i < count; ++i) points->SetPoint(i, 500000.0 + xy[i].x, 4000000.0 + xy[i].y, 100.0);
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

void BM_DLV_Delaunay2D(benchmark::State& state) {
  auto cloud = RandomCloud(static_cast<int>(state.range(0)));
  vtkIdType triangles = 0;
  for (auto _ : state) {
    const auto mesh = vtkSmartPointer<vtkPolyData>::Take(DLV_Delaunay2D(cloud, 0.0, 0));
    triangles = mesh->GetNumberOfPolys();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DLV_Delaunay2D)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_vtkDelaunay2D(benchmark::State& state) {
  auto cloud = RandomCloud(static_cast<int>(state.range(0)));
  vtkIdType triangles = 0;
  for (auto _ : state) {
    auto filter = vtkSmartPointer<vtkDelaunay2D>::New();
    filter->SetInputData(cloud);
    filter->Update();
    triangles = filter->GetOutput()->GetNumberOfPolys();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_vtkDelaunay2D)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_cvSubdiv2D(benchmark::State& state) {
  const std::vector<cv::Point2f> xy = RandomXy(static_cast<int>(state.range(0)));
  size_t triangles = 0;
  for (auto _ : state) {
    cv::Subdiv2D subdiv(cv::Rect(0, 0, static_cast<int>(kSide) + 1, static_cast<int>(kSide) + 1));
    subdiv.insert(xy);
    std::vector<cv::Vec6f> list;
    subdiv.getTriangleList(list);
    triangles = list.size();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_cvSubdiv2D)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
