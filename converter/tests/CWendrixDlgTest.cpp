// The converter's window and program: the progress texts, a whole conversion under the window,
// and the program's exit status and files.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/CWendrixDlg.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "testing/TemporaryFolder.h"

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

// Runs the converter program with the arguments; its exit status, -1 when it did not run.
int RunWendrix(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(WENDRIX_PROGRAM)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Offscreen unless a display is there, so that the program runs anywhere.
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t child = 0;
  if (posix_spawn(&child, WENDRIX_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(Wendrix, ExitStatusAndOutputFollowTheConversion) {
  quivane::testing::TemporaryFolder folder("wendrix-program");
  const std::string input = (folder / "in|put.dxf").string();  // a bar in the path: three arguments only
  WriteDrawing(input, 30);

  EXPECT_EQ(RunWendrix({input, (folder / "a.vec").string(), "Convert.."}), 0);
  EXPECT_TRUE(fs::exists(folder / "a.vec"));
  EXPECT_EQ(
      RunWendrix({"\"" + (folder / "a.vec").string() + "\"|\"" + (folder / "b.dxf").string() + "\"|\"T\""}),
      0);
  EXPECT_TRUE(fs::exists(folder / "b.dxf"));

  EXPECT_EQ(RunWendrix({(folder / "a.vec").string(), (folder / "c.dwg").string(), "Convert.."}), 1);
  EXPECT_FALSE(fs::exists(folder / "c.dwg"));
  EXPECT_EQ(RunWendrix({(folder / "a.vec").string() + "|"}), 1);  // no output: silent end
  EXPECT_EQ(RunWendrix({}), 1);
  EXPECT_EQ(RunWendrix({(folder / "missing.dxf").string(), (folder / "d.vec").string(), "t"}), 1);
  EXPECT_FALSE(fs::exists(folder / "d.vec"));
}

}  // namespace
