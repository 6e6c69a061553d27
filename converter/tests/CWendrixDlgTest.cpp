// The converter's window and program: the progress texts, a whole conversion under the window,
// and the program's exit status and files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "converter/CWendrixDlg.h"
#include "converter/WendrixCommandLine.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/tests/DwgFixtures.h"
#include "platform/drawing/tests/DxfFixtures.h"
#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "testing/ChildProcess.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestData.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A DXF drawing of `count` closed polylines on ten layers.
void WriteDrawing(const std::string& path, int count) {
  const uint64_t drawing = CadCreate();
  std::vector<int> layers;
  for (int l = 0; l < 10; ++l)
    layers.push_back(
        CadLayerGetID(CadAddLayer(drawing, ("Area_" + std::to_string(l)).c_str(), l + 1, 0xEE6BA7FD, -3)));
  for (int i = 0; i < count; ++i) {
    const double x = (i % 100) * 20.0, y = (i / 100) * 20.0;
    CadClearVertices();
    for (auto p : {std::make_pair(0.0, 0.0), {15.0, 0.0}, {15.0, 12.0}, {3.0, 16.0}})
      CadAddVertex(x + p.first, y + p.second, 0);
    CadEntityPutLayerID(CadAddPolyline(drawing, 0, 1), drawing, layers[static_cast<size_t>(i % 10)]);
  }
  ASSERT_EQ(CadFileSaveAs(drawing, 0, path.c_str()), 1);
  CadDelete(drawing);
}

TEST(CWendrixDlg, TheBarNamesTheStageAndTheIdleTextIsTheConvertersOwn) {
  CWendrixDlg dialog("Convert..", "a.dxf", "b.vec");
  CTimeToCompleteBar& bar = dialog.ProgressBar();
  bar.SetRange32(0, 100);
  CWendrixDlg::OnCadLoadSave(1, kCadLoading, kCadStageProgress, 70);  // no current dialog: nothing
  EXPECT_EQ(bar.GetPos(), 0);
  {
    const CWendrixDlg::CCurrentScope current(&dialog);
    CWendrixDlg::OnCadLoadSave(1, kCadLoading, kCadStageStart, 0);
    EXPECT_EQ(bar.GetCurrentOperation(), "Converting file..");
    CWendrixDlg::OnCadLoadSave(1, kCadLoading, kCadStageProgress, 40);
    EXPECT_EQ(bar.GetPos(), 40);
    EXPECT_EQ(bar.BuildBarText(bar.m_startTime).Left(18), "Converting file.. ");
    CWendrixDlg::OnCadLoadSave(1, kCadLoading, kCadStageEnd, 100);
    EXPECT_EQ(bar.GetCurrentOperation(), "");
    EXPECT_EQ(bar.GetPos(), 0);
    CWendrixDlg::OnCadLoadSave(1, kCadSaving, kCadStageStart, 0);
    EXPECT_EQ(bar.GetCurrentOperation(), "Saving file..");
    CWendrixDlg::OnCadLoadSave(1, 7, kCadStageStart, 0);  // another mode keeps the text
    EXPECT_EQ(bar.GetCurrentOperation(), "Saving file..");
  }
  EXPECT_EQ(bar.FormatTimeRemaining(0.4), "Completing process");
}

TEST(CWendrixDlg, ConvertsUnderItsCaptionWithAMovingBar) {
  quivane::testing::TemporaryFolder folder("wendrix-dialog");
  const std::string input = (folder / "areas.dxf").string(), output = (folder / "areas.vec").string();
  WriteDrawing(input, 4000);
  CQtMessagePump::Install();
  CWendrixDlg dialog("Convert..", input.c_str(), output.c_str());

  // Looks at the window while the conversion runs (timers fire in the kit's progress pumps).
  std::vector<int> positions;
  QString shownMidway;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    const int position = dialog.ProgressBar().GetPos();
    positions.push_back(position);
    if (shownMidway.isEmpty() && position >= 30 && position <= 90) {
      const QImage image = dialog.grab().toImage();
      if (const char* shots = std::getenv("QUIVANE_SCREENSHOTS"))
        image.save(QDir(shots).filePath("wendrix-dialog.png"));
      shownMidway = dialog.ProgressBar().GetShownText();
    }
  });
  watcher.start(1);
  const INT_PTR result = dialog.DoModal();
  watcher.stop();
  CQtMessagePump::Uninstall();

  EXPECT_EQ(result, IDOK) << dialog.Result().failure;
  EXPECT_TRUE(fs::exists(output));
  EXPECT_EQ(dialog.windowTitle(), "Convert..");
  EXPECT_TRUE(shownMidway.startsWith("Converting file..") || shownMidway.startsWith("Saving file.."))
      << shownMidway.toStdString();
  EXPECT_GT(*std::max_element(positions.begin(), positions.end()), 0);
}

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not run or ended by a signal
  std::string out, err;
};

