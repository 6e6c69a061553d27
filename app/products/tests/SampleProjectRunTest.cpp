// The synthetic sample project run from end to end as a user runs it: the project file opened in
// the application, "Build Area" on all threads (tile previews, Abort, then "Skip if present" to
// resume), "Build DSM", "Build point cloud" and "View Point Cloud" from the project tree, and a
// second area drawn with the mouse built as well. The DSM is compared with the one the library's
// sample job makes from the same scene.
//
// Set QUIVANE_SCREENSHOT_DIR to keep the pictures of the progress dialogs and the results,
// QUIVANE_PRODUCTS_SCENE to a scene folder (generate_sample_project) to run on it with the
// "Default" template in place of the small scene with tiles of 200 cells, and
// QUIVANE_SAMPLE_PROJECT_DIR to keep the project (Sample/Sample.qzr with its products, and the
// templates in data/Template for QUIVANE_COMMON_APPDATA_DIR).
#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/core/core_c.h>
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <thread>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/products/ProductFeatures.h"
#include "app/products/common/CPreviousReconstructionDlg.h"
#include "app/products/display/CDisplayCloudDlg.h"
#include "app/products/display/CloudTilesInView.h"
#include "app/products/grids/CDSMProgressDlg.h"
#include "app/products/pointcloud/CPointCloudProgressDlg.h"
#include "app/products/reconstruction/CReconstructionProgressDlg.h"
#include "app/products/tests/FrameRunSupport.h"
#include "app/products/tests/JobRunSupport.h"
#include "app/products/tests/SampleProjectFile.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/ProjectTree.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "app/shell/windows/CPreviewWnd.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/R5ToDSMGrid.h"
#include "examples/SampleProject.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace fs = std::filesystem;
using namespace ladrimo;
using ladrimo::testing::CFrameFixture;
using products::testing::AnswerSummaries;
using products::testing::DrawAreaWithTheMouse;
using products::testing::RasterBand;
using products::testing::ReadRasterBand;
using products::testing::Screenshot;
using quivane::testing::CSyntheticScene;
using quivane::testing::SyntheticSceneOptions;

namespace {

constexpr float kNoData = -9999.0f;

// What a user sees of a product dialog while it runs, sampled every 20 ms on the user-interface
// thread (so the samples exist only when that thread is not frozen by the run).
struct RunWatch {
  int samples = 0;
  std::set<int> positions;  // of the dialog's progress bar
  int previews = 0;         // samples that showed a preview picture
  bool shot = false;
  bool aborted = false;
  std::chrono::steady_clock::time_point abortTime;
};

// Watches the dialog of type T while it is current; takes one picture once the progress has moved
// and something is shown.
template <class T>
QTimer* WatchDialog(RunWatch& watch, const char* picture) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [&watch, picture] {
    T* dialog = T::GetCurrent();
    if (!dialog || !dialog->isVisible()) return;
    ++watch.samples;
    const int position = dialog->GetProgress()->GetPos();
    watch.positions.insert(position);
    bool shows = true;
    if constexpr (std::is_same_v<T, CReconstructionProgressDlg> || std::is_same_v<T, CDSMProgressDlg>) {
      shows = !dialog->GetPreview()->GetSourceImage().empty();
      if (shows) ++watch.previews;
    }
    if (!watch.shot && shows && position > 0) {
      watch.shot = true;
      Screenshot(dialog, picture);
    }
  });
  timer->start(20);
  return timer;
}

// While it lives, the message pump notes the reconstruction dialog's progress positions and presses
// its Abort at the first pump that finds a tile shown in the preview and the bar moved, then pumps
// Qt's events as the program's pump does. That pump is the one inside the result callback, which the
// run waits for: the Abort always comes while the run goes on, however fast or loaded the machine is
// (the tiles started go on to their end, no other starts).
class CAbortAtFirstPreview {
 public:
  explicit CAbortAtFirstPreview(RunWatch& watch) {
    s_Watch = &watch;
    GRV_SetPumpMessagesHook(&Pump);
  }
  ~CAbortAtFirstPreview() {
    CQtMessagePump::Install();  // the program's pump again
    s_Watch = nullptr;
  }
  CAbortAtFirstPreview(const CAbortAtFirstPreview&) = delete;
  CAbortAtFirstPreview& operator=(const CAbortAtFirstPreview&) = delete;

