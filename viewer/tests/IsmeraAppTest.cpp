// The whole viewer as a user drives it: the application started as the program starts it, a
// folder opened, and the commands given while it loads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkSmartPointer.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/crash/CCrashReporter.h"
#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonBaseElement.h"
#include "platform/mfc-ui/CMultiDocTemplate.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/tools/GRV_Folders.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "viewer/frame/CIsmeraApp.h"
#include "viewer/frame/CMainFrame.h"
#include "viewer/frame/ViewerCommands.h"
#include "viewer/frame/ViewerRibbon.h"
#include "viewer/tests/CloudFileFixture.h"
#include "viewer/tests/GuiTest.h"
#include "viewer/view/CIsmeraView.h"
#include "viewer/view/CVTKCanvas.h"

namespace {

using quivane::testing::TemporaryFolder;

// Runs a script at the first message pump of a view operation (the end of a folder's first
// rebuild), as a user's clicks arrive while the folder loads, then dispatches the events.
std::function<void()> g_atFirstPump;
int g_pumps = 0;
void ScriptedPump() {
  if (++g_pumps == 1 && g_atFirstPump) g_atFirstPump();
  QCoreApplication::processEvents();
}

class IsmeraAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(m_app.Start(1, m_argv));
    m_frame = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd);
    ASSERT_NE(m_frame, nullptr);
    CloudFixture tile = MakeSequenceFixture(200, 5000);
    ASSERT_TRUE(WriteCloudFixture((m_folder / "0_0.cld").string(), tile));
  }
  void TearDown() override {
    if (!HasTestDisplay()) return;
    GRV_SetPumpMessagesHook(nullptr);
    g_atFirstPump = nullptr;
    m_app.Finish();
    CCrashReporter::Uninstall();
  }

  // Opens the folder's tile with `script` run at the first pump of the load.
  void OpenWhileScripted(std::function<void()> script) {
    g_pumps = 0;
    g_atFirstPump = std::move(script);
    GRV_SetPumpMessagesHook(ScriptedPump);
    m_app.OpenDocumentFile((m_folder / "0_0.cld").c_str());
    GRV_SetPumpMessagesHook(nullptr);
    ASSERT_GE(g_pumps, 1) << "the load pumps messages";
  }

  int Documents() const { return m_app.m_pDocTemplate->GetDocumentCount(); }

  // Opens the folder's tile; its view once it draws, null when it did not open.
  CIsmeraView* OpenTheTile() {
    m_app.OpenDocumentFile((m_folder / "0_0.cld").c_str());
    if (Documents() != 1) return nullptr;
    auto* view = dynamic_cast<CIsmeraView*>(m_frame->MDIGetActive()->GetActiveView());
    const bool ready = view != nullptr &&
                       QTest::qWaitFor([&] { return view->GetRenderWindowObject()->GetReadyForRendering(); });
    return ready ? view : nullptr;
  }

  char m_program[7] = "ismera";
  char* m_argv[1] = {m_program};
  CIsmeraApp m_app;
  CMainFrame* m_frame = nullptr;
  TemporaryFolder m_folder{"ismera-app"};
};

// Chooses "Print to File (PDF)" in Qt's print dialog, names the file and prints.
void PrintToPdf(QPrintDialog* dialog, const std::filesystem::path& pdf) {
  if (auto* printers = dialog->findChild<QComboBox*>("printers")) {
    const int toFile = printers->findText("PDF", Qt::MatchContains);
    if (toFile >= 0) printers->setCurrentIndex(toFile);
  }
  if (auto* name = dialog->findChild<QLineEdit*>("filename"))
    name->setText(QString::fromStdString(pdf.string()));
  dialog->accept();
}

