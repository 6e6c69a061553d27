// The viewer's interaction with millions of points on screen, in the program's own main window
// (ribbon, tabs, status bar with its progress bar), beside a plain VTK points actor:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" viewer_interaction_benchmark [benchmark flags]
//
// A Grid folder of 50 tiles is written for 0.2 M, 1 M and 2 M points and opened in the viewer as
// the program opens a tile named on its command line, at level of detail 1 and point size 1 (at
// 0.2 M the points are drawn larger, so that they meet). Figures, for each density:
//   - Ismera/Idle     with nothing happening: the rebuilds per second and the process's CPU share
//     (all its threads, those of software OpenGL included);
//   - Ismera/Drag     the frames per second while the left button turns the cloud (one mouse
//     move, one frame), the slowest frame, and the rebuilds that ran during the drag;
//   - Ismera/Release  the time from the button's release to the full detail drawn again;
//   - Vtk/Frame       the peer: one vtkActor with a vtkPolyDataMapper of the same points, the
//     same point size, in a window of the view's size, its camera turned a little each frame;
//   - Ismera/ZoomedIn the camera 8 times nearer and the detail rebuilt for it: the time of a
//     frame at rest, the points it draws and their size, and the share of the view left dark;
//   - Ismera/LargePoints the whole cloud at rest with the point-size slider at its largest (10):
//     the time of a frame, which draws every point of the detail at that size.
// Rendering is what the display gives (Mesa's software OpenGL under Xvfb, as in CI).
#include <QVTKOpenGLNativeWidget.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/viewer/CloudGridMaker.h"
#include "platform/crash/CCrashReporter.h"
#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/tools/GRV_Profile.h"
#include "viewer/frame/CIsmeraApp.h"
#include "viewer/frame/CMainFrame.h"
#include "viewer/io/CloudFolderReading.h"
#include "viewer/scene/COpenGLPolyDataMapper.h"
#include "viewer/view/CIsmeraView.h"
#include "viewer/view/CVTKCanvas.h"

namespace {

namespace fs = std::filesystem;

CIsmeraApp& App() {
  static CIsmeraApp application;
  return application;
}

// Seconds of CPU that the whole process has used, all threads together.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One folder open in the viewer's main window.
struct ViewerScene {
  fs::path folder;
  CMDIChildWndEx* child = nullptr;
  CIsmeraView* view = nullptr;
  int drags = 0;

  QWidget* Canvas() const { return view->GetCanvas(); }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(Canvas(), &event);
  }
  QPoint Centre() const { return QPoint(Canvas()->width() / 2, Canvas()->height() / 2); }
  // One frame of a drag: the mouse a few pixels on, the frame finished and shown.
  void DragStep() {
    const int dx = (drags++ % 20 < 10) ? 4 : -4;
    Send(QEvent::MouseMove, Centre() + QPoint(dx * (drags % 10), 0), Qt::NoButton, Qt::LeftButton);
    view->GetRenderWindowObject()->WaitForCompletion();
    QApplication::processEvents();
  }
  // The detailed display's actor (the preview's is gone once the detail is shown).
  vtkActor* Actor() const {
    vtkActorCollection* actors = view->GetRenderer()->GetActors();
    actors->InitTraversal();
    return actors->GetNextActor();
  }
  COpenGLPolyDataMapper* Mapper() const {
    vtkActor* actor = Actor();
    return actor != nullptr ? COpenGLPolyDataMapper::SafeDownCast(actor->GetMapper()) : nullptr;
  }
  float PointSize() const {
    vtkActor* actor = Actor();
    return actor != nullptr ? actor->GetProperty()->GetPointSize() : 1.0f;
  }
};

std::map<long long, std::unique_ptr<ViewerScene>>& Scenes() {
  static std::map<long long, std::unique_ptr<ViewerScene>> scenes;
  return scenes;
}

