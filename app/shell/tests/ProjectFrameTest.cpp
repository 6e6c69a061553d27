// The project frame: opening a project through the document template (the unknown-template
// question, the panes), the enablement of its commands, project information and highlighting.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>
#include <fstream>
#include <map>

#include "app/common/SessionLog.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/CTile.h"
#include "app/shell/COutputList.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/frame/IScreenShotManager.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/frame/ProjectInfo.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CPropertiesWnd.h"
#include "app/shell/panes/CTemplateView.h"
#include "app/shell/panes/ProjectTree.h"
#include "app/shell/panes/ProjectTreeActions.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/qt/CCadCanvas.h"
#include "platform/mfc-ui/CMFCPropertyGridProperty.h"
#include "platform/mfc-ui/core/CCmdUI.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"

namespace fs = std::filesystem;
using namespace ladrimo;
using ladrimo::testing::CFrameFixture;
using ladrimo::testing::WriteAreaProject;

namespace {

struct CommandState {
  bool enabled;
  int checked;
};

// Asks the target for a command's state without executing it. Tests pass the main frame even for
// commands they execute on the project frame, so the answer also shows that the main frame reaches
// the open project.
CommandState StateOf(CCmdTarget& target, UINT id) {
  CCmdUI ui(id);
  ui.DoUpdate(&target);
  return {ui.IsEnabled() != FALSE, ui.GetCheck()};
}

// The folders are made first because an ofstream creates none. Only the file's name and presence
// matter to these tests, not its content.
void TouchFile(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Puts the product hooks back as they were when the test ends.
struct ProductHooksGuard {
  // The hooks are copied when the guard is made, so it has to be declared before a test changes
  // them. Declared ahead of the fixture it is also destroyed after it, and the test's hooks stay
  // in force while the program closes.
  ProductHooks saved = GetProductHooks();
  ~ProductHooksGuard() { GetProductHooks() = saved; }
};

// A screenshot manager that notes what the frame asks of it.
class CRecordingScreenShotManager : public IScreenShotManager {
 public:
  // Not owned: the list belongs to the test and must outlive the manager.
  std::vector<CString>* calls;
  explicit CRecordingScreenShotManager(std::vector<CString>* log) : calls(log) {}
  void SetFolder(const char* folder) override { m_Folder = folder; }
  CString GetFolder() const override { return m_Folder; }
  CString CaptureOnce() override {
    calls->push_back("capture");
    return capture;  // empty as when the capture failed
  }
  // Returns a fixed, recognisable session number, so that a later "stop 7" proves the frame gave
  // back the number it received here.
  int StartTimedCapture() override {
    calls->push_back("start");
    return 7;
  }
  void StopTimedCapture(int session) override {
    CString call;
    call.Format("stop %d", session);
    calls->push_back(call);
  }
  void ShowManager() override {}
  QWidget* Window() override { return nullptr; }

  CString capture;  // the file a capture gives

 private:
  CString m_Folder;
};

}  // namespace

TEST(ProjectFrame, AreasOfUnknownTemplatesAreErasedOrKeptUndrawnAsTheUserAnswers) {
  // Each answer gets a fresh program and project, since erasing areas in the first round would
  // leave nothing to ask about in the second.
  for (const int answer : {IDYES, IDNO}) {
    CFrameFixture fixture;
    // Each entry reads area:template. Dense is known to the program while Vanished and Old are
    // not, so two areas lack their template and one question must cover both.
    const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P",
                                           {"kept:Dense", "lost:Vanished", "gone:Old"});
    // The question comes up while the project opens, so the answer is prepared before Open.
    CMessageBoxAnswers boxes{answer};
    CProjectDocument* document = fixture.Open(file);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(boxes.Questions().size(), 1u);  // once for all such areas
    EXPECT_EQ(boxes.Questions()[0].text,
              "Unable to find some reconstruction template!\nDo you want to erase areas without template?");
    EXPECT_EQ(boxes.Questions()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
    CReconstructionArea* area = nullptr;
    EXPECT_TRUE(document->m_Areas.Lookup("kept", area));
    // The outline handle tells whether the area was drawn: nonzero for a drawn one, 0 for one that
    // is merely kept.
    EXPECT_NE(area->m_hOutline, 0u);
    EXPECT_EQ(document->m_Areas.Lookup("lost", area) != FALSE, answer == IDNO);
    // The pointer belongs to "lost" only if the lookup found it, so the outline is looked at only
    // in the round that kept the area.
    if (answer == IDNO) {
      EXPECT_EQ(area->m_hOutline, 0u);  // kept, not drawn
    }
    // The panes hold the project and list what is left.
    CLadrimoFrame* frame = CFrameFixture::FrameOf(document);
    EXPECT_EQ(frame->GetOutResultView().GetDocument(), document);
    EXPECT_EQ(frame->GetTemplateView().GetDocument(), document);
    EXPECT_NE(frame->GetOutResultView().FindNode(2, "kept"), nullptr);
    EXPECT_EQ(frame->GetOutResultView().FindNode(2, "lost") != nullptr, answer == IDNO);
  }
}

TEST(ProjectFrame, OpeningMakesTheTemplateLayersAndLogsTheSession) {
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  std::vector<CString> lines;
  // The sink refers to the local list, so the previous one is put back right after Open and before
  // the first ASSERT, which could leave the test early with the list gone and the sink still set.
  const SessionLogSink previous = SetSessionLogSink([&lines](const CString& line) { lines.push_back(line); });
  CProjectDocument* document = fixture.Open(file);
  SetSessionLogSink(previous);
  ASSERT_NE(document, nullptr);
  // The project's only area uses Default, yet Template_Dense is expected too: the layers follow
  // the program's templates and not the areas in use.
  for (const char* layer : {"Template_Default", "Template_Dense", "Holes", "RawDEM", "PatchMosaic"}) {
    const uint64_t handle = CadGetLayerByName(document->m_hDrawing, layer);
    EXPECT_NE(handle, 0u) << layer;
    EXPECT_TRUE(CadLayerGetLock(handle)) << layer;
  }
  ASSERT_FALSE(lines.empty());
  // The session line has to be the last one, after everything else that opening logs.
  EXPECT_NE(lines.back().Find("Project open - Session started"), -1);
  EXPECT_EQ(document->GetTitle(), "P.qzr");
}

TEST(ProjectFrame, AFileThatIsNoProjectFailsWithAMessageNamingIt) {
  CFrameFixture fixture;
  const fs::path file = fixture.Folder() / "broken.qzr";
  std::ofstream(file) << "not a project";
  // No answer is listed, and both failures are collected here: one box for the broken file, one
  // for the missing file.
  CMessageBoxAnswers boxes;
  EXPECT_EQ(fixture.Open(file), nullptr);
  EXPECT_EQ(fixture.Open(fixture.Folder() / "missing.qzr"), nullptr);
  ASSERT_EQ(boxes.Texts().size(), 2u);
  // A find position of 0 means that the message starts with this text. The cause after the line
  // break is left open.
  EXPECT_EQ(boxes.Texts()[0].Find(CString("Unable to open the project ") + file.c_str() + ":\n"), 0)
      << boxes.Texts()[0].GetString();
  EXPECT_EQ(boxes.Texts()[1], "Failed to open document.");
  // Neither failed attempt may leave a half-opened document in the template.
  EXPECT_EQ(fixture.Application().GetDocTemplate(0)->GetDocumentCount(), 0);
}

TEST(ProjectFrame, CommandsAreEnabledByWhatTheProjectHolds) {
  CFrameFixture fixture;
  const fs::path file =
      WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default", "b:Dense"});
  CMessageBoxAnswers boxes;
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame& frame = *CFrameFixture::FrameOf(document);
  CMainFrame& main = fixture.MainFrame();

  // The state right after opening two areas without results. The grid runs have no tiles to work
  // on, no capture is running to be stopped, and the source of the reference data is blocked while
  // a project is open.
  const struct {
    UINT id;
    bool enabled;
    int checked;
  } table[] = {
      {ID_BUILD_AREA, true, 0},
      {ID_BUILD_DSM, false, 0},
      {ID_BUILD_DTM, false, 0},
      {ID_BUILD_OVERVIEW, true, 0},
      {ID_TOGGLE_RASTER_OVERVIEW, true, 1},
      {ID_TOGGLE_HOLES, true, 1},
      {ID_TOGGLE_FOOTPRINTS, true, 0},
      {ID_START_CAPTURING, true, 0},
      {ID_STOP_CAPTURING, false, 0},
      {ID_VORL_MANAGER, true, 1},
      {ID_TEMPLATES_WND, true, 1},
      {ID_PROPERTIES_WND, true, 1},
      {ID_TOGGLE_RASTER_WINDOW, true, 0},
      {ID_CLOUD_VIEWER, false, 0},
      {ID_DRAW_PROFILE, true, 0},
      {ID_REFERENCE_DATASET_SOURCE, false, 0},
  };
  // All states are asked from the main frame, and the id is printed so that a failing row can be
  // found.
  for (const auto& row : table) {
    const CommandState state = StateOf(main, row.id);
    EXPECT_EQ(state.enabled, row.enabled) << row.id;
    EXPECT_EQ(state.checked, row.checked) << row.id;
  }

  // Tile results of one area enable the grid runs; images that failed to load disable the overview.
  TouchFile(fs::path(file).parent_path() / "b" / "0_0.skip");
  // One result file in area b is enough although a has none. It was written after the project was
  // opened, so the folders must be looked at anew when the state is asked.
  EXPECT_TRUE(StateOf(main, ID_BUILD_DSM).enabled);
  EXPECT_TRUE(StateOf(main, ID_BUILD_DTM).enabled);
  document->m_AllImagesLoaded = 0;
  EXPECT_FALSE(StateOf(main, ID_BUILD_OVERVIEW).enabled);
  // These toggles start out checked in the table above, so executing each of them once must bring
  // its check to 0.
  frame.ExecuteCommand(ID_TOGGLE_HOLES);
  EXPECT_EQ(StateOf(main, ID_TOGGLE_HOLES).checked, 0);
  frame.ExecuteCommand(ID_TOGGLE_RASTER_OVERVIEW);
  EXPECT_EQ(StateOf(main, ID_TOGGLE_RASTER_OVERVIEW).checked, 0);
  frame.ExecuteCommand(ID_VORL_MANAGER);
  EXPECT_EQ(StateOf(main, ID_VORL_MANAGER).checked, 0);

  // A project without areas cannot build; without a project the source of the reference data opens.
  document->OnCloseDocument();
  // Lets the closed project's frame go before the main frame is asked again. The frame reference
  // taken above must not be used from here on.
  CFrameFixture::Pump();
  EXPECT_TRUE(StateOf(main, ID_REFERENCE_DATASET_SOURCE).enabled);
  // An empty list makes a project that opens normally but holds no area.
  const fs::path empty = WriteAreaProject(fixture.Application(), fixture.Folder(), "E", {});
  ASSERT_NE(fixture.Open(empty), nullptr);
  EXPECT_FALSE(StateOf(main, ID_BUILD_AREA).enabled);
}

TEST(ProjectFrame, ProjectInfoCountsHolesAmongAreasButNotInTheSurface) {
  CFrameFixture fixture;
  const fs::path file =
      WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default", "b:Dense", "h:Holes"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  // A single tile result in a's folder is what makes "Area reconstructed" 1 below; no grid or
  // cloud is written, so the other three counts stay 0.
  TouchFile(fs::path(file).parent_path() / "a" / "1_2.r5");
  CMessageBoxAnswers boxes;
  CFrameFixture::FrameOf(document)->ExecuteCommand(ID_PROJECT_INFO);
  ASSERT_EQ(boxes.Questions().size(), 1u);
  // The names come from the same model functions the program can use, so a renamed projection or
  // unit does not break the test. The hole counts among the 3 areas, but the surface is that of a
  // and b alone, 0.01 + 0.01 = 0.02; a hole of equal size would have made it 0.03.
  const CString expected =
      CString("Nr. images: 0\nProjection: ") + CLadrimoAppModel::ProjectionCodeToName(-1) +
      "\nDatum: " + CLadrimoAppModel::DatumToName(document->m_Datum) +
      "\nFuse: " + CLadrimoAppModel::ZoneCodeToName(0) + "\nUnit: " + CLadrimoAppModel::UnitCodeToName(0) +
      "\nRaster overview built: no\nProject file: " + document->GetPathName() +
      "\nNr Area: 3\nTotal km^2 reconstructed: 0.02\nArea reconstructed: 1\n"
      "DSM reconstructed: 0\nDTM reconstructed: 0\nPoint Cloud reconstructed: 0\n";
  EXPECT_EQ(boxes.Questions()[0].text, expected);
  EXPECT_EQ(boxes.Questions()[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
}

TEST(ProjectFrame, ChoosingATemplateHighlightsExactlyItsAreas) {
  CFrameFixture fixture;
  const fs::path file =
      WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Dense", "b:Default", "c:Dense"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame& frame = *CFrameFixture::FrameOf(document);
  frame.HighlightTemplateAreas("Dense");
  for (const char* name : {"a", "b", "c"}) {
    CReconstructionArea* area = nullptr;
    ASSERT_TRUE(document->m_Areas.Lookup(name, area));
    // The loop checks the areas of other templates as well: b must have no border, the default
    // lineweight and a border colour derived from its own colour.
    const bool dense = area->m_TemplateName == "Dense";
    EXPECT_EQ(CadEntityGetBorder(area->m_hOutline), dense ? 1 : 0) << name;
    EXPECT_EQ(CadEntityGetLineweight(area->m_hOutline), dense ? 50 : kCadLineweightDefault) << name;
    EXPECT_EQ(CadEntityGetBorderColor(area->m_hOutline),
              dense ? 7 : CadSeekColor(static_cast<uint32_t>(area->m_Color)))
        << name;
  }
  // One area: lineweights shown, the area alone bordered and shown in the area grid.
  CReconstructionArea* b = nullptr;
  ASSERT_TRUE(document->m_Areas.Lookup("b", b));
  // The areas a and c are still highlighted from the template call above, so finding them without
  // a border below shows that this call first takes back the earlier highlighting.
  frame.HighlightArea(b);
  EXPECT_EQ(CadGetLwDisplay(document->m_hDrawing), 1);
  EXPECT_EQ(CadEntityGetBorder(b->m_hOutline), 1);
  for (const char* other : {"a", "c"}) {
    CReconstructionArea* area = nullptr;
    document->m_Areas.Lookup(other, area);
    EXPECT_EQ(CadEntityGetBorder(area->m_hOutline), 0) << other;
  }
  CPropertiesWnd& properties = frame.GetPropertiesWnd();
  // Highlighting also switches the properties pane to its area grid and fills it, with the surface
  // as text including its unit.
  EXPECT_EQ(properties.GetCurrentGrid(), properties.GetGrid(CPropertiesWnd::AreaGrid));
  EXPECT_EQ(properties.GetAreaGrid().FindProperty("Area ID")->GetValue(), "b");
  EXPECT_EQ(properties.GetAreaGrid().FindProperty("Area")->GetValue(), "0.01 (km^2)");
}

TEST(ProjectFrame, ClosingWritesTheTemplatesAndEmptiesThePanes) {
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Dense"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame* frame = CFrameFixture::FrameOf(document);
  // Changed only in memory; the file on disk can get this value only if closing writes the
  // templates.
  fixture.Application().FindTemplate("Dense")->m_TileSize = 1234;
  // The pane is fetched before closing and read before the events are pumped, while it still
  // exists.
  COutResultView& tree = frame->GetOutResultView();
  document->OnCloseDocument();
  EXPECT_EQ(tree.GetDocument(), nullptr);
  // Read into a fresh object, so the tile size checked below comes from the file and not from the
  // template in memory.
  CReconstructionTemplate written;
  ASSERT_TRUE(ReadTemplateFile((fixture.TemplateFolder() / "Dense.qzrt").c_str(), written));
  EXPECT_EQ(written.m_TileSize, 1234);
  CFrameFixture::Pump();
}

TEST(ProjectFrame, GridRunsAndDrawingSaveTheProjectWhenTheirRulesSay) {
  ProductHooksGuard guard;
  std::vector<std::pair<BOOL, int>> runs;
  // Records what the frame asks for instead of building anything. The hook refers to the list of
  // runs, which is declared before the fixture and so outlives the program.
  GetProductHooks().buildGrid = [&](QWidget*, CLadrimoDoc&, CReconstructionArea* area, BOOL closeGaps,
                                    int mode) {
    EXPECT_EQ(area, nullptr);  // all areas
    runs.emplace_back(closeGaps, mode);
  };
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame& frame = *CFrameFixture::FrameOf(document);

  // "Build DSM" asks about gaps, "Build DTM" always closes them; both save after their run.
  CMessageBoxAnswers boxes{IDNO};
  // The project file is deleted before each command, so its return is the proof of a save. An
  // existing file would not tell whether it was written again.
  fs::remove(file);
  frame.ExecuteCommand(ID_BUILD_DSM);
  EXPECT_TRUE(fs::exists(file));
  fs::remove(file);
  frame.ExecuteCommand(ID_BUILD_DTM);
  EXPECT_TRUE(fs::exists(file));
  // One question for two commands: the DTM run must not ask, or a second text would be listed.
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Close Gaps?"});
  EXPECT_EQ(boxes.Questions()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  // The answer No reaches the DSM run as FALSE with mode 0; the DTM run gets TRUE with mode 1
  // without having asked.
  EXPECT_EQ(runs, (std::vector<std::pair<BOOL, int>>{{FALSE, 0}, {TRUE, 1}}));

  // Starting an area saves the project before anything is drawn; starting a hole does not.
  fs::remove(file);
  // The hole comes first on purpose: it must leave the file missing, so the same deletion then
  // serves to show the save by the area command.
  frame.ExecuteCommand(ID_DRAW_HOLE);
  EXPECT_FALSE(fs::exists(file));
  frame.ExecuteCommand(ID_DRAW_AREA);
  EXPECT_TRUE(fs::exists(file));
  // Starting an area after a hole must not leave the hole mode on.
  EXPECT_EQ(document->m_HolesMode, 0);
}

TEST(ProjectFrame, EnterKeysStartStopAndTakeCapturesAndCommandsFollowTheSession) {
  ProductHooksGuard guard;
  std::vector<CString> calls;
  // Set before the fixture and the project exist, so that the frame gets the recording manager
  // whenever it asks for one. The list of calls is declared before the fixture for the same reason
  // as in the grid test: it has to outlive the manager.
  GetProductHooks().createScreenshotManager = [&](QWidget*) {
    return new CRecordingScreenShotManager(&calls);
  };
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame& frame = *CFrameFixture::FrameOf(document);
  fixture.MainFrame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.MainFrame()));
  // The keys should meet the canvas as in real use, in the active window and with the focus. Both
  // are asserted, so trouble with the window system is not mistaken for a fault in the key
  // handling.
  fixture.MainFrame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.MainFrame()));  // asynchronous on X
  QWidget* canvas = CFrameFixture::ViewOf(document)->GetCanvas();
  canvas->setFocus();
  CFrameFixture::Pump(50);
  ASSERT_EQ(QApplication::focusWidget(), canvas);
  const auto press = [&](Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(canvas, Qt::Key_Return, modifiers);
  };

