// The viewer's folder loading and rendering:
//
//   viewer_benchmark [--points=10000000] [benchmark flags]
//
// A Grid folder of 50 tiles (10 x 5) holding the points in all is written once (with the
// processing library's cloud writer) in a temporary folder, beside the same points as VTK XML
// poly-data files (raw binary, uncompressed). Figures:
//   - Load/threads:N  the viewer's folder load at full detail (every header, then every point of
//     every tile into one cloud), on 1 thread and on all threads, in points per second;
//   - VtkXmlRead      VTK's own XML poly-data reader on the same points, in points per second;
//   - FirstFrame / Frame  the render of a 2,000,000-point display (the largest budget) in a
//     1280 x 800 window: the first frame builds the mapper's buffers, later frames (the camera
//     turned a little each time) draw from them. These need an X display (xvfb-run -a).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>
#include <vtkXMLPolyDataWriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchmarkArguments.h"
#include "bench/viewer/CloudGridMaker.h"
#include "viewer/io/CloudFolder.h"
#include "viewer/io/CloudFolderReading.h"
#include "viewer/scene/COpenGLPolyDataMapper.h"
#include "viewer/scene/LevelOfDetail.h"

namespace {

namespace fs = std::filesystem;

const std::vector<SensorTypeBandIndex> kRGB = {{SENSOR_RGB, 0}, {SENSOR_RGB, 1}, {SENSOR_RGB, 2}};

struct Scene {
  long long points = 10000000;
  fs::path folder;
  std::vector<std::string> tiles;
  std::vector<std::string> vtpFiles;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

vtkPolyData* LoadFolder(const std::vector<std::string>& tiles, int step, std::int64_t& points) {
  const std::vector<TileHeader> headers = ReadTileHeaders(tiles, {});
  std::vector<std::string> paths;
  for (const TileHeader& header : headers) paths.push_back(header.path);
  const double origin[3] = {headers[0].bounds[0], headers[0].bounds[2], headers[0].bounds[4]};
  return ReadTileSamples(paths, step, 0, origin, kRGB, {}, points);
}

void MakeScene(Scene& scene) {
  char pattern[] = "/tmp/quivane-viewer-bench-XXXXXX";
  scene.folder = mkdtemp(pattern);
  CloudGridOptions options;
  options.pointsPerTile = scene.points / 50;
  scene.tiles = MakeCloudGrid((scene.folder / "Grid").string(), options);
  // The peer's files: the same tiles as VTK read them into the display.
  fs::create_directories(scene.folder / "vtp");
  for (const std::string& tile : scene.tiles) {
    std::int64_t points = 0;
    vtkPolyData* cloud = LoadFolder({tile}, 1, points);
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    const std::string path = (scene.folder / "vtp" / (fs::path(tile).stem().string() + ".vtp")).string();
    writer->SetFileName(path.c_str());
    writer->SetInputData(cloud);
    writer->SetDataModeToAppended();
    writer->EncodeAppendedDataOff();
    writer->SetCompressorTypeToNone();
    writer->Write();
    cloud->Delete();
    scene.vtpFiles.push_back(path);
  }
}

void BM_Load(benchmark::State& state) {
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : omp_get_num_procs();
  omp_set_num_threads(threads);
  std::int64_t points = 0;
  for (auto _ : state) {
    vtkPolyData* cloud = LoadFolder(TheScene().tiles, 1, points);
    benchmark::DoNotOptimize(cloud->GetNumberOfPoints());
    cloud->Delete();
  }
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(points) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
}

void BM_VtkXmlRead(benchmark::State& state) {
  std::int64_t points = 0;
  for (auto _ : state) {
    points = 0;
    for (const std::string& file : TheScene().vtpFiles) {
      auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
      reader->SetFileName(file.c_str());
      reader->Update();
      points += reader->GetOutput()->GetNumberOfPoints();
    }
  }
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(points) * state.iterations(), benchmark::Counter::kIsRate);
}

// A window showing the largest display the level of detail makes (2,000,000 points).
struct RenderScene {
  vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
  vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
  vtkSmartPointer<COpenGLPolyDataMapper> mapper = vtkSmartPointer<COpenGLPolyDataMapper>::New();
  vtkSmartPointer<vtkActor> actor = vtkSmartPointer<vtkActor>::New();
  std::int64_t points = 0;

  RenderScene() {
    omp_set_num_threads(omp_get_num_procs());
    const int step = PointStep(TheScene().points, kMaxPointBudget);
    vtkPolyData* cloud = LoadFolder(TheScene().tiles, step, points);
    mapper->SetInput(cloud);
    cloud->Delete();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetRepresentationToPoints();
    renderer->AddActor(actor);
    window->SetSize(1280, 800);
    window->SetOffScreenRendering(1);
    window->AddRenderer(renderer);
    renderer->ResetCamera();
  }
};

void BM_FirstFrame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display: run under xvfb-run -a");
    return;
  }
  std::int64_t points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RenderScene scene;
    points = scene.points;
    state.ResumeTiming();
    scene.window->Render();
    scene.window->WaitForCompletion();
  }
  state.counters["points"] = static_cast<double>(points);
}

void BM_Frame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display: run under xvfb-run -a");
    return;
  }
  RenderScene scene;
  scene.window->Render();
  for (auto _ : state) {
    scene.renderer->GetActiveCamera()->Azimuth(1);
    scene.window->Render();
    scene.window->WaitForCompletion();
  }
  state.counters["points"] = static_cast<double>(scene.points);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["buffer builds"] = scene.mapper->GetBufferBuildCount();
}

}  // namespace

int main(int argc, char** argv) {
  const char* points = nullptr;
  std::vector<char*> arguments = ArgumentsWithout(argc, argv, "--points=", points);
  if (points != nullptr) TheScene().points = std::atoll(points);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  MakeScene(TheScene());
  benchmark::RegisterBenchmark("Load/threads:1", BM_Load)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Load/threads:all", BM_Load)
      ->Arg(0)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("VtkXmlRead", BM_VtkXmlRead)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("FirstFrame", BM_FirstFrame)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("Frame", BM_Frame)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(TheScene().folder);
  return 0;
}
