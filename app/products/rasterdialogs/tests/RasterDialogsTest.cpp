// The raster products' dialogs on screen: the ground filter's parameters (defaults, the slider,
// the checks of OK), the ground filter's progress window running a small DSM to its DTM (and its
// Abort), the raster-detail dialog with the stored level, and the true orthophoto's run window
// (the windows live while it runs, its Abort).
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/SessionLog.h"
#include "app/products/rasterdialogs/CGroundFilteringDlg.h"
#include "app/products/rasterdialogs/CMCCGroundFilterParametersDlg.h"
#include "app/products/rasterdialogs/CRasterDetailDlg.h"
#include "app/products/rasterdialogs/CTrueOrthoPhotoDlg.h"
#include "app/products/rasterdialogs/RasterProductHooks.h"
#include "app/products/rasters/FilterGroundToDTM.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "app/shell/frame/ProductHooks.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CButtonST.h"
#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/tools/GRV_Folders.h"
#include "platform/tools/GRV_Profile.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;

namespace {

// Writes a picture only when QUIVANE_SCREENSHOT_DIR is set; an ordinary run saves nothing.
void Screenshot(QWidget& widget, const char* name) {
  if (const char* folder = std::getenv("QUIVANE_SCREENSHOT_DIR"))
    widget.grab().toImage().save(QString("%1/%2.png").arg(folder, name));
}

// Presses a standard button with a mouse click, so the dialog goes through its own signals as it
// does for a user. It takes the first button box found, and the dialog must have one.
void Click(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

// Drives the dialog from a callback while DoModal blocks. A cell of 0.333 gives a default distance
// of 3.33, above the floor of 2.5, so the box shows "3.3".
TEST(CMCCGroundFilterParametersDlg, DefaultsSliderAndTheChecksOfOk) {
  CMCCGroundFilterParametersDlg dialog(0.333);
  CMessageBoxAnswers boxes;
  WhenModal<CMCCGroundFilterParametersDlg>([&boxes](CMCCGroundFilterParametersDlg* shown) {
    EXPECT_EQ("Ground Filtering", shown->windowTitle());
    EXPECT_EQ(4, shown->GroundTypeList()->count());
    EXPECT_EQ("Suburban", shown->GroundTypeList()->currentText());
    EXPECT_EQ("0.3", shown->ThresholdEdit()->text());
    EXPECT_TRUE(shown->ThresholdEdit()->isReadOnly());
    EXPECT_EQ("3.3", shown->GsdEdit()->text());
    EXPECT_EQ(100, shown->ThresholdSlider()->minimum());
    EXPECT_EQ(1000, shown->ThresholdSlider()->maximum());
    // Unlike the filling in OnInitDialog, this move emits valueChanged, so the box switches to
    // three decimals.
    shown->ThresholdSlider()->setValue(450);
    EXPECT_EQ("0.450", shown->ThresholdEdit()->text());
    Screenshot(*shown, "ground-filter-parameters");
    // A distance of 0 must be refused with one message and leave the dialog open, so that the same
    // callback can correct it and press OK again.
    shown->GsdEdit()->setText("0");
    Click(shown, QDialogButtonBox::Ok);  // refused, the dialog stays
    EXPECT_EQ(1u, boxes.Texts().size());
    shown->GsdEdit()->setText("4.0");
    shown->GroundTypeList()->setCurrentIndex(2);
    Click(shown, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ("Invalid GSD value!", boxes.Texts()[0]);
  // The accepted values come from the second OK: entry 2 of the list gives the factor 3.2, the
  // slider's 450 gives 0.45, and the distance is the typed 4.0.
  EXPECT_DOUBLE_EQ(3.2, dialog.m_GroundTypeFactor);
  EXPECT_DOUBLE_EQ(0.45, dialog.m_CurvatureThreshold);
  EXPECT_DOUBLE_EQ(4.0, dialog.m_GroundSampleDistance);
}

// A small area with a DSM of hills and one building, placed on the drawing.
class GroundFilteringDlgTest : public ::testing::Test {
 protected:
  // Builds what a run needs: a document with a path, an area with its folder and layer, a DSM file
  // on disk, and an image on the drawing that points to the file.
  void SetUp() override {
    GDALAllRegister();
    // Set before a run, because the tests look for the filter's working folder under this path.
    setenv("QUIVANE_COMMON_APPDATA_DIR", (m_Folder / "appdata").c_str(), 1);
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    m_Area = new CReconstructionArea(&m_Document);
    m_Area->m_Name = "north";
    m_Area->m_TemplateName = "Default";
    m_Document.m_Areas.SetAt("north", m_Area);
    CadAddLayer(m_Document.m_hDrawing, "Template_Default", 3, 0, -3);
    fs::create_directories(m_Area->AreaFolder());
    const fs::path dsm = m_Area->AreaFolder() / "north_DSM.gtif";
    GDALDataset* grid = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(dsm.c_str(), 200, 200, 1,
                                                                                 GDT_Float32, nullptr);
    // Cells of 0.5 from the top left corner (500000, 5000100): 200 rows cover 100 units, so the
    // bottom edge lies at 5000000. The placing below uses that lower left corner and 2.0 cells per
    // unit, and must be changed together with these numbers.
    double g[6] = {500000, 0.5, 0, 5000100, 0, -0.5};
    grid->SetGeoTransform(g);
    grid->GetRasterBand(1)->SetNoDataValue(-9999.0);
    std::vector<float> cells(200 * 200);
    // The ground waves between 97 and 103. The building stands 8 higher on columns 61 to 99 and
    // rows 71 to 109, which is 39 by 39 cells or 19.5 units a side.
    for (int r = 0; r < 200; ++r)
      for (int c = 0; c < 200; ++c)
        cells[r * 200 + c] =
            float(100 + 3 * std::sin(c / 40.0) + ((c > 60 && c < 100 && r > 70 && r < 110) ? 8 : 0));
    EXPECT_EQ(CE_None, grid->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 200, 200, cells.data(), 200, 200,
                                                        GDT_Float32, 0, 0));
    // Closing flushes the cells to disk; the dialog later opens the file anew by its path.
    GDALClose(grid);
    m_Area->m_hDSMImage = CadAddImagePlace(m_Document.m_hDrawing, 101, 200, 200, 500000, 5000000, 0, 2.0);
    CadImagePutFile(m_Area->m_hDSMImage, dsm.c_str());
  }
  void TearDown() override {
    // The hook is static and would otherwise reach into the next test.
    CGroundFilteringDlg::s_ParametersShown = nullptr;
    unsetenv("QUIVANE_COMMON_APPDATA_DIR");
  }

  // Members are destroyed in reverse order: the document goes before the application model whose
  // address it was given, and the folder goes last.
  TemporaryFolder m_Folder{"groundfilter-dialog"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CReconstructionArea* m_Area = nullptr;
};

TEST_F(GroundFilteringDlgTest, RunsTheDsmToItsDtmWithMovingBars) {
  // The flag starts at 5 to show that the constructor alone clears it, before any run.
  int abortFlag = 5;
  CGroundFilteringDlg dialog(m_Area, nullptr, &abortFlag);
  EXPECT_EQ(0, abortFlag);
  // The parameters hook is a plain function pointer, so its lambda cannot capture; the lambdas in
  // this test reach the dialog through a static pointer instead.
  static CGroundFilteringDlg* running;
  running = &dialog;
  // Run calls this just before the parameters dialog goes modal, so the callback is armed in time
  // to press its buttons.
  CGroundFilteringDlg::s_ParametersShown = [](CMCCGroundFilterParametersDlg&) {
    WhenModal<CMCCGroundFilterParametersDlg>([](CMCCGroundFilterParametersDlg* shown) {
      // Replaces the default, which for cells of 0.5 would be 10 x 0.5 = 5.0.
      shown->GsdEdit()->setText("1.0");
      shown->GroundTypeList()->setCurrentIndex(2);
      Click(shown, QDialogButtonBox::Ok);
    });
  };
  // Catch the window in the middle of the run, with both bars moving.
  CProgressCtrl* stepBar = dialog.StepBar();
  static bool captured;
  // Set apart from the declaration, because a static keeps its value when the test is repeated in
  // one process.
  captured = false;
  // Looks at the bars from inside the filter's message pumping, the one place where the middle of
  // the run can be seen. The condition asks for step 5 with the inner bar past 20, and only the
  // first match is taken. Events are processed here so that the window keeps painting.
  GRV_SetPumpMessagesHook([] {
    if (!captured && running->StepBar()->GetPos() == 5 && running->WorkBar()->GetPos() > 20) {
      captured = true;
      Screenshot(*running, "ground-filtering-progress");
      EXPECT_TRUE(running->AbortButton()->isVisible());
    }
    QApplication::processEvents();
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  // Removed before the checks, since the lambda reaches a dialog that ends with this test.
  GRV_SetPumpMessagesHook(nullptr);
  EXPECT_TRUE(captured);
  // The dialog puts its bars back to 0 once the filter returns.
  EXPECT_EQ(0, stepBar->GetPos());
  EXPECT_NE(0u, m_Area->m_hDTMImage);
  EXPECT_TRUE(fs::exists(AreaDtmPath(*m_Area)));
  // is_empty throws for a missing path, so this asks both that the working folder was made and
  // that nothing was left in it.
  EXPECT_TRUE(fs::is_empty(m_Folder / "appdata" / "GroundFiltering"));
}

// Aborts a running filter through the button and checks the whole way out: the question, the
// failure message, the flag, and no DTM on disk or on the drawing.
TEST_F(GroundFilteringDlgTest, AbortEndsWithTheMessageAndKeepsNoDtm) {
  int abortFlag = 0;
  CGroundFilteringDlg dialog(m_Area, nullptr, &abortFlag);
  static CGroundFilteringDlg* running;
  running = &dialog;
  CGroundFilteringDlg::s_ParametersShown = [](CMCCGroundFilterParametersDlg&) {
    WhenModal<CMCCGroundFilterParametersDlg>(
        [](CMCCGroundFilterParametersDlg* shown) { Click(shown, QDialogButtonBox::Ok); });
  };
  // The answers are used in order: Yes to "Abort process?", then OK to the failure message.
  CMessageBoxAnswers boxes{IDYES, IDOK};
  static bool clicked;
  clicked = false;
  // Clicks once, as soon as step 2 is reached, so that the filter is truly at work and not still
  // starting. The click is handled on the spot, inside the pump.
  GRV_SetPumpMessagesHook([] {
    if (!clicked && running->StepBar()->GetPos() >= 2) {
      clicked = true;
      QTest::mouseClick(running->AbortButton(), Qt::LeftButton);
    }
  });
  // The aborted filter does not return 1, so the window takes the failure path and not the silent
  // one.
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  GRV_SetPumpMessagesHook(nullptr);
  ASSERT_EQ(2u, boxes.Texts().size());
  EXPECT_EQ("Abort process?", boxes.Texts()[0]);
  EXPECT_EQ("Unable to filter this DEM. Please check the input data consistency", boxes.Texts()[1]);
  EXPECT_EQ(1, abortFlag);
  EXPECT_FALSE(fs::exists(AreaDtmPath(*m_Area)));
  EXPECT_EQ(0u, m_Area->m_hDTMImage);
  EXPECT_TRUE(fs::is_empty(m_Folder / "appdata" / "GroundFiltering"));
}

TEST_F(GroundFilteringDlgTest, WithoutADsmOrWithoutAnAbortFlag) {
  // The image handle stays valid but now names a file that does not exist, so this covers the
  // failed open and not the empty path.
  CadImagePutFile(m_Area->m_hDSMImage, (m_Folder / "none.gtif").c_str());
  CMessageBoxAnswers boxes;
  CGroundFilteringDlg missing(m_Area, nullptr, nullptr);
  EXPECT_EQ(IDCANCEL, missing.DoModal());
  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ("Unable to load DSM file!", boxes.Texts()[0]);
  // The window is closed by now, so isVisible would be false in any case. isVisibleTo tells
  // whether the button itself was hidden, as PrepareRun does without a flag.
  EXPECT_FALSE(missing.AbortButton()->isVisibleTo(&missing));
}

// Two rounds: "High" is found in the list and changed to "Low", while "medium" matches no entry
// and must survive an OK.
TEST(CRasterDetailDlg, SelectsTheStoredLevelAndWritesTheChoice) {
  TemporaryFolder folder("raster-detail");
  // Directs the profile to the temporary folder, so that the test does not touch the settings of
  // whoever runs it.
  setenv("QUIVANE_CONFIG_DIR", folder.Path().c_str(), 1);
  for (const char* stored : {"High", "medium"}) {
    GRV_WriteUserProfileString("Raster", "resampleFactor", stored);
    CRasterDetailDlg dialog;
    WhenModal<CRasterDetailDlg>([stored](CRasterDetailDlg* shown) {
      EXPECT_EQ("Select raster detail", shown->windowTitle());
      EXPECT_EQ(3, shown->LevelList()->count());
      if (std::string(stored) == "High") {
        EXPECT_EQ("High", shown->LevelList()->currentText());
        Screenshot(*shown, "raster-detail");
        // Index 0 is "Low", the text expected in the profile after OK.
        shown->LevelList()->setCurrentIndex(0);
      } else {
        EXPECT_EQ(-1, shown->LevelList()->currentIndex());  // case matters: nothing chosen
      }
      Click(shown, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    // In the second round OK is pressed with nothing selected, so the stored "medium" stays as it
    // was.
    EXPECT_EQ(std::string(stored) == "High" ? "Low" : "medium", CRasterDetailDlg::StoredLevel());
  }
  unsetenv("QUIVANE_CONFIG_DIR");
}

// Checks only that the five hooks are set; none of them is called here.
TEST(RasterProductHooks, TheFrameAndTheTreeReachTheRasterProducts) {
  InstallRasterProductHooks();
  const ProductHooks& hooks = GetProductHooks();
  EXPECT_TRUE(hooks.filterGround);
  EXPECT_TRUE(hooks.filterGroundFromDsmFile);
  EXPECT_TRUE(hooks.rasterDetailDialog);
  EXPECT_TRUE(hooks.buildOverviewMosaic);
  EXPECT_TRUE(hooks.trueOrthoPhoto);
}

// An overview that cannot be built is refused with its reason before the level is asked: a project
// without a reference surface, then one of satellite images.
TEST(RasterProductHooks, AnOverviewThatCannotBeBuiltIsRefusedBeforeTheLevelIsAsked) {
  GDALAllRegister();
  TemporaryFolder folder("overview-refusal");
  CLadrimoAppModel app;
  CLadrimoDoc document(&app);
  document.SetPathName((folder / "P" / "P.qzr").c_str());
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  // No pixels are written to either raster; the files just have to exist under the paths the
  // project is given.
  GDALDataset* image = driver->Create((folder / "sat.tif").c_str(), 100, 100, 3, GDT_Byte, nullptr);
  GDALClose(image);
  GDALDataset* surface = driver->Create((folder / "ref.tif").c_str(), 10, 10, 1, GDT_Float32, nullptr);
  GDALClose(surface);
  CVorlImage* satellite = document.AddProjectImage((folder / "sat.tif").c_str());
  ASSERT_NE(satellite, nullptr);
  // A small but complete model: the line is minus the scaled latitude, the sample is the scaled
  // longitude, and both denominators are 1. Latitude 45 and longitude 9 fall on pixel (50, 50); at
  // latitude 45.01 the line is 0, and at longitude 9.01 the sample is 100.
  GDALRPCInfo rpc{};
  rpc.dfLINE_SCALE = rpc.dfSAMP_SCALE = 50.0;
  rpc.dfLINE_OFF = rpc.dfSAMP_OFF = 50.0;
  rpc.dfLAT_OFF = 45.0, rpc.dfLONG_OFF = 9.0, rpc.dfLAT_SCALE = rpc.dfLONG_SCALE = 0.01,
  rpc.dfHEIGHT_SCALE = 100.0;
  rpc.adfLINE_NUM_COEFF[2] = -1.0, rpc.adfSAMP_NUM_COEFF[1] = 1.0;
  rpc.adfLINE_DEN_COEFF[0] = rpc.adfSAMP_DEN_COEFF[0] = 1.0;
  ASSERT_TRUE(satellite->SetRpcInfo(rpc));
  document.m_Images.SetAt(satellite->m_Name, satellite);
  document.m_ImageOrder.Add(satellite->m_Name);

  bool asked = false;
  // Should the dialog open after all, this notes it and cancels, so that the test fails instead of
  // hanging in a modal window.
  WhenModal<CRasterDetailDlg>(
      [&asked](CRasterDetailDlg* shown) {
        asked = true;
        Click(shown, QDialogButtonBox::Cancel);
      },
      500);
  CMessageBoxAnswers boxes;
  EXPECT_EQ(FALSE, AskRasterDetail(nullptr, &document));
  // With a reference surface set the first reason falls away, and the same project is refused for
  // its satellite image.
  document.m_ReferenceSurfacePath = (folder / "ref.tif").c_str();
  EXPECT_EQ(FALSE, AskRasterDetail(nullptr, &document));
  // Waits past the 500 given to WhenModal before asked is read and goes out of scope, as the
  // callback holds it by reference.
  QTest::qWait(600);
  EXPECT_FALSE(asked);
  ASSERT_EQ(2u, boxes.Texts().size());
  EXPECT_EQ("Unable to build the raster overview: the project has no reference surface.", boxes.Texts()[0]);
  EXPECT_EQ(
      "Unable to build the raster overview: satellite images have no camera passport (the mosaic is made of "
      "frame images).",
      boxes.Texts()[1]);
}

// A project of the synthetic kit's four oblique frames and the area's truth DSM, for the true
// orthophoto's run window; the scene is written once for the suite.
class TrueOrthoPhotoRunTest : public ::testing::Test {
 protected:
  // Keeps the outcome of the writing in s_Written, which SetUp asserts, so a scene that could not
  // be written stops the tests before they use its files.
  static void SetUpTestSuite() {
    GDALAllRegister();
    s_Folder = std::make_unique<TemporaryFolder>("ortho-run-scene");
    s_Scene = std::make_unique<quivane::testing::CSyntheticScene>(
        quivane::testing::SyntheticSceneOptions::ObliqueFrameBlock());
    s_Written = s_Scene->Write(*s_Folder / "scene", &s_Files);
  }
  // The scene and the folder are released here, in that order, and not among the static objects at
  // the end of the process.
  static void TearDownTestSuite() {
    s_Scene.reset();
    s_Folder.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(s_Written);
    InstallRasterProductHooks();
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    // File i and FrameImages()[i] must describe the same frame, because the orientation is matched
    // by index alone.
    for (std::size_t i = 0; i < s_Files.frameImages.size(); ++i) {
      CVorlImage* image = m_Document.AddProjectImage(s_Files.frameImages[i].c_str());
      ASSERT_NE(image, nullptr);
      image->m_Orientation = s_Scene->FrameImages()[i].orientation;
      m_Document.m_Images.SetAt(image->m_Name, image);
      m_Document.m_ImageOrder.Add(image->m_Name);
    }
    m_Area = new CReconstructionArea(&m_Document);
    m_Area->m_Name = "drone";
    m_Area->m_TemplateName = "Default";
    m_Document.m_Areas.SetAt(m_Area->m_Name, m_Area);
    fs::create_directories(m_Area->AreaFolder());
    const fs::path dsm = m_Area->AreaFolder() / "drone_DSM.gtif";
    // A test works on its own copy of the DSM, so the scene shared by the suite stays unchanged.
    fs::copy_file(s_Files.truthDsm, dsm);
    GDALDatasetUniquePtr grid(GDALDataset::Open(dsm.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_NE(grid, nullptr);
    double g[6];
    grid->GetGeoTransform(g);
    const int w = grid->GetRasterXSize(), h = grid->GetRasterYSize();
    // g[5] is negative, so g[3] + h * g[5] is the bottom edge; the image is placed by its lower
    // left corner with 1 / g[1] cells per unit.
    m_Area->m_hDSMImage =
        CadAddImagePlace(m_Document.m_hDrawing, 101, w, h, g[0], g[3] + h * g[5], 0.0, 1.0 / g[1]);
    CadImagePutFile(m_Area->m_hDSMImage, dsm.c_str());
    // The sink holds this fixture's address, so TearDown has to put the former sink back before
    // the fixture is gone.
    m_PreviousSink = SetSessionLogSink([this](const CString& line) { m_Log.push_back(line.GetString()); });
    // The window's events must come from its own loop, not from pumps inside the run.
    GRV_SetPumpMessagesHook(nullptr);
  }
  void TearDown() override { SetSessionLogSink(m_PreviousSink); }

  // Finds the text anywhere within a line, so a test can give just the part that does not vary.
  bool Logged(const std::string& text) const {
    for (const std::string& line : m_Log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // Runs the project tree's hook, calling watch on each tick of a timer of the user-interface
  // thread with the run window while it runs; returns the hook's result.
  int RunWatched(const std::function<void(CTrueOrthoPhotoDlg&)>& watch) {
    // The timer and watch are both used by reference, which holds because the hook returns only
    // after its modal window has closed.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&watch] {
      // With another modal window in front the cast gives null, and before or after the build
      // IsRunning is false; watch is then skipped for that tick.
      auto* dialog = dynamic_cast<CTrueOrthoPhotoDlg*>(QApplication::activeModalWidget());
      if (dialog && dialog->IsRunning()) watch(*dialog);
    });
    // The ticks need the event loop of the user-interface thread, so they arrive during the build
    // only if the build runs elsewhere.
    ticker.start(5);
    return GetProductHooks().trueOrthoPhoto(m_Document, m_Area, kResolution);
  }

  static constexpr double kResolution = 0.05;  // 50 blocks of the orthophoto

  static std::unique_ptr<TemporaryFolder> s_Folder;
  static std::unique_ptr<quivane::testing::CSyntheticScene> s_Scene;
  static quivane::testing::SyntheticSceneFiles s_Files;
  static bool s_Written;

  TemporaryFolder m_Folder{"ortho-run"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CReconstructionArea* m_Area = nullptr;
  std::vector<std::string> m_Log;
  SessionLogSink m_PreviousSink;
};

std::unique_ptr<TemporaryFolder> TrueOrthoPhotoRunTest::s_Folder;
std::unique_ptr<quivane::testing::CSyntheticScene> TrueOrthoPhotoRunTest::s_Scene;
quivane::testing::SyntheticSceneFiles TrueOrthoPhotoRunTest::s_Files;
bool TrueOrthoPhotoRunTest::s_Written = false;

// The run leaves the user-interface thread free: its timer ticks while the orthophoto is built,
// the run window's bar moves through the blocks, and the log line gives the share coloured.
TEST_F(TrueOrthoPhotoRunTest, TheWindowsLiveWhileItRunsTheBarMovesAndTheLogGivesTheShare) {
  int ticks = 0, blocks = 0;
  std::set<int> positions;
  bool pictured = false;
  const int result = RunWatched([&](CTrueOrthoPhotoDlg& dialog) {
    ++ticks;
    int lower = 0;
    // The upper end of the bar's range is the number of blocks.
    dialog.GetProgress()->GetRange(lower, blocks);
    const int position = dialog.GetProgress()->GetPos();
    positions.insert(position);
    // The test for more than one block matters because of the integer division: with blocks at 0
    // or 1, half of it is 0, and the picture would be taken at position 0.
    if (!pictured && blocks > 1 && position >= blocks / 2) {
      pictured = true;
      EXPECT_TRUE(dialog.GetAbortButton()->isEnabled());
      Screenshot(dialog, "true-orthophoto-progress");
    }
  });
  EXPECT_EQ(kTrueOrthoPhotoBuilt, result);
  // A build on the user-interface thread would hold back the timer, so more than two ticks show
  // that the thread was free. Three different positions show that the bar advanced step by step.
  EXPECT_GT(ticks, 2);
  EXPECT_GE(positions.size(), 3u) << "the bar did not move";
  EXPECT_TRUE(pictured);
  EXPECT_TRUE(fs::exists(m_Area->AreaFolder() / "drone.tif"));
  EXPECT_TRUE(
      Logged("True orthophoto of area 'drone' built: " + (m_Area->AreaFolder() / "drone.tif").string()));
  // The percentage itself is left out; only the words after it are compared.
  EXPECT_TRUE(Logged("% of the pixels with a height coloured)"));
}

// Abort, confirmed, ends the run at its next block: the former orthophoto stays, no partial file is
// left, the log says why, and the project tree is told that the user stopped it.
TEST_F(TrueOrthoPhotoRunTest, AbortEndsTheRunKeepsTheFormerOrthophotoAndLeavesNoPartialFile) {
  const fs::path former = m_Area->AreaFolder() / "drone.tif";
  {
    // A short text stands in for the former raster, so that any rewriting of the file shows in a
    // plain comparison of its content.
    std::ofstream file(former, std::ios::binary);
    file << "the former orthophoto";
  }
  CMessageBoxAnswers boxes{IDYES};
  bool clicked = false;
  int blocks = 0, reached = 0;
  const int result = RunWatched([&](CTrueOrthoPhotoDlg& dialog) {
    int lower = 0;
    dialog.GetProgress()->GetRange(lower, blocks);
    reached = dialog.GetProgress()->GetPos();
    // Waits for position 2, so that the run is past its first blocks, and clicks only once.
    // reached is updated before this test, so it ends as the last position seen and not the
    // position of the click.
    if (clicked || reached < 2) return;
    clicked = true;
    QTest::mouseClick(dialog.GetAbortButton(), Qt::LeftButton);
    // The click and the prepared Yes are handled before mouseClick returns, so the button must
    // already be disabled here.
    EXPECT_FALSE(dialog.GetAbortButton()->isEnabled());
  });
  EXPECT_EQ(kTrueOrthoPhotoAborted, result);
  ASSERT_TRUE(clicked);
  // The last position seen lies short of the block count, so the run stopped early and did not
  // merely report an abort at its end.
  EXPECT_LT(reached, blocks);
  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ("Abort process?", boxes.Texts()[0]);
  EXPECT_EQ("the former orthophoto", quivane::testing::FileContent(former));
  // Goes through the whole folder of the area, since the name of a temporary file is not known in
  // advance.
  for (const auto& entry : fs::directory_iterator(m_Area->AreaFolder()))
    EXPECT_FALSE(IsMarkedTemporaryName(entry.path().filename().string())) << entry.path();
  EXPECT_TRUE(Logged("True orthophoto of area 'drone' not built: the run was aborted"));
}

}  // namespace
