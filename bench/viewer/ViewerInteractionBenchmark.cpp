// The viewer's interaction with millions of points on screen, beside a plain VTK points actor:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" viewer_interaction_benchmark [benchmark flags]
//
// A Grid folder of 50 tiles is written for 1 M and for 2 M points; the cloud view shows each in a
// 1280 x 800 window at level of detail 1 (every point on screen). Figures, for each size:
//   - Ismera/Drag     the frames per second while the left button turns the cloud (one mouse
//     move, one frame);
//   - Ismera/Release  the time from the button's release to the full detail drawn again;
//   - Vtk/Frame       the peer: one vtkActor with a vtkPolyDataMapper of the same points, the
//     same point size, in a window of the same size, its camera turned a little each frame.
// Rendering is what the display gives (Mesa's software OpenGL under Xvfb, as in CI).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/viewer/CloudGridMaker.h"
#include "viewer/frame/CIsmeraDoc.h"
#include "viewer/io/CloudFolderReading.h"
#include "viewer/scene/COpenGLPolyDataMapper.h"
#include "viewer/view/CIsmeraView.h"
#include "viewer/view/CVTKCanvas.h"
#include "viewer/view/CViewerFrameServices.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// The main frame as the view sees it: point size 1, level of detail 1, no confidence threshold.
class CBenchFrame : public CViewerFrameServices {
 public:
  CProgressCtrl* GetProgressBar() override { return nullptr; }
  void ShowProgressBar() override {}
  void HideProgressBar() override {}
  void SetCoordinatesText(const CString&) override {}
  bool GetSliderPos(int element, int& position) override {
    position = element == kConfidenceSlider ? 0 : 1;
    return true;
  }
  bool SetSliderPos(int, int) override { return true; }
  void ShowInformation(const CString&) override {}
  void ShowWarning(const CString&) override {}
};

// One folder shown in the cloud view.
struct ViewerScene {
  fs::path folder;
  CIsmeraDoc document;
  std::unique_ptr<CIsmeraView> view;
  int drags = 0;

  QWidget* Canvas() const { return view->GetCanvas(); }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(Canvas(), &event);
  }
  QPoint Centre() const { return QPoint(kWidth / 2, kHeight / 2); }
  // One frame of a drag: the mouse a few pixels on, the frame finished and shown.
  void DragStep() {
    const int dx = (drags++ % 20 < 10) ? 4 : -4;
    Send(QEvent::MouseMove, Centre() + QPoint(dx * (drags % 10), 0), Qt::NoButton, Qt::LeftButton);
    view->GetRenderWindowObject()->WaitForCompletion();
    QApplication::processEvents();
  }
  // The detailed display's mapper (the preview's is gone once the detail is shown).
  COpenGLPolyDataMapper* Mapper() const {
    vtkActorCollection* actors = view->GetRenderer()->GetActors();
    actors->InitTraversal();
    vtkActor* actor = actors->GetNextActor();
    return actor != nullptr ? COpenGLPolyDataMapper::SafeDownCast(actor->GetMapper()) : nullptr;
  }
  float PointSize() const {
    vtkActorCollection* actors = view->GetRenderer()->GetActors();
    actors->InitTraversal();
    vtkActor* actor = actors->GetNextActor();
    return actor != nullptr ? actor->GetProperty()->GetPointSize() : 1.0f;
  }
};

CBenchFrame& Frame() {
  static CBenchFrame frame;
  return frame;
}

std::map<long long, std::unique_ptr<ViewerScene>>& Scenes() {
  static std::map<long long, std::unique_ptr<ViewerScene>> scenes;
  return scenes;
}

ViewerScene& SceneOf(long long points) {
  std::unique_ptr<ViewerScene>& scene = Scenes()[points];
  if (scene) return *scene;
  scene = std::make_unique<ViewerScene>();
  char pattern[] = "/tmp/quivane-viewer-interaction-XXXXXX";
  scene->folder = mkdtemp(pattern);
  CloudGridOptions options;
  options.pointsPerTile = points / 50;
  MakeCloudGrid((scene->folder / "Grid").string(), options);
  SetViewerFrameServices(&Frame());
  scene->document.SetCloudFolder(((scene->folder / "Grid").string() + "/").c_str());
  scene->view = std::make_unique<CIsmeraView>();
  scene->view->SetDocument(&scene->document);
  scene->view->resize(kWidth, kHeight);
  scene->view->show();
  const bool ready = QTest::qWaitForWindowExposed(scene->view.get()) &&
                     QTest::qWaitFor([&] { return scene->view->GetRenderWindowObject()->GetReadyForRendering(); });
  if (!ready) std::fprintf(stderr, "the view's OpenGL window did not become ready\n");
  scene->view->OnInitialUpdate();
  QApplication::processEvents();
  return *scene;
}

void BM_IsmeraDrag(benchmark::State& state) {
  ViewerScene& scene = SceneOf(state.range(0));
  scene.Send(QEvent::MouseButtonPress, scene.Centre(), Qt::LeftButton, Qt::LeftButton);
  for (auto _ : state) scene.DragStep();
  COpenGLPolyDataMapper* mapper = scene.Mapper();
  state.counters["points drawn"] = mapper != nullptr ? static_cast<double>(mapper->GetPointsDrawn()) : 0.0;
  scene.Send(QEvent::MouseButtonRelease, scene.Centre(), Qt::LeftButton, Qt::NoButton);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
  state.counters["buffer builds"] = mapper != nullptr ? mapper->GetBufferBuildCount() : 0;
}

// The peer: the same points, as the view holds them, in a plain actor.
void BM_VtkFrame(benchmark::State& state) {
  ViewerScene& scene = SceneOf(state.range(0));
  std::vector<std::string> tiles;
  for (INT_PTR i = 0; i < scene.view->GetTiles().GetSize(); ++i) tiles.push_back(scene.view->GetTiles()[i]->path.GetString());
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
  window->SetSize(kWidth, kHeight);
  window->AddRenderer(renderer);
  renderer->ResetCamera();
  window->Render();
  for (auto _ : state) {
    renderer->GetActiveCamera()->Azimuth(1);
    window->Render();
    window->WaitForCompletion();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
  for (long long points : {1000000LL, 2000000LL}) {
    const std::string size = "/points:" + std::to_string(points / 1000000) + "M";
    benchmark::RegisterBenchmark(("Ismera/Drag" + size).c_str(), BM_IsmeraDrag)->Arg(points)->UseRealTime()
        ->Unit(benchmark::kMillisecond)->MinTime(3);
    benchmark::RegisterBenchmark(("Ismera/Release" + size).c_str(), BM_IsmeraRelease)->Arg(points)->UseRealTime()
        ->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark(("Vtk/Frame" + size).c_str(), BM_VtkFrame)->Arg(points)->UseRealTime()
        ->Unit(benchmark::kMillisecond)->MinTime(3);
  }
  benchmark::RunSpecifiedBenchmarks();
  for (auto& [points, scene] : Scenes()) {
    scene->view.reset();  // while the application lives
    fs::remove_all(scene->folder);
  }
  Scenes().clear();
  SetViewerFrameServices(nullptr);
  return 0;
}