TEST_F(IsmeraAppTest, KeysReachTheFileCommandsAndPrintingWritesAPdf) {
  m_frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
  // Ctrl+N asks for a folder; cancelled, nothing opens.
  bool askedForFolder = false;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    askedForFolder = dialog->testOption(QFileDialog::ShowDirsOnly);
    dialog->reject();
  });
  QTest::keyClick(m_frame, Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(askedForFolder);
  EXPECT_EQ(Documents(), 0);

  // Ctrl+O asks for a cloud file and opens its folder.
  const std::string tile = (m_folder / "0_0.cld").string();
  QString filters;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    filters = dialog->nameFilters().join(";;");
    dialog->selectFile(QString::fromStdString(tile));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept is protected
  });
  QTest::keyClick(m_frame, Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(Documents(), 1);
  EXPECT_TRUE(filters.contains("*.cld")) << filters.toStdString();

  // Ctrl+S changes no file.
  const auto written = std::filesystem::last_write_time(tile);
  const std::string content = quivane::testing::FileContent(tile);
  QTest::keyClick(m_frame, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(std::filesystem::last_write_time(tile), written);
  EXPECT_EQ(quivane::testing::FileContent(tile), content);

  // Ctrl+P prints the view through Qt's print dialog, here into a PDF file.
  const std::filesystem::path pdf = m_folder / "view.pdf";
  WhenModal<QPrintDialog>([&](QPrintDialog* dialog) { PrintToPdf(dialog, pdf); });
  QTest::keyClick(m_frame, Qt::Key_P, Qt::ControlModifier);
  const std::string printed = quivane::testing::FileContent(pdf);
  EXPECT_EQ(printed.rfind("%PDF", 0), 0u);
  EXPECT_NE(printed.find("/Subtype /Image"), std::string::npos) << "the view is on the page";
}

// Counts the widgets painted while VTK renders the view: each such paint puts the half-drawn
// frame of the canvas on the screen (the cloud without the status line drawn over it last).
class CPaintsDuringRender : public QObject {
 public:
  explicit CPaintsDuringRender(vtkRenderWindow* window) : m_window(window) {
    auto start = vtkSmartPointer<vtkCallbackCommand>::New();
    start->SetClientData(this);
    start->SetCallback([](vtkObject*, unsigned long event, void* self, void*) {
      static_cast<CPaintsDuringRender*>(self)->m_rendering = event == vtkCommand::StartEvent;
    });
    m_window->AddObserver(vtkCommand::StartEvent, start);
    m_window->AddObserver(vtkCommand::EndEvent, start);
    QApplication::instance()->installEventFilter(this);
  }
  ~CPaintsDuringRender() override { m_window->RemoveAllObservers(); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (m_rendering && event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;

 private:
  vtkRenderWindow* m_window;
  bool m_rendering = false;
};

TEST_F(IsmeraAppTest, ASettingRedrawsTheCloudWithItsStatusLine) {
  CIsmeraView* view = OpenTheTile();
  ASSERT_NE(view, nullptr);
  CPaintsDuringRender paints(view->GetRenderWindowObject());
  ASSERT_TRUE(m_frame->SetSliderPos(kPointSizeSlider, 4));
  m_frame->ExecuteCommand(ID_POINT_SIZE);
  EXPECT_EQ(paints.paints, 0);
  EXPECT_NE(std::string(view->GetStatusText().GetString()).find("visualizing 5.00 K"), std::string::npos);
}

// The folder loads as soon as its tab is made, before Qt has painted (and VTK sized) the view:
// the first detail is chosen for the view's own size, and the camera is placed on the cloud.
TEST_F(IsmeraAppTest, TheFirstDetailShowsTheWholeCloud) {
  // As "ismera <tile>" starts: the folder loads before the main window is shown.
  m_app.Finish();
  CCrashReporter::Uninstall();
  std::string tile = (m_folder / "0_0.cld").string();
  char* argv[] = {m_program, tile.data()};
  ASSERT_TRUE(m_app.Start(2, argv));
  m_frame = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd);
  ASSERT_EQ(Documents(), 1);
  auto* view = dynamic_cast<CIsmeraView*>(m_frame->MDIGetActive()->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetPointsShown(), 5000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->GetRenderWindowObject()->GetReadyForRendering(); }));
  view->UpdateLevelOfDetail();
  EXPECT_EQ(view->GetPointsShown(), 5000);
}

TEST_F(IsmeraAppTest, TheStatusBarShowsOnlyWhatIsCurrent) {
  auto* progress = m_frame->findChild<QProgressBar*>("StatusProgressBar");
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->isVisible()) << "nothing runs";
  m_app.OpenDocumentFile((m_folder / "0_0.cld").c_str());
  ASSERT_EQ(Documents(), 1);
  EXPECT_FALSE(progress->isVisible()) << "the load has ended";

  auto* view = dynamic_cast<CIsmeraView*>(m_frame->MDIGetActive()->GetActiveView());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->GetRenderWindowObject()->GetReadyForRendering(); }));
  view->RenderScene();
  QWidget* canvas = view->GetCanvas();
  QMouseEvent move(QEvent::MouseMove, QPoint(canvas->width() / 2, canvas->height() / 2), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
  EXPECT_FALSE(m_frame->GetStatusBar().GetPaneText(1).IsEmpty()) << "the point under the mouse";
  m_frame->ExecuteCommand(ID_FILE_CLOSE);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Documents() == 0; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->GetStatusBar().GetPaneText(1).IsEmpty(); }));
}