  press(Qt::ShiftModifier);  // no capture yet: the stored session, -1, is stopped
  press(Qt::ControlModifier);
  // While a session runs the two commands swap: start is disabled and stop enabled, until the
  // Shift press below ends it.
  EXPECT_FALSE(StateOf(fixture.MainFrame(), ID_START_CAPTURING).enabled);
  EXPECT_TRUE(StateOf(fixture.MainFrame(), ID_STOP_CAPTURING).enabled);
  press(Qt::ControlModifier);                      // running: nothing
  press(Qt::ControlModifier | Qt::ShiftModifier);  // Ctrl is looked at first: nothing
  press(Qt::ShiftModifier);
  press(Qt::AltModifier);
  press(Qt::NoModifier);
  // Seven presses give four calls. The two made with Ctrl during the session add nothing, and the
  // Alt and the plain press add one capture between them. Order and session numbers are compared
  // too.
  EXPECT_EQ(calls, (std::vector<CString>{"stop -1", "start", "stop 7", "capture"}));
  EXPECT_TRUE(StateOf(fixture.MainFrame(), ID_START_CAPTURING).enabled);

  // The screenshot command reports a capture without a file.
  calls.clear();
  CMessageBoxAnswers boxes;
  // The recording manager's capture is still empty here, which stands for failure and must lead to
  // the message.
  frame.ExecuteCommand(ID_SCREENSHOT);
  EXPECT_EQ(calls, std::vector<CString>{"capture"});
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Unable to get the screenshot"});