// The scene of the density, made on first use, its tab brought to the front.
ViewerScene& SceneOf(long long points) {
  std::unique_ptr<ViewerScene>& scene = Scenes()[points];
  auto* frame = dynamic_cast<CMainFrame*>(App().m_pMainWnd);
  if (!scene) {
    scene = std::make_unique<ViewerScene>();
    char pattern[] = "/tmp/quivane-viewer-interaction-XXXXXX";
    scene->folder = mkdtemp(pattern);
    CloudGridOptions options;
    options.pointsPerTile = points / 50;
    const std::vector<std::string> tiles = MakeCloudGrid((scene->folder / "Grid").string(), options);
    if (tiles.empty()) std::fprintf(stderr, "no tile written\n");
    GRV_WriteUserProfileString("PointSize", "LastPos", "1");
    GRV_WriteUserProfileString("LOD", "curLOD", "1");
    GRV_WriteUserProfileString("Confidence", "curConfidence", "0");
    App().OpenDocumentFile(tiles.front().c_str());
    scene->child = frame->MDIGetActive();
    scene->view = dynamic_cast<CIsmeraView*>(scene->child->GetActiveView());
  }
  frame->MDIActivate(scene->child);
  const bool ready =
      QTest::qWaitFor([&] { return scene->view->GetRenderWindowObject()->GetReadyForRendering(); });
  if (!ready) std::fprintf(stderr, "the view's OpenGL window did not become ready\n");
  QTest::qWait(1000);  // the view takes its place in the window and rebuilds for its size
  return *scene;
}

void BM_IsmeraIdle(benchmark::State& state) {
  ViewerScene& scene = SceneOf(state.range(0));
  const int rebuilds = scene.view->GetRebuildCount();
  const double cpu = ProcessCpuSeconds();
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) QTest::qWait(1000);
  const double seconds = clock.elapsed() / 1000.0;
  state.counters["rebuilds/s"] = (scene.view->GetRebuildCount() - rebuilds) / seconds;
  state.counters["CPU %"] = 100.0 * (ProcessCpuSeconds() - cpu) / seconds;
}

void BM_IsmeraDrag(benchmark::State& state) {
  ViewerScene& scene = SceneOf(state.range(0));
  const int rebuilds = scene.view->GetRebuildCount();
  scene.Send(QEvent::MouseButtonPress, scene.Centre(), Qt::LeftButton, Qt::LeftButton);
  QElapsedTimer frame;
  double slowest = 0;
  for (auto _ : state) {
    frame.start();
    scene.DragStep();
    slowest = std::max(slowest, static_cast<double>(frame.nsecsElapsed()) / 1e6);
  }
  COpenGLPolyDataMapper* mapper = scene.Mapper();
  state.counters["points drawn"] = mapper != nullptr ? static_cast<double>(mapper->GetPointsDrawn()) : 0.0;
  state.counters["point size"] = scene.PointSize();
  scene.Send(QEvent::MouseButtonRelease, scene.Centre(), Qt::LeftButton, Qt::NoButton);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["slowest ms"] = slowest;
  state.counters["rebuilds"] = scene.view->GetRebuildCount() - rebuilds - 1;  // the release's own
  state.counters["points"] = static_cast<double>(scene.view->GetPointsShown());
}

void BM_IsmeraRelease(benchmark::State& state) {
  ViewerScene& scene = SceneOf(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    scene.Send(QEvent::MouseButtonPress, scene.Centre(), Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) scene.DragStep();
    state.ResumeTiming();
    scene.Send(QEvent::MouseButtonRelease, scene.Centre(), Qt::LeftButton, Qt::NoButton);
    scene.view->GetRenderWindowObject()->WaitForCompletion();
  }
  state.counters["points"] = static_cast<double>(scene.view->GetPointsShown());
  COpenGLPolyDataMapper* mapper = scene.Mapper();
  state.counters["points drawn"] = mapper != nullptr ? static_cast<double>(mapper->GetPointsDrawn()) : 0.0;
  state.counters["buffer builds"] = mapper != nullptr ? mapper->GetBufferBuildCount() : 0;
}

// The share of the view's pixels above the status line that show the (black) background.
double DarkShare(CIsmeraView& view) {
  const QImage frame = view.GetCanvas()->grabFramebuffer();
  const int bottom = frame.height() * 3 / 4;
  std::int64_t dark = 0;
  for (int y = 0; y < bottom; ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const QColor colour = frame.pixelColor(x, y);
      if (colour.red() < 40 && colour.green() < 40 && colour.blue() < 40) ++dark;
    }
  }
  return static_cast<double>(dark) / (static_cast<double>(frame.width()) * bottom);
}