// With a cloud open and no input the viewer does nothing: showing the progress bar leaves the
// view's size alone, and only a size that really changed rebuilds the detail.
TEST_F(IsmeraAppTest, AnIdleViewerRebuildsNothing) {
  CIsmeraView* view = OpenTheTile();
  ASSERT_NE(view, nullptr);

  QTest::qWait(1000);  // the view settles in the maximised frame (one rebuild for its size)
  // The frame lays itself out from the event loop; a changed size would restart the view's
  // resize timer (300 ms), whose rebuild hides the bar again.
  const QSize size = view->size();
  const auto resized = [&] { return QTest::qWaitFor([&] { return view->size() != size; }, 250); };
  m_frame->ShowProgressBar();
  EXPECT_FALSE(resized()) << "the progress bar takes no room from the view";
  m_frame->HideProgressBar();
  EXPECT_FALSE(resized());
  const int settled = view->GetRebuildCount();
  const CString status = view->GetStatusText();
  QTest::qWait(3000);
  EXPECT_EQ(view->GetRebuildCount() - settled, 0) << "rebuilds of an idle viewer";
  EXPECT_EQ(view->GetStatusText(), status);

  m_frame->resize(m_frame->width() - 100, m_frame->height() - 100);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->GetRebuildCount() > settled; })) << "a new size rebuilds";
}

TEST_F(IsmeraAppTest, AFileThatCannotBeOpenedIsNamedWithItsReason) {
  m_app.Finish();
  CCrashReporter::Uninstall();
  std::string missing = (m_folder / "no such tile.cld").string();
  char* argv[] = {m_program, missing.data()};
  CMessageBoxAnswers answers{IDOK};
  EXPECT_FALSE(m_app.Start(2, argv)) << "the start ends";
  ASSERT_EQ(answers.Texts().size(), 1u);
  const std::string text = answers.Texts()[0].GetString();
  EXPECT_NE(text.find(missing), std::string::npos) << text;
  EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

// A FIFO whose reader would wait for a writer that never comes. The watch stands in for that
// writer if the viewer opens it (so that a viewer that blocks is released and the test ends) and
// remembers it: the viewer should never have opened it.
class CFifoWatch {
 public:
  explicit CFifoWatch(const std::string& path) : m_path(path) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    m_thread = std::thread([this] {
      while (!m_stop) {
        const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {  // a reader has it open
          m_opened = true;
          ::close(writer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~CFifoWatch() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  bool Made() const { return m_thread.joinable(); }
  bool OpenedByTheViewer() const { return m_opened; }

 private:
  std::string m_path;
  std::atomic<bool> m_stop{false}, m_opened{false};
  std::thread m_thread;
};

// A path that is no regular file (a FIFO, a folder) is refused, naming it, without being opened:
// opening a FIFO would wait for a writer and no window would ever appear.
TEST_F(IsmeraAppTest, APathThatIsNoRegularFileIsRefusedWithoutOpeningIt) {
  const std::string fifo = (m_folder / "tile.cld").string() + ".fifo";
  CFifoWatch watch(fifo);
  ASSERT_TRUE(watch.Made());
  for (const std::string& path : {fifo, m_folder.Path().string()}) {
    CMessageBoxAnswers answers{IDOK};
    m_app.OpenDocumentFile(path.c_str());
    ASSERT_EQ(answers.Texts().size(), 1u) << path;
    const std::string text = answers.Texts()[0].GetString();
    EXPECT_NE(text.find(path + ": not a regular file"), std::string::npos) << text;
    EXPECT_EQ(Documents(), 0) << path;
  }
  EXPECT_FALSE(watch.OpenedByTheViewer());

  m_app.Finish();
  CCrashReporter::Uninstall();
  char* argv[] = {m_program, const_cast<char*>(fifo.c_str())};
  CMessageBoxAnswers answers{IDOK};
  EXPECT_FALSE(m_app.Start(2, argv)) << "the start ends";
  ASSERT_EQ(answers.Texts().size(), 1u);
  EXPECT_NE(answers.Texts()[0].Find((fifo + ": not a regular file").c_str()), -1)
      << answers.Texts()[0].GetString();
  EXPECT_FALSE(watch.OpenedByTheViewer()) << "from the command line";
}

TEST_F(IsmeraAppTest, AFolderWithoutCloudFilesLeavesNoTabBehindItsMessage) {
  TemporaryFolder empty("ismera-empty");
  std::ofstream(empty / "notes.txt") << "no cloud here";
  CMessageBoxAnswers answers{IDOK};
  m_app.OpenDocumentFile((empty / "notes.txt").c_str());
  ASSERT_EQ(answers.Texts().size(), 1u);
  EXPECT_EQ(answers.Texts()[0].Find("No cloud file"), 0) << answers.Texts()[0].GetString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Documents() == 0; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->GetChildFrames().empty(); }));
  EXPECT_TRUE(m_frame->isVisible());
}

TEST_F(IsmeraAppTest, TheConfidenceSliderServesOnlyCloudsWithConfidence) {
  struct Case {
    int version;
    bool enabled;
  } cases[] = {{200, false}, {300, true}, {301, true}};
  m_frame->GetRibbonBar()->UpdateCommandStates();
  CMFCRibbonBaseElement* confidence =
      m_frame->FindRibbonElement(kConfidenceSlider, kCloudManagementPanel, kMainCategory);
  ASSERT_NE(confidence, nullptr);
  EXPECT_TRUE(confidence->IsDisabled()) << "no cloud shown";
  for (const Case& c : cases) {
    TemporaryFolder folder("ismera-confidence");
    ASSERT_TRUE(WriteCloudFixture((folder / "0_0.cld").string(), MakeSequenceFixture(c.version, 100)));
    m_app.OpenDocumentFile((folder / "0_0.cld").c_str());
    m_frame->GetRibbonBar()->UpdateCommandStates();
    CMFCRibbonBaseElement* slider =
        m_frame->FindRibbonElement(kConfidenceSlider, kCloudManagementPanel, kMainCategory);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->IsDisabled() == FALSE, c.enabled) << c.version;
    m_frame->ExecuteCommand(ID_FILE_CLOSE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Documents() == 0; }));
  }
}