  // A capture is saved in the screenshot folder, and the log names it: nothing more is asked.
  auto* manager = static_cast<CRecordingScreenShotManager*>(frame.GetScreenShotManager());
  // Just the text the next capture returns; no picture is written to that path.
  manager->capture = (fixture.Folder() / "P" / "ScreenShot" / "2026-03-07_09.05.03.jpg").c_str();
  bool asked = false;
  // No file dialog is expected. Should one appear, it is closed and noted, so the test fails on
  // the flag instead of hanging in the command.
  WhenModal<QFileDialog>(
      [&asked](QFileDialog* dialog) {
        asked = true;
        dialog->reject();
      },
      1000);
  frame.ExecuteCommand(ID_SCREENSHOT);
  // Gives a dialog that opens late time to show up before its absence is concluded.
  CFrameFixture::Pump(200);
  EXPECT_FALSE(asked);
  COutputList* log = fixture.MainFrame().GetOutputWnd().GetList();
  const QString last = log->item(log->count() - 1)->text();
  EXPECT_TRUE(last.contains("Screenshot captured: " + QString::fromUtf8(manager->capture.GetString())))
      << last.toStdString();
}

// The imports of areas and tiles say in the Output log what they added to the project.
TEST(ProjectFrame, ImportsLogWhatTheyAdded) {
  ProductHooksGuard guard;
  GetProductHooks().importAreas = [](CLadrimoDoc& document, const char*) {
    ladrimo::testing::AddArea(document, "i1", "Default", 500300.0, 5000000.0, 50.0);
    ladrimo::testing::AddArea(document, "i2", "Default", 500400.0, 5000000.0, 50.0);
  };
  GetProductHooks().importTiles = [](CLadrimoDoc& document, const char*) {
    auto* tile = new CTile;
    tile->m_Name = "t1";
    document.m_Tiles.SetAt(tile->m_Name, tile);
  };
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  CLadrimoFrame& frame = *CFrameFixture::FrameOf(document);
  COutputList* log = fixture.MainFrame().GetOutputWnd().GetList();
  // Reads the newest line each time it is called, so it has to be called after the command.
  // Opening the project has already logged, so the list is not empty.
  const auto lastLine = [log] { return log->item(log->count() - 1)->text().toStdString(); };
  frame.ExecuteCommand(ID_IMPORT_AREAS);
  EXPECT_NE(lastLine().find("Areas imported: 2 added, 3 in the project"), std::string::npos) << lastLine();
  frame.ExecuteCommand(ID_IMPORT_TILES);
  EXPECT_NE(lastLine().find("Tiles imported: 1 added, 1 in the project"), std::string::npos) << lastLine();
}