// Runs the converter program with the arguments and the environment changed as given (a null
// value removes the variable): its exit status and what it wrote.
ProgramRun RunWendrix(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, const char*>>& changes = {}) {
  std::vector<char*> argv{const_cast<char*>(WENDRIX_PROGRAM)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  // Offscreen unless a display is there, so that the program runs anywhere.
  if (!std::getenv("DISPLAY")) variables.emplace_back("QT_QPA_PLATFORM=offscreen");
  for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  for (const auto& change : changes) {
    const std::string key = change.first + "=";
    variables.erase(std::remove_if(variables.begin(), variables.end(),
                                   [&](const std::string& v) { return v.rfind(key, 0) == 0; }),
                    variables.end());
    if (change.second) variables.push_back(key + change.second);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const quivane::testing::TemporaryFolder streams("wendrix-streams");
  const std::string out = (streams / "out").string(), err = (streams / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ProgramRun run;
  pid_t child = 0;
  const bool started = posix_spawn(&child, WENDRIX_PROGRAM, &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (started && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = quivane::testing::FileContent(out);
  run.err = quivane::testing::FileContent(err);
  return run;
}

TEST(Wendrix, ExitStatusAndOutputFollowTheConversion) {
  quivane::testing::TemporaryFolder folder("wendrix-program");
  const std::string input = (folder / "in|put.dxf").string();  // a bar in the path: three arguments only
  WriteDrawing(input, 30);

  EXPECT_EQ(RunWendrix({input, (folder / "a.vec").string(), "Convert.."}).status, 0);
  EXPECT_TRUE(fs::exists(folder / "a.vec"));
  EXPECT_EQ(
      RunWendrix({"\"" + (folder / "a.vec").string() + "\"|\"" + (folder / "b.dxf").string() + "\"|\"T\""})
          .status,
      0);
  EXPECT_TRUE(fs::exists(folder / "b.dxf"));

  EXPECT_EQ(RunWendrix({(folder / "a.vec").string(), (folder / "c.dwg").string(), "Convert.."}).status, 1);
  EXPECT_FALSE(fs::exists(folder / "c.dwg"));
  EXPECT_EQ(RunWendrix({(folder / "a.vec").string() + "|"}).status, 1);  // no output
  EXPECT_EQ(RunWendrix({(folder / "missing.dxf").string(), (folder / "d.vec").string(), "t"}).status, 1);
  EXPECT_FALSE(fs::exists(folder / "d.vec"));
}

// Under a file-size limit (ulimit -f) that the converted drawing exceeds, the write fails as on a
// full disk: the program reports a failed conversion instead of being ended by the limit's signal,
// the former output stays, and nothing is left beside it.
TEST(Wendrix, AWriteBeyondTheFileSizeLimitIsAFailedConversion) {
  quivane::testing::TemporaryFolder folder("wendrix-size-limit");
  const std::string input = (folder / "large.dxf").string();
  WriteDrawing(input, 3000);
  const fs::path output = folder / "large.vec";
  std::ofstream(output) << "the former drawing";
  const quivane::testing::ChildEnd end = quivane::testing::RunUnderFileSizeLimit(
      64 * 1024,
      [&] {
        const int status = RunWendrix({input, output.string(), "Convert.."}).status;
        return status < 0 ? 255 : status;
      },
      std::chrono::minutes(2));
  ASSERT_TRUE(end.returned) << end.Describe();
  EXPECT_EQ(end.result, 1) << "255: the program was ended by a signal";
  EXPECT_EQ(quivane::testing::FileContent(output), "the former drawing");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"large.dxf", "large.vec"}));
}

// An X display whose server has frozen, while the object lives: its socket takes connections and
// never answers.
class CFrozenDisplay {
 public:
  CFrozenDisplay() {
    for (int number = 976; number < 1000 && m_name.empty(); ++number) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      if (fs::exists(path)) continue;
      // In the abstract namespace, where X clients look first; nothing accepts.
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, path.data(), path.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (bind(listening, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
          listen(listening, 8) == 0) {
        m_socket = listening;
        m_name = ":" + std::to_string(number);
      } else {
        close(listening);
      }
    }
  }
  ~CFrozenDisplay() {
    if (m_socket >= 0) close(m_socket);
  }
  CFrozenDisplay(const CFrozenDisplay&) = delete;
  CFrozenDisplay& operator=(const CFrozenDisplay&) = delete;

  const char* Name() const { return m_name.c_str(); }

 private:
  int m_socket = -1;
  std::string m_name;
};

// Whether every line of the text is the converter's own: one of its report lines, or a line of its
// usage text.
bool OnlyTheConvertersWords(const std::string& text) {
  const std::string usage = WendrixUsage();
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Wendrix: ", 0) != 0 && usage.find(line + "\n") == std::string::npos) return false;
  }
  return true;
}

// The command line as a user meets it: a usage text, refusals before any window (a display that
// does not exist would end the program if it opened one) that give the usage too, no display
// needed (a display that no longer answers counts as none), and the reasons and what was left out
// on standard error in the program's own words only.
TEST(Wendrix, TheCommandLineAnswersInItsOwnWords) {
  quivane::testing::TemporaryFolder folder("wendrix-command-line");
  const std::string good = (folder / "good.dxf").string();
  WriteDrawing(good, 3);
  const std::string goodVec = (folder / "good.vec").string();
  WriteDrawing(goodVec, 3);
  const std::string faces = (folder / "faces.dxf").string();
  std::string drawing = FacesDrawing();
  drawing.insert(drawing.find("0\n3DFACE"), "0\nLINE\n8\nRoads\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n");
  std::ofstream(faces) << drawing;
  const std::string damaged = (folder / "damaged.dxf").string();
  std::ofstream(damaged) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\nten\n";
  const std::string vec = (folder / "out.vec").string();
  const std::vector<std::pair<std::string, const char*>> noDisplay = {
      {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}};
  const std::vector<std::pair<std::string, const char*>> deadDisplay = {
      {"DISPLAY", ":975"}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}};
  // A display that nobody serves any more, with an X authority file that is gone too.
  const std::vector<std::pair<std::string, const char*>> staleDisplay = {
      {"DISPLAY", ":975"},
      {"XAUTHORITY", "/nonexistent/.Xauthority"},
      {"WAYLAND_DISPLAY", nullptr},
      {"QT_QPA_PLATFORM", nullptr}};
  const CFrozenDisplay frozen;
  ASSERT_NE(*frozen.Name(), '\0') << "no display number was free for a frozen display";
  const std::vector<std::pair<std::string, const char*>> frozenDisplay = {
      {"DISPLAY", frozen.Name()}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}};
  const std::string usage = "\nUsage: wendrix INPUT OUTPUT TITLE\n";

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, const char*>> environment;
    int status;
    std::string outHolds, errHolds;
  };
  std::vector<Case> cases = {
      {"no arguments",
       {},
       deadDisplay,
       1,
       "",
       "Wendrix: an input, an output and a title are needed (0 given)\nUsage: "},
      {"two arguments", {good, vec}, deadDisplay, 1, "", "(2 given)\nUsage: wendrix INPUT OUTPUT TITLE"},
      {"--help", {"--help"}, deadDisplay, 0, "Usage: wendrix INPUT OUTPUT TITLE", ""},
      {"a pair that does not convert",
       {good, (folder / "out.dxf").string(), "t"},
       deadDisplay,
       1,
       "",
       "Wendrix: not converted: only a .vec drawing to .dxf, or a .dwg or .dxf drawing to .vec, can be "
       "converted: " +
           good + " -> " + (folder / "out.dxf").string() + usage},
      {"a DWG output",
       {goodVec, (folder / "out.dwg").string(), "t"},
       deadDisplay,
       1,
       "",
       "Wendrix: not converted: DWG files cannot be written, only read: save as .dxf" + usage},
      {"an input that does not exist",
       {(folder / "none.dxf").string(), vec, "t"},
       deadDisplay,
       1,
       "",
       "Wendrix: not converted: no such file: " + (folder / "none.dxf").string() + usage},
      {"no display", {good, vec, "t"}, noDisplay, 0, "", ""},
      {"a display that is gone", {good, vec, "t"}, staleDisplay, 0, "", ""},
      {"a display that never answers", {good, vec, "t"}, frozenDisplay, 0, "", ""},
      {"a damaged drawing",
       {damaged, vec, "t"},
       noDisplay,
       1,
       "",
       "Wendrix: not converted: " + damaged + ": the drawing is damaged: it cannot be read at line 9"},
      {"something left out",
       {faces, vec, "t"},
       noDisplay,
       0,
       "",
       "Wendrix: left out: 1 3-D face\nWendrix: left out: 1 mesh\n"},
  };
  // DWG drawings from another CAD program: one that converts says what the DWG reader does not
  // read; one whose header fails its checksum is refused without the reader's own complaint.
  const fs::path dwg = quivane::testing::DataPath("cad/sample_2000.dwg");
  if (dwg.empty()) {
    ADD_FAILURE() << "cad/sample_2000.dwg missing from the test data";
  } else {
    const std::string broken = (folder / "broken.dwg").string();
    std::ofstream(broken, std::ios::binary)
        << DwgWithSectionByteChanged(quivane::testing::FileContent(dwg), 0, 21);
    cases.push_back({"a DWG drawing",
                     {dwg.string(), vec, "t"},
                     noDisplay,
                     0,
                     "",
                     "Wendrix: left out: an unknown number of entities that the DWG reader does not read: "});
    cases.push_back(
        {"a DWG drawing whose header fails its checksum",
         {broken, vec, "t"},
         noDisplay,
         1,
         "",
         "Wendrix: not converted: " + broken + ": the DWG drawing is damaged: it cannot be read\n"});
  }
  for (const Case& c : cases) {
    fs::remove(vec);
    const ProgramRun run = RunWendrix(c.arguments, c.environment);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_NE(run.out.find(c.outHolds), std::string::npos) << c.name << ": " << run.out;
    EXPECT_NE(run.err.find(c.errHolds), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find(".cpp"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_TRUE(OnlyTheConvertersWords(run.err)) << c.name << ": " << run.err;
    EXPECT_EQ(fs::exists(vec), c.status == 0 && c.outHolds.empty()) << c.name;
  }
}

// What the conversion left out is listed under the bar as soon as it is known: what the output
// cannot hold, and for every DWG drawing what the DWG reader does not read.
TEST(CWendrixDlg, WhatWasLeftOutIsListedUnderTheBar) {
  quivane::testing::TemporaryFolder folder("wendrix-left-out");
  const std::string blocks = (folder / "blocks.dxf").string();
  std::ofstream(blocks) << BlocksDrawing();
  const struct {
    const char* name;
    std::string input;
    QString shown;
  } cases[] = {
      {"blocks", blocks, "Left out:\n1 reference to a block that the drawing does not define"},
      {"dwg", quivane::testing::DataPath("cad/sample_2000.dwg").string(),
       "Left out:\nan unknown number of entities that the DWG reader does not read: hatches, 2-D polylines "
       "of the old form, 3-D solids, tolerances, and every entity from the first trace, dimension, leader, "
       "region, table or other entity of a kind it does not know to the end of the drawing; the drawing "
       "saved as DXF holds them all"},
  };
  for (const auto& c : cases) {
    if (c.input.empty()) {
      ADD_FAILURE() << "cad/sample_2000.dwg missing from the test data";
      continue;
    }
    CQtMessagePump::Install();
    CWendrixDlg dialog("Convert..", c.input.c_str(), (folder / "converted.vec").c_str());
    QString shown;
    QImage picture;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (shown.isEmpty() && dialog.LeftOutLabel().isVisible()) {
        shown = dialog.LeftOutLabel().text();
        picture = dialog.grab().toImage();
      }
    });
    watcher.start(1);
    EXPECT_EQ(dialog.DoModal(), IDOK) << c.name << ": " << dialog.Result().failure;
    watcher.stop();
    CQtMessagePump::Uninstall();
    if (const char* shots = std::getenv("QUIVANE_SCREENSHOTS"))
      picture.save(QDir(shots).filePath(QString("wendrix-left-out-%1.png").arg(c.name)));
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_GT(dialog.height(), dialog.ProgressBar().height()) << c.name;
    EXPECT_GE(dialog.height(),
              dialog.ProgressBar().height() + dialog.LeftOutLabel().heightForWidth(dialog.width()))
        << c.name;
  }
}

}  // namespace