void BM_IsmeraZoomedIn(benchmark::State& state) {
  ViewerScene& scene = SceneOf(state.range(0));
  vtkCamera* camera = scene.view->GetRenderer()->GetActiveCamera();
  const double scale = camera->GetParallelScale(), angle = camera->GetViewAngle();
  camera->Zoom(8);
  scene.view->UpdateLevelOfDetail();
  for (auto _ : state) {
    scene.view->RenderScene();
    scene.view->GetRenderWindowObject()->WaitForCompletion();
  }
  COpenGLPolyDataMapper* mapper = scene.Mapper();
  state.counters["points drawn"] = mapper != nullptr ? static_cast<double>(mapper->GetPointsDrawn()) : 0.0;
  state.counters["points"] = static_cast<double>(scene.view->GetPointsShown());
  state.counters["point size"] = scene.PointSize();
  state.counters["dark %"] = 100.0 * DarkShare(*scene.view);
  camera->SetParallelScale(scale);
  camera->SetViewAngle(angle);
  scene.view->UpdateLevelOfDetail();
}

void BM_IsmeraLargePoints(benchmark::State& state) {
  ViewerScene& scene = SceneOf(state.range(0));
  auto* frame = dynamic_cast<CMainFrame*>(App().m_pMainWnd);
  frame->SetSliderPos(kPointSizeSlider, kMaxPointSize);
  scene.view->OnPointSize();
  for (auto _ : state) {
    scene.view->RenderScene();
    scene.view->GetRenderWindowObject()->WaitForCompletion();
  }
  COpenGLPolyDataMapper* mapper = scene.Mapper();
  state.counters["points drawn"] = mapper != nullptr ? static_cast<double>(mapper->GetPointsDrawn()) : 0.0;
  state.counters["point size"] = scene.PointSize();
  frame->SetSliderPos(kPointSizeSlider, 1);
  scene.view->OnPointSize();
}

// The peer: the same points, as the view holds them, in a plain actor.
void BM_VtkFrame(benchmark::State& state) {
  ViewerScene& scene = SceneOf(state.range(0));
  std::vector<std::string> tiles;
  for (INT_PTR i = 0; i < scene.view->GetTiles().GetSize(); ++i)
    tiles.push_back(scene.view->GetTiles()[i]->path.GetString());
  std::int64_t points = 0;
  const double* origin = scene.view->GetOrigin();
  vtkPolyData* cloud = ReadTileSamples(tiles, 1, 0, origin, scene.view->GetBandSelection(), {}, points);
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(cloud);
  cloud->Delete();
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  actor->GetProperty()->SetPointSize(scene.PointSize());
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  renderer->AddActor(actor);
  auto window = vtkSmartPointer<vtkRenderWindow>::New();
  window->SetSize(scene.view->GetRenderWindowObject()->GetSize());
  window->AddRenderer(renderer);
  renderer->ResetCamera();
  window->Render();
  for (auto _ : state) {
    renderer->GetActiveCamera()->Azimuth(1);
    window->Render();
    window->WaitForCompletion();
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["points"] = static_cast<double>(points);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "no X display: run under xvfb-run -a -s \"-screen 0 1600x1000x24\"\n");
    return 1;
  }
  QSurfaceFormat format = QVTKOpenGLNativeWidget::defaultFormat();
  format.setSamples(0);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication application(argc, argv);
  char program[] = "ismera";
  char* arguments[] = {program};
  if (!App().Start(1, arguments)) {
    std::fprintf(stderr, "the viewer did not start\n");
    return 1;
  }
  for (long long points : {200000LL, 1000000LL, 2000000LL}) {
    char size[32];
    std::snprintf(size, sizeof size, "/points:%gM", points / 1e6);
    const auto name = [&](const char* benchmark) { return std::string(benchmark) + size; };
    benchmark::RegisterBenchmark(name("Ismera/Idle").c_str(), BM_IsmeraIdle)
        ->Arg(points)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(name("Ismera/Drag").c_str(), BM_IsmeraDrag)
        ->Arg(points)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    benchmark::RegisterBenchmark(name("Ismera/Release").c_str(), BM_IsmeraRelease)
        ->Arg(points)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark(name("Vtk/Frame").c_str(), BM_VtkFrame)
        ->Arg(points)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    benchmark::RegisterBenchmark(name("Ismera/ZoomedIn").c_str(), BM_IsmeraZoomedIn)
        ->Arg(points)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark(name("Ismera/LargePoints").c_str(), BM_IsmeraLargePoints)
        ->Arg(points)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  }
  benchmark::RunSpecifiedBenchmarks();
  App().Finish();
  CCrashReporter::Uninstall();
  for (auto& [points, scene] : Scenes()) fs::remove_all(scene->folder);
  Scenes().clear();
  return 0;
}