 private:
  static void Pump() {
    CReconstructionProgressDlg* dialog = CReconstructionProgressDlg::GetCurrent();
    // The bar pumps at each new position: every position shown is seen here.
    if (s_Watch && dialog) s_Watch->positions.insert(dialog->GetProgress()->GetPos());
    // Abort once a tile is shown and the bar has moved past its start, so that the run shows both
    // before it stops (on a loaded machine the first preview can come before the bar's first step).
    if (s_Watch && !s_Watch->aborted && dialog && s_Watch->positions.size() >= 2 &&
        !dialog->GetPreview()->GetSourceImage().empty()) {
      s_Watch->aborted = true;
      ++s_Watch->previews;
      s_Watch->abortTime = std::chrono::steady_clock::now();
      dialog->GetAbortButton()->click();
    }
    QCoreApplication::processEvents();
  }

  static inline RunWatch* s_Watch = nullptr;
};

// Answers the thread prompt with its preset (all threads), noting its caption and preset.
void AcceptThreadPrompt(QString* caption, QString* preset) {
  WhenModal<CInputValueDlg>([caption, preset](CInputValueDlg* dialog) {
    *caption = dialog->windowTitle();
    *preset = dialog->findChild<QLineEdit*>()->text();
    Screenshot(dialog, "thread-prompt");
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
}

// The sample job of the library (examples/SampleJob.cpp) with the template's parameters: the area
// reconstructed by the census pipeline on all threads, then the tiles fused as "Build DSM" fuses
// them, with the area map of maskFolder when one is given. Returns the DSM's path, empty when a step
// failed. It calls the exported entry points that outside callers keep using (Initialize,
// R5ToDSMGrid_2 with the values "Build DSM" passes), not the named forms the application calls, so
// that the comparison holds the application's calls to them.
fs::path RunSampleJob(const fs::path& scene, const fs::path& output,
                      const Reconstruction_Parameters& parameters, const fs::path& maskFolder) {
  CSampleProject project;
  std::string error;
  if (!project.Load(scene, error)) return {};
  const fs::path folder = output / "Area";
  fs::create_directories(output);
  int cancel = 0;
  CAreaVorler area;
  if (!area.Initialize(SMART_GRAY_LUMINANCE, nullptr, 0.0, "Area", folder.c_str(), &project.Images(),
                       project.ReferencePath().c_str(), project.Area(), nullptr, nullptr, &cancel, 50.0,
                       nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                       nullptr, nullptr))
    return {};
  const double gsd = area.GetAvgGSD();
  area.SetReconstructionParameters(parameters);
  area.BuildCloud_7(0, RECTIFICATION_PLAIN, 0, "", 0);
  CStringArray tiles;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".r5") tiles.Add(CString(entry.path().c_str()));
  // The application's area map (AreaMap.tif and its world file), when one is given.
  cv::Mat mask;
  double maskTransform[6] = {0, 0, 0, 0, 0, 0};
  IplImage maskImage;
  if (!maskFolder.empty()) {
    mask = cv::imread((maskFolder / "AreaMap.tif").string(), cv::IMREAD_GRAYSCALE);
    std::ifstream world(maskFolder / "AreaMap.tfw");
    double lines[6];
    for (double& line : lines) world >> line;
    if (mask.empty() || !world) return {};
    const double transform[6] = {lines[4], lines[0], 0.0, lines[5], 0.0, lines[3]};
    std::copy(transform, transform + 6, maskTransform);
    maskImage = cvIplImage(mask);
  }
  const fs::path dsm = folder / "Area_DSM.gtif";
  if (!R5ToDSMGrid_2(&tiles, dsm.c_str(), parameters.step, gsd, project.Area(), nullptr, 1, 1.0, nullptr,
                     &cancel, nullptr, nullptr, nullptr, nullptr, nullptr,
                     mask.empty() ? nullptr : &maskImage, mask.empty() ? nullptr : maskTransform, nullptr,
                     nullptr, 0, 8.0, 1, 7, 1.25, 2.5, 1, 0, 9, 1, 1, project.Wkt().c_str()))
    return {};
  return dsm;
}

// A stand-in for the viewer program beside the test program: it writes its argument into a file.
class CRecordingViewer {
 public:
  CRecordingViewer() {
    std::error_code error;
    m_Program = fs::read_symlink("/proc/self/exe", error).parent_path() / "ismera";
    m_Record = fs::temp_directory_path() / ("ismera-record-" + std::to_string(::getpid()));
    std::ofstream script(m_Program);
    script << "#!/bin/sh\necho \"$1\" > '" << m_Record.string() << ".tmp' && mv '" << m_Record.string()
           << ".tmp' '" << m_Record.string() << "'\n";
    script.close();
    fs::permissions(m_Program, fs::perms::owner_all, fs::perm_options::replace);
  }
  ~CRecordingViewer() {
    std::error_code error;
    fs::remove(m_Program, error);
    fs::remove(m_Record, error);
  }
  // The argument the viewer was started with (waits up to 5 s), empty when it was not started.
  std::string Argument() const {
    for (int i = 0; i < 250 && !fs::exists(m_Record); ++i) CFrameFixture::Pump(20);
    std::ifstream record(m_Record);
    std::string line;
    std::getline(record, line);
    return line;
  }

 private:
  fs::path m_Program, m_Record;
};

// The scene: the one named by QUIVANE_PRODUCTS_SCENE, else the small synthetic scene written here.
fs::path SceneFolder(const fs::path& work, bool& small) {
  const char* given = std::getenv("QUIVANE_PRODUCTS_SCENE");
  small = !(given && *given);
  if (!small) return given;
  SyntheticSceneOptions options = SyntheticSceneOptions::Small();
  options.satellite.enabled = false;
  options.frame.writeJpeg = false;
  CSyntheticScene scene(options);
  return scene.Write(work / "scene") ? work / "scene" : fs::path();
}

// The sample project's run, stage by stage, on one state that the stages hand on. Each stage's
// failures name it, and a stage that failed fatally ends the run: the later stages would only report
// the broken state it left.
class CSampleProjectScenario {
 public:
  using StageFunction = void (CSampleProjectScenario::*)();

  // Runs one stage; false when it failed fatally.
  bool Stage(const char* name, StageFunction stage) {
    SCOPED_TRACE(std::string("stage: ") + name);
    (this->*stage)();
    return !::testing::Test::HasFatalFailure();
  }

  // Writes the project file of the scene with its template and opens it in the application.
  void OpenTheProject() {
    m_Work = m_Keep && *m_Keep ? fs::path(m_Keep) : m_Fixture.Folder();
    m_Scene = SceneFolder(m_Work, m_Small);
    ASSERT_FALSE(m_Scene.empty());
    // The small scene needs tiles of 200 cells to hold several; the real sample uses "Default".
    m_TemplateName = m_Small ? "Dense" : "Default";
    m_Template = m_Fixture.Application().FindTemplate(m_TemplateName);
    ASSERT_NE(m_Template, nullptr);
    m_Template->Reset();
    m_Template->m_Name = m_TemplateName;
    if (m_Small) {
      m_Template->m_TileSize = 200;
      m_Template->m_TileOverlap = 100;
    }
    m_File = m_Work / "Sample" / "Sample.qzr";
    ASSERT_TRUE(WriteSampleProjectFile(m_Fixture.Application(), m_Scene, m_File, m_TemplateName));

    m_Fixture.MainFrame().showMaximized();
    m_Document = m_Fixture.Open(m_File);
    ASSERT_NE(m_Document, nullptr);
    m_Frame = CFrameFixture::FrameOf(m_Document);
    ASSERT_TRUE(m_Document->m_Areas.Lookup("area", m_Area));
    m_AreaFolder = m_Area->AreaFolder();
  }

  // Build Area on all threads; Abort once the first tile was shown and the bar moved.
  void BuildTheAreaAndAbort() {
    AcceptThreadPrompt(&m_Caption, &m_Preset);
    RunWatch first;
    QTimer* watch = WatchDialog<CReconstructionProgressDlg>(first, "reconstruction-progress");
    auto abort = std::make_unique<CAbortAtFirstPreview>(first);
    m_Frame->ExecuteCommand(ID_BUILD_AREA);
    const auto firstEnd = std::chrono::steady_clock::now();
    abort.reset();
    delete watch;
    EXPECT_EQ(m_Caption, "Number of working CPU threads");
    EXPECT_EQ(m_Preset.toInt(), omp_get_max_threads());
    EXPECT_GT(first.previews, 0);
    EXPECT_GE(first.positions.size(), 2u) << "the progress bar moves";
    ASSERT_TRUE(first.aborted);
    ASSERT_FALSE(m_Boxes.Texts().empty());
    EXPECT_EQ(m_Boxes.Texts().back(), "Process canceled by user");
    std::printf("Abort pressed %.2f s before the run ended\n",
                std::chrono::duration<double>(firstEnd - first.abortTime).count());
    for (const auto& entry : fs::directory_iterator(m_AreaFolder))
      if (entry.path().extension() == ".r5" || entry.path().extension() == ".skip")
        m_DoneFirst.insert(entry.path());
    EXPECT_FALSE(m_DoneFirst.empty());
  }

  // A second run resumes with "Skip if present": the tiles done stay as they are.
  void ResumeSkippingTheTilesDone() {
    std::map<fs::path, fs::file_time_type> stamps;
    for (const fs::path& tile : m_DoneFirst) stamps[tile] = fs::last_write_time(tile);
    WhenModal<CPreviousReconstructionDlg>([](CPreviousReconstructionDlg* dialog) {
      Screenshot(dialog, "previous-data-found");
      QTest::mouseClick(dialog->SkipButton(), Qt::LeftButton);
    });
    AcceptThreadPrompt(&m_Caption, &m_Preset);
    RunWatch second;
    QTimer* watch = WatchDialog<CReconstructionProgressDlg>(second, "reconstruction-resumed");
    m_Frame->ExecuteCommand(ID_BUILD_AREA);
    delete watch;
    for (const auto& [tile, stamp] : stamps) EXPECT_EQ(fs::last_write_time(tile), stamp) << tile;
    ASSERT_FALSE(m_Boxes.Texts().empty());
    EXPECT_EQ(m_Boxes.Texts().back().Find("Reconstruction process result:"), 0) << m_Boxes.Texts().back();
    for (const auto& [report, row] :
         {std::pair{m_AreaFolder / "report.txt", "Process        : Done"},
          std::pair{m_File.parent_path() / "report.txt", "Write condition             : Skip if present"}}) {
      std::ifstream text(report);
      const std::string content((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
      EXPECT_NE(content.find(row), std::string::npos) << report << "\n" << content;
    }
    EXPECT_GT(m_Document->m_GSD, 0.0);
  }

  // Build DSM (closing the gaps): the grid is placed on the drawing.
  void BuildTheDsm() {
    RunWatch grid;
    QTimer* watch = WatchDialog<CDSMProgressDlg>(grid, "dsm-progress");
    m_Frame->ExecuteCommand(ID_BUILD_DSM);
    delete watch;
    EXPECT_EQ(m_Boxes.Texts().back().Find("1 area processed\n0 area skipped\n1 DSM built"), 0)
        << m_Boxes.Texts().back();
    ASSERT_NE(m_Area->m_hDSMImage, 0u);
    m_Dsm = m_AreaFolder / "area_DSM.gtif";
    ASSERT_TRUE(fs::exists(m_Dsm));
    EXPECT_TRUE(fs::exists(m_AreaFolder / "AreaMap.tif"));
    EXPECT_TRUE(fs::exists(m_AreaFolder / "AreaMap.tfw"));
    Screenshot(&m_Fixture.MainFrame(), "dsm-on-drawing");
  }

  // The library's sample job makes the same DSM from the same tiles and the application's area map
  // (the images' footprints, its outer ring cleared; without it the job keeps heights there).
  void CompareTheDsmWithTheLibraryJobs() {
    Reconstruction_Parameters parameters;
    m_Template->CopyTo(parameters);
    parameters.mode = 8;
    // The job reconstructs the area itself: its tiles are the application's byte for byte, although
    // the application's run was aborted and resumed on the way.
    const fs::path jobDsm = RunSampleJob(m_Scene, m_Fixture.Folder() / "job", parameters, m_AreaFolder);
    ASSERT_FALSE(jobDsm.empty());
    RasterBand app, job;
    ASSERT_TRUE(ReadRasterBand(m_Dsm, 1, app));
    ASSERT_TRUE(ReadRasterBand(jobDsm, 1, job));
    ASSERT_EQ(app.width, job.width);
    ASSERT_EQ(app.height, job.height);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(app.transform[i], job.transform[i]);
    size_t differ = 0, heights = 0;
    for (size_t i = 0; i < app.values.size(); ++i) {
      differ += app.values[i] != job.values[i];
      heights += app.values[i] != kNoData;
    }
    EXPECT_EQ(differ, 0u) << "of " << app.values.size() << " cells";
    EXPECT_GT(heights, app.values.size() / 4);
  }

  // Build point cloud from the DSM's node of the project tree.
  void BuildThePointCloud() {
    COutResultView& tree = m_Frame->GetOutResultView();
    QTreeWidgetItem* dsmNode = tree.FindNode(kTreeDSM, "DSM", "area");
    ASSERT_NE(dsmNode, nullptr);
    tree.SelectNode(dsmNode);
    RunWatch cloud;
    QTimer* watch = WatchDialog<CPointCloudProgressDlg>(cloud, "point-cloud-progress");
    tree.ExecuteCommand(ID_BUILD_POINT_CLOUD);
    delete watch;
    EXPECT_EQ(m_Boxes.Texts().back().Find("Process result:\n"), 0) << m_Boxes.Texts().back();
    int tiles = 0;
    long long points = 0;
    for (const auto& entry : fs::directory_iterator(m_Area->GridFolder())) {
      if (entry.path().extension() != ".cld") continue;
      double bounds[6];
      int count = 0;
      ASSERT_TRUE(CCloud::ReadCloudProp(entry.path().c_str(), bounds, count));
      ++tiles;
      points += count;
    }
    EXPECT_GT(tiles, 0);
    EXPECT_GT(points, 1000);
    EXPECT_TRUE(fs::exists(m_Area->GridFolder() / "report.txt"));
  }

  // View Point Cloud starts the viewer on the area's first tile.
  void ViewThePointCloud() {
    COutResultView& tree = m_Frame->GetOutResultView();
    CRecordingViewer viewer;
    QTreeWidgetItem* cloudNode = tree.FindNode(kTreePointCloud, "Point Cloud");
    ASSERT_NE(cloudNode, nullptr);
    tree.SelectNode(cloudNode);
    tree.ExecuteCommand(ID_VIEW_POINT_CLOUD);
    const std::string argument = viewer.Argument();
    EXPECT_EQ(fs::path(argument).parent_path(), fs::absolute(m_Area->GridFolder())) << argument;
    EXPECT_EQ(fs::path(argument).extension(), ".cld");
  }

  // A second area, drawn with the mouse over the middle of the first, builds as well.
  void DrawASecondAreaAndBuildIt() {
    COutResultView& tree = m_Frame->GetOutResultView();
    double left = 0, bottom = 0, right = 0, top = 0;
    CadEntityGetExtents(m_Area->m_hOutline, &left, &bottom, &right, &top);
    const double cx = 0.5 * (left + right), cy = 0.5 * (bottom + top), half = 0.2 * (right - left);
    ASSERT_NO_FATAL_FAILURE(DrawAreaWithTheMouse(
        *m_Document,
        {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}},
        m_TemplateName, "middle"));
    CReconstructionArea* middle = nullptr;
    ASSERT_TRUE(m_Document->m_Areas.Lookup("middle", middle));
    tree.SelectNode(tree.FindNode(kTreeArea, "middle"));
    AcceptThreadPrompt(&m_Caption, &m_Preset);
    tree.ExecuteCommand(ID_BUILD_ONE_AREA);
    EXPECT_TRUE(middle->HasReconstruction());
    EXPECT_EQ(m_Boxes.Texts().back().Find("Reconstruction process result:\n 1 area processed"), 0)
        << m_Boxes.Texts().back();
    Screenshot(&m_Fixture.MainFrame(), "second-area");
  }

  // The kept project opens in the program with the templates it was built with.
  void KeepTheProject() {
    if (!(m_Keep && *m_Keep)) return;
    m_Fixture.Application().SaveTemplates();
    fs::create_directories(m_Work / "data");
    fs::copy(m_Fixture.TemplateFolder(), m_Work / "data" / "Template",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

 private:
  CFrameFixture m_Fixture;
  const char* m_Keep = std::getenv("QUIVANE_SAMPLE_PROJECT_DIR");
  fs::path m_Work, m_Scene, m_File, m_AreaFolder, m_Dsm;
  bool m_Small = true;
  const char* m_TemplateName = "Default";
  CReconstructionTemplate* m_Template = nullptr;
  CMessageBoxAnswers m_Boxes{AnswerSummaries};
  CProjectDocument* m_Document = nullptr;
  CLadrimoFrame* m_Frame = nullptr;
  CReconstructionArea* m_Area = nullptr;
  // The thread prompt's caption and preset, as the last prompt showed them.
  QString m_Caption, m_Preset;
  // The tiles (and skip markers) the aborted run left.
  std::set<fs::path> m_DoneFirst;
};

}  // namespace

TEST(SampleProjectRun, BuildAreaAbortResumeDsmPointCloudAndASecondAreaDrawnWithTheMouse) {
  InstallProductFeatures();  // before the frame is made
  CSampleProjectScenario run;
  run.Stage("open the project", &CSampleProjectScenario::OpenTheProject) &&
      run.Stage("build the area, aborted", &CSampleProjectScenario::BuildTheAreaAndAbort) &&
      run.Stage("resume the area", &CSampleProjectScenario::ResumeSkippingTheTilesDone) &&
      run.Stage("build the DSM", &CSampleProjectScenario::BuildTheDsm) &&
      run.Stage("the DSM equals the library job's",
                &CSampleProjectScenario::CompareTheDsmWithTheLibraryJobs) &&
      run.Stage("build the point cloud", &CSampleProjectScenario::BuildThePointCloud) &&
      run.Stage("view the point cloud", &CSampleProjectScenario::ViewThePointCloud) &&
      run.Stage("a second area drawn with the mouse", &CSampleProjectScenario::DrawASecondAreaAndBuildIt) &&
      run.Stage("keep the project", &CSampleProjectScenario::KeepTheProject);
}

// The 3-D model window, shown from the frame's command, takes the first area's cloud tiles that lie
// in the view as the view changes, thinned to its budget.
TEST(SampleProjectRun, TheModelWindowShowsTheCloudTilesInTheViewThinnedToItsBudget) {
  InstallProductFeatures();
  CFrameFixture fixture;
  const fs::path file =
      ladrimo::testing::WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"001:Default"});
  CMessageBoxAnswers boxes;
  fixture.MainFrame().showMaximized();
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CReconstructionArea* area = nullptr;
  ASSERT_TRUE(document->m_Areas.Lookup("001", area));

  // Two tiles of 300 x 300 points over the area's square (500000, 5000000) - (500100, 5000100), a
  // rolling surface coloured by height.
  fs::create_directories(area->AreaFolder());
  for (int tile = 0; tile < 2; ++tile) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("RGB");
    colours->SetNumberOfComponents(3);
    auto vertices = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < 300; ++j)
      for (int i = 0; i < 300; ++i) {
        const double x = i / 6.0, y = j / 3.0, z = 5.0 * std::sin(x / 8.0 + tile * 6.25) * std::cos(y / 11.0);
        const vtkIdType id = points->InsertNextPoint(x, y, z + 5.0);
        vertices->InsertNextCell(1, &id);
        const unsigned char c = static_cast<unsigned char>(25.0 * (z + 5.0));
        const unsigned char rgb[3] = {c, static_cast<unsigned char>(120 + c / 2),
                                      static_cast<unsigned char>(255 - c)};
        colours->InsertNextTypedTuple(rgb);
      }
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(points);
    cloud->SetVerts(vertices);
    cloud->GetPointData()->AddArray(colours);
    double offset[3] = {500000.0 + 50.0 * tile, 5000000.0, 100.0};
    ASSERT_TRUE(CCloud::WritePolyDataToCloud(
        cloud, (area->AreaFolder() / (std::to_string(tile) + "_0.cloud")).c_str(), offset));
  }

  CLadrimoFrame* frame = CFrameFixture::FrameOf(document);
  frame->ExecuteCommand(ID_TOGGLE_CLOUD_WINDOW);
  auto* window = dynamic_cast<CDisplayCloudDlg*>(frame->GetCloudWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  CLadrimoView* view = CFrameFixture::ViewOf(document);
  CadExecute(document->m_hDrawing, view->GetDrawingWindow(), kCadCmdZoomExtents);
  ShowCloudsInView(*document, document->m_hDrawing);
  CFrameFixture::Pump(200);
  ASSERT_NE(window->GetShownCloud(), nullptr);
  const long long budget = CloudPointBudget(window->width(), window->height());
  const vtkIdType shown = window->GetShownCloud()->GetNumberOfPoints();
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 2 * budget);
  EXPECT_EQ(shown, 2 * (90000 / CloudReadStep(180000, budget)));
  Screenshot(window, "model-window");
}
