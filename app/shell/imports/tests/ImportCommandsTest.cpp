// The imports and the screenshot manager as the application runs them: the area import of a
// project window with its template question, the Gamrel command of the main frame through its
// dialogs, and the screenshot manager of a project frame.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "app/project/CReconstructionArea.h"
#include "app/project/creation/CRawDEMSelectionDlg.h"
#include "app/project/tests/ArchiveBytes.h"
#include "app/project/tests/GbxFixtures.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/ProjectCreationHook.h"
#include "app/shell/frame/IScreenShotManager.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/imports/CDialogImportUi.h"
#include "app/shell/imports/ImportHooks.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CTemplateSelectorDlg.h"
#include "app/shell/panes/ProjectTree.h"
#include "app/shell/screenshots/CScreenShotDlg.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CFileDialog.h"
#include "platform/mfc-ui/CQtMessageBox.h"
#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/tests/ScopedEnvironment.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::CFrameFixture;

// Writes a picture only when the environment variable names a folder. The result of save is
// ignored, so a missing folder does not fail a test.
void SaveScreenshot(QWidget& widget, const char* name) {
  if (const char* folder = std::getenv("QUIVANE_SCREENSHOT_DIR")) {
    widget.grab().save(QString("%1/%2.png").arg(folder, name));
  }
}

// The converter where the application looks for it: beside the running program.
void PlaceConverterBesideTheProgram() {
  // With an error code the calls report instead of throwing. That matters from the second test on:
  // the link exists by then, create_symlink fails, and the earlier link serves.
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  fs::create_symlink(WENDRIX_PROGRAM, program.parent_path() / "wendrix", error);
}

class ImportCommandsTest : public ::testing::Test {
 protected:
  // The hooks have to be in place before a test opens a project, because the project's frame gets
  // its screenshot manager through them.
  void SetUp() override {
    RegisterImportHooks();
    m_Fixture = std::make_unique<CFrameFixture>();
  }
  void TearDown() override {
    // The frames go first, while the hooks they were made with are still set. The table is then
    // emptied so that the next test starts from nothing.
    m_Fixture.reset();
    GetProductHooks() = ProductHooks();
  }

  std::unique_ptr<CFrameFixture> m_Fixture;
};

// Runs the import hook from a DXF file to the saved project. The drawing has one closed outline on
// its own layer, so one area is expected, named after the layer and carrying the template chosen
// in the dialog.
TEST_F(ImportCommandsTest, AreasComeInThroughTheTemplateQuestionAndTheConverter) {
  PlaceConverterBesideTheProgram();
  const fs::path project = ladrimo::testing::WriteAreaProject(m_Fixture->Application(), m_Fixture->Folder(),
                                                              "Site", {"north:Default"});
  CProjectDocument* document = m_Fixture->Open(project);
  ASSERT_NE(document, nullptr);
  // The import's template question needs this template; checking its layer here tells a badly
  // opened project from a failing import.
  ASSERT_NE(CadGetLayerByName(document->m_hDrawing, "Template_Default"), 0u);

  const fs::path drawing = m_Fixture->Folder() / "parcels.dxf";
  const uint64_t source = CadCreate();
  const uint64_t layer = CadAddLayer(source, "Parcel A", 3, 0xEE6BA7FD, -3);
  // The vertices are collected in a buffer that belongs to no drawing, so points left by earlier
  // code have to be cleared before a new outline is started.
  CadClearVertices();
  for (auto [x, y] : {std::pair{500000.0, 5000200.0}, {500100.0, 5000200.0}, {500100.0, 5000300.0}}) {
    CadAddVertex(x, y, 0);
  }
  // The last argument of CadAddPolyline, 1, makes the polyline closed, which an outline has to be
  // to become an area. The test of 300 layers passes 0 to get the opposite.
  CadEntityPutLayerID(CadAddPolyline(source, 0, 1), source, CadLayerGetID(layer));
  ASSERT_EQ(CadFileSaveAs(source, 0, drawing.c_str()), 1);
  CadDelete(source);

  // The wait window while the converter runs, if it is up long enough to be seen.
  QTimer watcher;
  // Limits the checks to the first tick that finds the window. It is not asserted afterwards,
  // because a quick conversion may end between two ticks of 5 ms.
  bool waitSeen = false;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* wait = qobject_cast<QProgressDialog*>(widget); wait && wait->isVisible() && !waitSeen) {
        waitSeen = true;
        EXPECT_EQ(wait->labelText(), "Converting drawing..");
        SaveScreenshot(*wait, "import_converting");
      }
    }
  });
  watcher.start(5);
  // Armed before the import starts, since importAreas does not return until the modal dialog has
  // been closed.
  WhenModal<CTemplateSelectorDlg>([](CTemplateSelectorDlg* dialog) {
    dialog->GetList()->setCurrentIndex(dialog->GetList()->findText("Default"));
    SaveScreenshot(*dialog, "import_template");
    QMetaObject::invokeMethod(dialog, "accept");
  });
  // Collects the text of the message boxes shown from here on and answers them, so the summary at
  // the end does not wait for a user.
  CMessageBoxAnswers boxes;
  GetProductHooks().importAreas(*document, drawing.c_str());
  watcher.stop();
  // The layer "0" was not added above: a DXF drawing has it by definition. It is empty here, so
  // the summary lists it as holding no outline.
  EXPECT_EQ(boxes.Texts(),
            std::vector<CString>{"1 area added\n\nFollowing layers are not imported because they "
                                 "hold no outline:\n0"});
  CReconstructionArea* area = nullptr;
  // The area is looked up in lower case although the drawing's layer is called "Parcel A".
  ASSERT_TRUE(document->m_Areas.Lookup("parcel a", area));
  EXPECT_EQ(area->m_TemplateName, "Default");

  // Saved with the project.
  CLadrimoDoc reopened(&m_Fixture->Application());
  // The test gives no save command, so what the second document reads from the file was written by
  // the import itself.
  ASSERT_TRUE(reopened.ReadProjectFile(project.c_str()));
  EXPECT_TRUE(reopened.m_Areas.Lookup("parcel a", area));
}