// A command whose feature has not set its hook asks what it asks before the run, then names the
// feature that is missing; it starts nothing and saves nothing.
TEST(ProjectFrame, CommandsOfMissingFeaturesNameThem) {
  ProductHooksGuard guard;
  // Default hooks are unset, as if no feature were installed. This is done before the fixture is
  // made, and the guard restores the real ones.
  GetProductHooks() = ProductHooks();
  CFrameFixture fixture;
  const fs::path file = WriteAreaProject(fixture.Application(), fixture.Folder(), "P", {"a:Default"});
  // The tile result and the DSM grid are written before opening, so that the commands needing
  // results get past their own conditions and reach the hook, and the tree gets a DSM node.
  TouchFile(fs::path(file).parent_path() / "a" / "0_0.r5");
  ladrimo::testing::WriteGrid(fs::path(file).parent_path() / "a" / "a_DSM.gtif", 10, 10, 500000.0, 5000100.0,
                              10.0, [](int, int) { return 5.0f; });
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  // Without a loaded DSM the rows that choose "DSM of a" would test nothing, so this is settled
  // first.
  ASSERT_NE(FindArea(document, "a")->m_hDSMImage, 0u);
  CLadrimoFrame& frame = *CFrameFixture::FrameOf(document);
  COutResultView& pane = frame.GetOutResultView();

  // A DSM node's text does not say whose it is, so it is looked up together with its area's name.
  // The pointers serve the whole table, which relies on the commands leaving the tree as it is.
  const std::map<std::string, QTreeWidgetItem*> nodes = {
      {"Areas", pane.FindNode(kTreeAreasRoot, "Areas")},
      {"Raster Overview", pane.FindNode(kTreeRasterOverview, "Raster Overview")},
      {"a", pane.FindNode(kTreeArea, "a")},
      {"DSM of a", pane.FindNode(kTreeDSM, "DSM", "a")}};
  for (const auto& [text, node] : nodes) ASSERT_NE(node, nullptr) << text;

  // Tells which object gets the command, as the same id can behave differently: ID_BUILD_AREA goes
  // straight to the message on the frame, but asks "Run full process?" first on the pane.
  enum Target { kMain, kFrame, kPane };
  const struct {
    Target target;
    const char* node;  // the text of the pane's node chosen first (a DSM: of its area), or none
    UINT id;
    // All boxes of the command in order, questions first. The last one names the feature behind
    // the hook, which need not match the command: ID_GENERATE_DTM on an area reports the ground
    // filter, whereas ID_BUILD_DTM reports building the DTM.
    std::vector<CString> texts;
  } table[] = {
      {kMain, nullptr, ID_OPEN_GAMREL_PROJECT, {"Importing a Gamrel project is not available yet."}},
      {kFrame, nullptr, ID_BUILD_AREA, {"The reconstruction is not available yet."}},
      {kFrame, nullptr, ID_BUILD_DSM, {"Close Gaps?", "Building DSM is not available yet."}},
      {kFrame, nullptr, ID_BUILD_DTM, {"Building DTM is not available yet."}},
      {kFrame, nullptr, ID_BUILD_OVERVIEW, {"The raster overview is not available yet."}},
      {kFrame, nullptr, ID_FILTER_GROUND_FROM_DSM, {"The ground filter is not available yet."}},
      {kFrame, nullptr, ID_TOGGLE_CLOUD_WINDOW, {"The 3D model window is not available yet."}},
      {kFrame, nullptr, ID_IMPORT_AREAS, {"Importing areas is not available yet."}},
      {kFrame, nullptr, ID_IMPORT_TILES, {"Importing tiles is not available yet."}},
      {kFrame, nullptr, ID_SCREENSHOT, {"Screenshots is not available yet."}},
      {kFrame, nullptr, ID_START_CAPTURING, {"Screenshots is not available yet."}},
      {kFrame, nullptr, ID_OPEN_SCREENSHOTS_FOLDER, {"Screenshots is not available yet."}},
      {kFrame, nullptr, ID_SCREENSHOTS_DIALOG, {"Screenshots is not available yet."}},
      {kPane, "Areas", ID_BUILD_AREA, {"Run full process?", "The reconstruction is not available yet."}},
      {kPane, "Areas", ID_BUILD_DSM, {"Close Gaps?", "Building DSM is not available yet."}},
      {kPane, "Areas", ID_BUILD_DTM, {"Building DTM is not available yet."}},
      {kPane, "Raster Overview", ID_BUILD_RASTER_OVERVIEW, {"The raster overview is not available yet."}},
      {kPane, "a", ID_BUILD_ONE_AREA, {"The reconstruction is not available yet."}},
      {kPane, "a", ID_GENERATE_DSM, {"Close Gaps?", "Building DSM is not available yet."}},
      {kPane, "a", ID_GENERATE_DTM, {"The ground filter is not available yet."}},
      {kPane, "DSM of a", ID_EXTRACT_GROUND, {"The ground filter is not available yet."}},
      {kPane, "DSM of a", ID_BUILD_POINT_CLOUD, {"Building the point cloud is not available yet."}},
      {kPane, "DSM of a", ID_TRUE_ORTHOPHOTO, {"The true orthophoto is not available yet."}},
  };
  for (const auto& row : table) {
    // The pane's commands act on the chosen node, so it is selected anew for each row that names
    // one.
    if (row.node) pane.SelectNode(nodes.at(row.node));
    // Says yes to every box, however many come, so that each question leads on to the missing
    // hook. It is made anew per row, which keeps the texts of one command apart from the next.
    CMessageBoxAnswers boxes([](const CString&, UINT) { return IDYES; });
    // With the file gone, a save by this row's command would show as a new file.
    fs::remove(file);
    // The three targets are of different classes, so each is cast to the common base to give the
    // conditional expression one type.
    CCmdTarget& target = row.target == kMain    ? static_cast<CCmdTarget&>(fixture.MainFrame())
                         : row.target == kFrame ? static_cast<CCmdTarget&>(frame)
                                                : static_cast<CCmdTarget&>(pane);
    target.ExecuteCommand(row.id);
    EXPECT_EQ(boxes.Texts(), row.texts) << row.id;
    EXPECT_FALSE(fs::exists(file)) << row.id;
  }
}