TEST_F(IsmeraAppTest, CloseClickedTwiceWhileLoadingClosesOnce) {
  OpenWhileScripted([this] {
    m_frame->ExecuteCommand(ID_FILE_CLOSE);
    m_frame->ExecuteCommand(ID_FILE_CLOSE);
  });
  EXPECT_EQ(Documents(), 1) << "the close waits for the load's end";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Documents() == 0; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->GetChildFrames().empty(); }));
  EXPECT_TRUE(m_frame->isVisible()) << "only the document closes";
}

TEST_F(IsmeraAppTest, ClosingTheProgramWhileLoadingClosesItOnce) {
  OpenWhileScripted([this] {
    m_frame->close();
    m_frame->ExecuteCommand(ID_FILE_CLOSE);
    m_frame->close();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return Documents() == 0; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame->isVisible(); }));
}

// A call through a function pointer read from freed memory, inside a Qt event handler: the
// program jumps to 0x207, as a virtual call on a freed document does.
volatile std::uintptr_t g_damagedPointer = 0x207;
__attribute__((noinline)) void CrashInAnEventHandler() {
  reinterpret_cast<void (*)()>(g_damagedPointer)();
  std::puts("not reached");  // keeps the call from becoming a jump
}

std::set<std::filesystem::path> CrashReports() {
  char folder[4096] = {};
  GRV_GetSpecialFolder(folder, sizeof folder, CSIDL_COMMON_APPDATA, 1, 0);
  std::set<std::filesystem::path> reports;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(folder) / "CrashReports", error)) {
    reports.insert(entry.path());
  }
  return reports;
}

// The program's own reporter, as its start-up installs it, writes the stack of a crash in a Qt
// event handler. The crash runs in a fresh process (gtest's death test).
TEST_F(IsmeraAppTest, ACrashInAnEventHandlerIsReportedWithItsStack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::set<std::filesystem::path> before = CrashReports();
  EXPECT_EXIT(
      {
        QTimer::singleShot(0, [] { CrashInAnEventHandler(); });
        QApplication::exec();
      },
      ::testing::KilledBySignal(SIGSEGV), "ismera crashed; the report is in .*CrashReports");
  std::vector<std::filesystem::path> added;
  for (const auto& report : CrashReports()) {
    if (before.count(report) == 0) added.push_back(report);
  }
  ASSERT_EQ(added.size(), 1u);
  const std::string report = quivane::testing::FileContent(added[0]);
  EXPECT_NE(report.find("Application: ismera\n"), std::string::npos) << report;
  EXPECT_NE(report.find("CrashInAnEventHandler"), std::string::npos) << report;
  EXPECT_NE(report.find("QCoreApplication::notifyInternal2"), std::string::npos) << report;
}

}  // namespace