// The summary of a drawing of 300 layers lists them all in a box that fits the screen, its OK in
// reach.
TEST_F(ImportCommandsTest, ALongSummaryFitsTheScreen) {
  PlaceConverterBesideTheProgram();
  const fs::path project = ladrimo::testing::WriteAreaProject(m_Fixture->Application(), m_Fixture->Folder(),
                                                              "Site", {"north:Default"});
  CProjectDocument* document = m_Fixture->Open(project);
  ASSERT_NE(document, nullptr);
  const fs::path drawing = m_Fixture->Folder() / "layers.dxf";
  const uint64_t source = CadCreate();
  // Layer 0 alone gets a closed outline. The import therefore adds one area and has 299 open
  // layers to list, which makes the summary far longer than a screen is high.
  for (int i = 0; i < 300; ++i) {
    const uint64_t layer = CadAddLayer(source, ("Layer " + std::to_string(i)).c_str(), 3, 0xEE6BA7FD, -3);
    CadClearVertices();
    // The triangles are 50 wide and start 100 apart, so they do not touch: the one of layer 2 runs
    // from x = 200 to 250, the next starts at 300.
    for (auto [x, y] : {std::pair{100.0 * i, 0.0}, {100.0 * i + 50, 0.0}, {100.0 * i + 50, 50.0}})
      CadAddVertex(x, y, 0);
    CadEntityPutLayerID(CadAddPolyline(source, 0, i == 0 ? 1 : 0), source, CadLayerGetID(layer));
  }
  ASSERT_EQ(CadFileSaveAs(source, 0, drawing.c_str()), 1);
  CadDelete(source);

  // The size on the screen can be measured only on a real box, so the Qt presenter takes the place
  // of the current one. The previous presenter is kept and put back after the import.
  const MessageBoxPresenter previous = SetMessageBoxPresenter(&CQtMessageBox::Show);
  WhenModal<CTemplateSelectorDlg>([](CTemplateSelectorDlg* dialog) {
    dialog->GetList()->setCurrentIndex(dialog->GetList()->findText("Default"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  // Filled by the handler below. It stays empty if no message box appears, which the test checks
  // before it compares the text.
  QString shown;
  WhenModal<QMessageBox>([&shown](QMessageBox* box) {
    shown = box->text();
    const QRect screen = box->screen()->availableGeometry();
    // frameGeometry includes the title bar and borders, and availableGeometry leaves out space
    // taken by panels, so the whole box has to be visible and not just its contents.
    EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->width() << " x " << box->height();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isVisible());
    // The button's position is relative to its parent, so its corner is mapped to screen
    // coordinates before the comparison.
    EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
    SaveScreenshot(*box, "import_summary_300_layers");
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  GetProductHooks().importAreas(*document, drawing.c_str());
  SetMessageBoxPresenter(previous);
  ASSERT_FALSE(shown.isEmpty());  // the box was there, and OK closed it
  // The list starts at layer 1 because layer 0 became the area. Checking the start and the end of
  // the text shows that neither was cut off to make the box fit.
  EXPECT_TRUE(
      shown.startsWith("1 area added\n\nFollowing layers are not imported because their outlines are not "
                       "closed:\nlayer 1\n"));
  EXPECT_TRUE(
      shown.endsWith("\nlayer 299\n\nFollowing layers are not imported because they hold no outline:\n0"));
  CReconstructionArea* area = nullptr;
  EXPECT_TRUE(document->m_Areas.Lookup("layer 0", area));
}

// The import's windows with another converter program.
class CStandInImportUi : public CDialogImportUi {
 public:
  CStandInImportUi(QWidget* parent, const fs::path& program)
      : CDialogImportUi(parent), m_Program(program.c_str()) {}
  // Replaces the program the import starts, so a test can use a script of its own without touching
  // the link beside the running program.
  CString ConverterProgram() const override { return m_Program; }

 private:
  CString m_Program;
};

// The process is gone: ended and reaped, or ended and waiting for whoever adopted it.
bool ProcessEnds(const fs::path& pidFile) {
  // Stays 0 when the file is missing or holds no number. That counts as a failure, because it
  // would mean the process had not been recorded at all.
  int pid = 0;
  std::ifstream(pidFile) >> pid;
  if (pid <= 0) return false;
  // Looks up to 500 times with 10 ms between, about five seconds, because a process that was told
  // to end may need a moment. Reaching the end of the loop means it still runs.
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    // The file starts with the process number, the program name in parentheses and the state
    // letter. Reading fails when the process is gone, and "Z" marks one that has ended but is not
    // yet reaped. Splitting at blanks relies on a program name without blanks, as those of the
    // script and sleep are.
    if (!(stat >> number >> name >> state) || state == "Z") return true;
    QTest::qWait(10);
  }
  return false;
}

// Cancel in the "Converting drawing.." window, clicked or pressed with Space while the program
// pumps its messages, ends the converter and what it started, leaves no file and says so.
TEST_F(ImportCommandsTest, CancelInTheConvertingWindowEndsTheConversion) {
  // Cancels the same slow conversion twice, once with the mouse and once with the keyboard, and
  // checks after each that no process, file or new area remains.
  const fs::path project = ladrimo::testing::WriteAreaProject(m_Fixture->Application(), m_Fixture->Folder(),
                                                              "Site", {"north:Default"});
  CProjectDocument* document = m_Fixture->Open(project);
  ASSERT_NE(document, nullptr);
  const fs::path drawing = m_Fixture->Folder() / "slow.dxf";
  // The script never reads its input, so a DXF file with nothing but its end mark is enough.
  std::ofstream(drawing) << "0\nEOF\n";
  // A launcher script in front of a slow converter, as installations start programs.
  const fs::path folder = m_Fixture->Folder();
  const fs::path converter = folder / "wendrix";
  // The script records its own process number, leaves a partial output file, starts sleep as a
  // child and records that number too, then waits. It creates "finished" only after the wait, so
  // that file would show that the launcher outlived the cancel. The two numbers let the test check
  // that the child ends as well as the launcher.
  std::ofstream(converter) << "#!/bin/sh\necho $$ > '" << (folder / "launcher.pid").string() << "'\n"
                           << "printf partial > \"$2.part\"\nsleep 20 &\necho $! > '"
                           << (folder / "converter.pid").string() << "'\nwait\ntouch '"
                           << (folder / "finished").string() << "'\n";
  fs::permissions(converter, fs::perms::owner_all);
  const fs::path temporary = folder / "tmp";
  fs::create_directories(temporary);
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::string oldTemporary = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  // Gives the import a temporary folder of its own, so that anything left behind shows up when the
  // folder is checked for being empty.
  setenv("TMPDIR", temporary.c_str(), 1);
  CQtMessagePump::Install();  // as the program runs: input reaches only what a job lets through

  const struct {
    const char* how;
    std::function<void(QAbstractButton*)> press;
  } cases[] = {{"click", [](QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }},
               {"Space", [](QAbstractButton* button) { QTest::keyClick(button, Qt::Key_Space); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The handler below takes this file as the sign that the child runs. Left from the click
    // round, it would let the Space round press Cancel too early. launcher.pid can stay, since the
    // script rewrites it before it writes converter.pid.
    fs::remove(folder / "converter.pid");
    fs::remove(folder / "finished");
    CStandInImportUi ui(CFrameFixture::FrameOf(document), converter);
    QTimer user;
    // Plays the user: the timer fires while the import pumps messages, and the handler returns
    // until the window is visible and the child has been recorded. Cancelling earlier would not
    // test that the child is ended too.
    QObject::connect(&user, &QTimer::timeout, [&] {
      QProgressDialog* wait = ui.ConversionWindow();
      if (!wait || !wait->isVisible() || !fs::exists(folder / "converter.pid")) return;
      // Stopped before the button is pressed, so that a later tick cannot press it a second time
      // while the import winds down.
      user.stop();
      auto* cancel = wait->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), "Cancel");
      SaveScreenshot(*wait, "import_converting_cancel");
      c.press(cancel);
    });
    user.start(20);
    CMessageBoxAnswers boxes;
    // Called on the document and not through the hook, because the hook would build its own
    // interface with the usual converter. The result 0 means that no area was added.
    EXPECT_EQ(document->ImportAreas(drawing.c_str(), ui), 0);
    // Needed when the handler did not get as far as stopping the timer itself, for instance
    // because the window did not appear.
    user.stop();
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Import canceled by user"});
    EXPECT_FALSE(fs::exists(folder / "finished"));
    EXPECT_TRUE(ProcessEnds(folder / "launcher.pid"));
    EXPECT_TRUE(ProcessEnds(folder / "converter.pid"));
    // The script wrote its partial output before the cancel, so an empty folder shows that the
    // import removed that file too.
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_EQ(ui.ConversionWindow(), nullptr);
    // The one area left is "north", which the project had from the start.
    EXPECT_EQ(document->m_Areas.GetCount(), 1);
  }
  // Undoes the installation above, so the tests that follow run without this message pump.
  CQtMessagePump::Uninstall();
  // An unset and an empty TMPDIR were both kept as an empty string, and both end as unset.
  if (oldTemporary.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", oldTemporary.c_str(), 1);
  }
}

// Takes a small survey through three dialogs and checks the project that comes out: its files, its
// window, its images and its template layer.
TEST_F(ImportCommandsTest, TheGamrelCommandAsksItsQuestionsAndOpensTheNewProject) {
  // A v208 file of two images over a plane of tie points (as the model's tests write them).
  const fs::path folder = m_Fixture->Folder() / "gamrel";
  auto passport = ladrimo::testing::MakePassport(CPT_BCC, "Camera A", 600, 400);
  ladrimo::testing::GbxContent content;
  // The content holds a bare pointer, so the passport variable has to live until GbxBytes has used
  // it.
  content.passports = {passport.get()};
  for (int i = 0; i < 2; ++i) {
    const fs::path image = folder / ("IMG_" + std::to_string(i) + ".tif");
    ladrimo::testing::WriteImageFile(image, 60, 40, 1);
    // The images stand at x = 100 and x = 300 on the diagonal of the tie-point field. The plane is
    // 105 + 0.03 * x high there, and 200 more gives the camera height: 308 for the first image and
    // 314 for the second.
    const double x = 100.0 + 200.0 * i;
    content.images.push_back(
        {image.string(), 1, 1000 + x, 2000 + x, 100 + 0.03 * x + 5 + 200, {0, 0, 0}, "Camera A"});
  }
  const fs::path gbx = folder / "survey.gbx";
  ladrimo::testing::WriteBytes(gbx, ladrimo::testing::GbxBytes(content));
  std::vector<Wml::Point3<double>> points;
  // Makes 41 by 41 points 10 apart, 1681 in all, covering 1000 to 1400 and 2000 to 2400. Both
  // image positions lie inside. The plane rises by 0.02 per unit in x and 0.01 in y, so the far
  // corner has the height 105 + 8 + 4 = 117.
  for (int j = 0; j <= 40; ++j) {
    for (int i = 0; i <= 40; ++i)
      points.emplace_back(1000 + i * 10.0, 2000 + j * 10.0, 100 + 0.02 * i * 10 + 0.01 * j * 10 + 5);
  }
  ladrimo::testing::WriteGamrelTiePoints(gbx, "1000 2000 100", points);
  const fs::path projectFolder = m_Fixture->Folder() / "projects";
  fs::create_directories(projectFolder);

  // The file, the raw-DEM choice, then the project folder.
  WhenModal<CFileDialog>([&](CFileDialog* dialog) {
    dialog->selectFile(QString::fromStdString(gbx.string()));
    QMetaObject::invokeMethod(dialog, "accept");
    // The next handler is armed after this dialog has been accepted, and the folder picker's in
    // turn after the raw-DEM choice, so the test follows the order in which the questions come.
    WhenModal<CRawDEMSelectionDlg>([&](CRawDEMSelectionDlg* choice) {
      auto* list = choice->findChild<QComboBox*>("m_DEMList");
      ASSERT_NE(list, nullptr);
      list->setCurrentIndex(list->findText("Gamrel Tie-Points"));
      SaveScreenshot(*choice, "gamrel_raw_dem");
      QMetaObject::invokeMethod(choice, "accept");
      WhenModal<QFileDialog>([&](QFileDialog* picker) {
        EXPECT_EQ(picker->windowTitle(), "Select New Project Folder");
        picker->setDirectory(QString::fromStdString(projectFolder.string()));
        picker->selectFile(QString::fromStdString(projectFolder.string()));
        QMetaObject::invokeMethod(picker, "accept");
      });
    });
  });
  CMessageBoxAnswers boxes;
  InstallProjectCreation();  // the new document skips it through the application's flag
  GetProductHooks().importGamrelProject(m_Fixture->MainFrame());
  // Lets events that were posted during the import run before the results are looked at.
  CFrameFixture::Pump(50);
  // The three dialogs are the whole conversation: a message box, such as an error, would fail the
  // test here.
  EXPECT_TRUE(boxes.Texts().empty());
  // The flag has to be down again after the import, or documents created later would skip the
  // creation dialog as well.
  EXPECT_FALSE(m_Fixture->Application().m_SkipCreationDialog);
  // The project takes its name from the Gamrel file, survey.gbx, and lies in the folder picked in
  // the last dialog.
  ASSERT_TRUE(fs::exists(projectFolder / "survey.qzr"));
  EXPECT_TRUE(fs::exists(projectFolder / "survey_Gamrel.gtif"));
  // The new project is open in a window of its own, its template layers made.
  bool found = false;
  // Goes through all widgets and not just the top-level ones, so a frame that is a child of
  // another widget is found too.
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* frame = qobject_cast<CLadrimoFrame*>(widget)) {
      CProjectDocument* document = frame->GetFrameDocument();
      // Passes over frames without a document and those of other projects; `found` then tells
      // whether the new one was among them.
      if (!document || document->GetPathName() != CString((projectFolder / "survey.qzr").string())) continue;
      found = true;
      EXPECT_EQ(document->m_ImageOrder.GetSize(), 2);
      EXPECT_EQ(document->GetTitle(), "survey.qzr");
      EXPECT_NE(CadGetLayerByName(document->m_hDrawing, "Template_Default"), 0u);
    }
  }
  EXPECT_TRUE(found);
  SaveScreenshot(m_Fixture->MainFrame(), "gamrel_project");
}

TEST_F(ImportCommandsTest, AProjectFrameHasItsScreenshotManager) {
  const fs::path project = ladrimo::testing::WriteAreaProject(m_Fixture->Application(), m_Fixture->Folder(),
                                                              "Shots", {"north:Default"});
  CProjectDocument* document = m_Fixture->Open(project);
  ASSERT_NE(document, nullptr);
  IScreenShotManager* screenshots = CFrameFixture::FrameOf(document)->GetScreenShotManager();
  ASSERT_NE(screenshots, nullptr);
  // The folder is expected beside the project file, so it follows from the project's path and not
  // from a setting.
  EXPECT_EQ(fs::path(screenshots->GetFolder().ToStdString()), project.parent_path() / "ScreenShot");
  const CString capture = screenshots->CaptureOnce();
  // Has to hold before the next check, which takes the parent folder of this path.
  ASSERT_FALSE(capture.IsEmpty());
  EXPECT_EQ(fs::path(capture.ToStdString()).parent_path(), project.parent_path() / "ScreenShot");
  screenshots->ShowManager();
  CFrameFixture::Pump(100);
  // Asserted after ShowManager and a short pump, because the lines below dereference the window.
  ASSERT_NE(screenshots->Window(), nullptr);
  EXPECT_TRUE(screenshots->Window()->isVisible());
  SaveScreenshot(*screenshots->Window(), "screenshot_manager_of_project");
  screenshots->Window()->close();
}

// The screenshot manager's window as it opens a finished capture session's folder.
class CSessionFolderDlg : public CScreenShotDlg {
 public:
  using CScreenShotDlg::CScreenShotDlg;
  // Calls the base class directly, so the test needs no real capture session to reach the opening
  // of a folder.
  void OpenSessionFolder(const fs::path& folder) { OpenFolderInFileManager(folder); }
};

// A report or folder whose opener starts and then fails is named in a box with the reason: the
// opener's exit 4 (no program for the type) or 3 (no method: a folder without a file manager).
TEST_F(ImportCommandsTest, AnOpenerThatFailsIsNamedWithItsReason) {
  const fs::path project = ladrimo::testing::WriteAreaProject(m_Fixture->Application(), m_Fixture->Folder(),
                                                              "Site", {"north:Default"});
  CProjectDocument* document = m_Fixture->Open(project);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame* frame = CFrameFixture::FrameOf(document);
  const fs::path report = project.parent_path() / "north" / "report.txt";
  fs::create_directories(report.parent_path());
  // Lies in the folder named after the area, beside the project file, which is the path the
  // expected message names.
  std::ofstream(report) << "report";
  const fs::path screenshots = project.parent_path() / "ScreenShot";
  const fs::path session = screenshots / "user_session_1";
  fs::create_directories(session);
  COutResultView& pane = frame->GetOutResultView();
  CSessionFolderDlg manager(frame, screenshots.c_str());
  const fs::path bin = m_Fixture->Folder() / "bin";
  fs::create_directories(bin);
  // The test's folder comes first, so its xdg-open is found before an installed one. The system
  // folders stay in the path for other programs, and the old value returns at the end of the
  // scope.
  const ScopedEnvironment path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());

  // The command works on the area selected in the tree, so the node is selected first. Two cases
  // share the function, one with a failing opener and one with exit status 0, for which no box may
  // appear.
  const std::function<void()> viewReport = [&] {
    pane.SelectNode(pane.FindNode(kTreeArea, "north"));
    pane.ExecuteCommand(ladrimo::ID_VIEW_AREA_BUILD_REPORT);
  };
  const struct {
    const char* command;
    int exitStatus;
    std::function<void()> run;
    std::vector<CString> boxes;
  } cases[] = {
      {"View build report",
       4,
       viewReport,
       {CString("Unable to open '") + report.c_str() +
        "'\nThe desktop's opener xdg-open failed (exit status 4): no program for this type of file could "
        "open "
        "it."}},
      {"View build report", 0, viewReport, {}},
      {"Screenshots folder",
       3,
       [&] { frame->ExecuteCommand(ladrimo::ID_OPEN_SCREENSHOTS_FOLDER); },
       {CString("Unable to open '") + screenshots.c_str() +
        "'\nThe desktop's opener xdg-open failed (exit status 3): no file manager is installed to show it."}},
      {"a capture session's folder",
       3,
       [&] { manager.OpenSessionFolder(session); },
       {CString("Unable to open '") + session.c_str() +
        "'\nThe desktop's opener xdg-open failed (exit status 3): no file manager is installed to show it."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + ", exit " + std::to_string(c.exitStatus));
    // Rewrites the opener with the exit status of the case. The temporary stream closes at the end
    // of this statement, so the script is complete before the command starts it.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit " << c.exitStatus << "\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Created anew in the loop, so the texts of one case do not count in the next.
    CMessageBoxAnswers boxes;
    c.run();
    EXPECT_EQ(boxes.Texts(), c.boxes);
  }
}

}  // namespace
