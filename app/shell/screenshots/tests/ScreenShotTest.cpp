// The screenshot manager: file names, session folders, the capture timer, the tree's order, the
// player's rate, and deletion.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>

#include "app/shell/screenshots/CScreenShotDlg.h"
#include "app/shell/screenshots/ScreenShotFolder.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using quivane::testing::TemporaryFolder;

// Creates the session folder along with the picture, so a test can name a folder that is not there
// yet. The ASSERT leaves only this helper: after a failed save the calling test goes on.
void WriteCapture(const fs::path& path, QColor colour = Qt::red) {
  fs::create_directories(path.parent_path());
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "JPG"));
}

// Runs the event loop one pass at a time until done() holds (false after two minutes).
bool PassByPassUntil(const std::function<bool()>& done) {
  // The time limit is looked at only between passes, so a single pass that blocks is not cut
  // short.
  const QDeadlineTimer deadline(120000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Called without a time limit, this handles what is pending and returns, so done() is asked
    // again before a timer can fire a second time.
    QCoreApplication::processEvents();
    // Gives the timers time to come due instead of spinning at full load.
    QThread::msleep(1);
  }
  return true;
}

// Drops the folders, so an expected list does not depend on where the temporary folder lies.
std::vector<std::string> Names(const std::vector<fs::path>& paths) {
  std::vector<std::string> names;
  for (const fs::path& path : paths) names.push_back(path.filename().string());
  return names;
}

TEST(ScreenShotFolder, NamesOrderAndSessions) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so month 2 is March and appears as "03" in
  // the name.
  time.tm_year = 2026 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 7;
  time.tm_hour = 9;
  time.tm_min = 5;
  time.tm_sec = 3;
  EXPECT_EQ(ScreenShotTimeName(time), "2026-03-07_09.05.03");
  // The extension is compared without regard to case, but only "jpg" counts: "jpeg" is no capture.
  EXPECT_TRUE(IsCapturePath("a/1.JPG"));
  EXPECT_FALSE(IsCapturePath("a/1.jpeg"));

  TemporaryFolder folder("shots");
  for (const char* name : {"2.jpg", "10.jpg", "1.jpg", "3.JPG", "notes.txt"})
    std::ofstream(folder / name) << "x";
  // Ordered by number, where plain text order would put "10.jpg" before "2.jpg". The text file is
  // left out.
  EXPECT_EQ(Names(SortedCaptures(folder.Path())),
            (std::vector<std::string>{"1.jpg", "2.jpg", "3.JPG", "10.jpg"}));

  // Zero stands for "no session yet".
  EXPECT_EQ(HighestUserSession(folder.Path()), 0);
  fs::create_directory(folder / "user_session_1");
  fs::create_directory(folder / "user_session_3");
  fs::create_directory(folder / "process_session_7");
  // The highest number counts, not the number of folders: two user sessions give 3. The process
  // session's 7 is not mixed in, although its name is a session folder's name too.
  EXPECT_EQ(HighestUserSession(folder.Path()), 3);
  EXPECT_TRUE(IsSessionFolderName("process_session_7"));
  EXPECT_FALSE(IsSessionFolderName("holiday"));
}

TEST(ScreenShotFolder, RemovesOnlyInsideTheFolder) {
  TemporaryFolder folder("shots");
  const fs::path root = folder / "ScreenShot";
  fs::create_directories(root / "user_session_1");
  const fs::path outside = folder / "project.qzr";
  std::ofstream(outside) << "project";
  // The link lies inside the root but leads to the root's own parent, which holds the project
  // file. Deleting through it would take the project and the root itself.
  fs::create_directory_symlink(folder.Path(), root / "escape");
  EXPECT_FALSE(RemoveInsideFolder(root, outside));
  // As text this path starts with the root; only once ".." is resolved does it turn out to lie
  // outside.
  EXPECT_FALSE(RemoveInsideFolder(root, root / ".." / "project.qzr"));
  EXPECT_FALSE(RemoveInsideFolder(root, root / "escape"));  // a link that leads out is not followed out
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(RemoveInsideFolder(root, root / "user_session_1"));
  EXPECT_FALSE(fs::exists(root / "user_session_1"));
  EXPECT_TRUE(fs::exists(outside));
}

TEST(ScreenShotFolder, PlayerSpeedRunsFromOneToThirtyFramesPerSecond) {
  struct Case {
    int position, fps, period;
  };
  // The values fit 1 + 29 * position / 100 with the fraction dropped: position 50 gives 15.5, so
  // 15, and 99 gives 29.71, so 29. The period drops its fraction too: 1000 / 15 is 66.7, so 66 ms.
  for (const Case& c : {Case{0, 1, 1000}, Case{50, 15, 66}, Case{99, 29, 34}, Case{100, 30, 33}}) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(PlayerFramesPerSecond(c.position, 0, 100), c.fps);
    EXPECT_EQ(PlayerPeriodMs(c.fps), c.period);
  }
}

// The dialog with scripted answers to its interval question and without a file manager.
class CTestScreenShotDlg : public CScreenShotDlg {
 public:
  using CScreenShotDlg::CScreenShotDlg;
  // Notes the offered text before overwriting it, so a test can check the default. The scripted
  // answer is stored even on a cancel; only the return value tells the two apart.
  BOOL AskCaptureInterval(CString& value) override {
    initialInterval = value;
    value = interval;
    return !cancel;
  }
  void OpenFolderInFileManager(const fs::path& folder) override { opened.push_back(folder); }

  // 0.05 seconds is a frame every 50 ms, which keeps the timed test short.
  CString interval = "0.05", initialInterval;
  bool cancel = false;
  std::vector<fs::path> opened;
};

class ScreenShotDlgTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running. The window has to be exposed before
  // it can be captured, and its 400 x 300 size is what the capture test expects of the picture.
  void SetUp() override {
    m_Window.setText("Ladrimo main window");
    m_Window.setAlignment(Qt::AlignCenter);
    m_Window.setStyleSheet("background: #3060a0; color: white; font-size: 24px;");
    m_Window.resize(400, 300);
    m_Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Window));
    m_Dialog.SetFolder(m_Root.string().c_str());
  }

  // Does nothing unless the environment variable names a folder. The result of the save is not
  // checked, so a picture that cannot be written fails no test.
  void SaveScreenshot(const char* name) {
    if (const char* folder = std::getenv("QUIVANE_SCREENSHOT_DIR")) {
      m_Dialog.grab().save(QString("%1/%2.png").arg(folder, name));
    }
  }

  // Looks at direct children only and returns null when none has the text, which callers must
  // check before using the item.
  QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text) {
    for (int i = 0; i < parent->childCount(); ++i) {
      if (parent->child(i)->text(0) == text) return parent->child(i);
    }
    return nullptr;
  }

  // The order of these members matters: m_Root is built from m_Folder, and the dialog gets the
  // window's address. Destruction runs backwards, so the dialog goes before the window and the
  // folder is removed last.
  TemporaryFolder m_Folder{"screenshots"};
  fs::path m_Root = m_Folder / "Project" / "ScreenShot";
  QLabel m_Window;
  CTestScreenShotDlg m_Dialog{&m_Window, ""};
};

TEST_F(ScreenShotDlgTest, ACaptureIsNamedAfterTheTimeAndAFailedSaveLeavesNoPath) {
  ASSERT_TRUE(fs::is_directory(m_Root));
  // With an empty path the dialog chooses the name itself, inside the folder given by SetFolder.
  ASSERT_EQ(m_Dialog.Capture("", nullptr, "", 0), 1);
  const fs::path capture = m_Dialog.GetLastScreenshotPath().GetString();
  EXPECT_EQ(capture.parent_path(), m_Root);
  EXPECT_TRUE(std::regex_match(capture.filename().string(),
                               std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}\.\d{2}\.\d{2}\.jpg)")));
  const QImage picture(QString::fromStdString(capture.string()));
  EXPECT_EQ(picture.size(), QSize(400, 300));

  // A timestamp and a caption are drawn on the picture.
  const fs::path marked = m_Root / "marked.jpg";
  ASSERT_EQ(m_Dialog.Capture(marked.string().c_str(), nullptr, "Flight 12", 1), 1);
  // The point lies near the lower left corner, ten rows above the bottom and clear of the window's
  // centred text, so a different colour there comes from what was drawn on the picture.
  EXPECT_NE(QImage(QString::fromStdString(marked.string())).pixelColor(12, 290), picture.pixelColor(12, 290));

  // Has to exist before the failing call, whose message box it answers and records.
  CMessageBoxAnswers boxes;
  // Capture does not create a missing parent folder; it reports the failure and returns 0.
  EXPECT_EQ(m_Dialog.Capture((m_Root / "missing" / "x.jpg").string().c_str(), nullptr, "", 0), 0);
  // The last path still names the last capture that succeeded, not the one that failed.
  EXPECT_EQ(m_Dialog.GetLastScreenshotPath(), CString(marked.string()));
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_TRUE(boxes.Texts()[0].Find("Screenshot Error") == 0);

  // Without a folder an empty path leaves nowhere to write, so the capture fails.
  CTestScreenShotDlg withoutFolder(&m_Window, "");
  EXPECT_EQ(withoutFolder.Capture("", nullptr, "", 0), 0);
}

TEST_F(ScreenShotDlgTest, TimedFramesGoIntoTheFolderTheSessionCreated) {
  WriteCapture(m_Root / "user_session_1" / "1.jpg");
  WriteCapture(m_Root / "user_session_3" / "1.jpg");  // a gap in the numbering
  m_Dialog.cancel = true;
  // The first run is cancelled at the interval question, and 0 instead of a timer id tells the
  // caller that nothing was started.
  EXPECT_EQ(m_Dialog.StartScreenCapture(), 0u);
  EXPECT_EQ(m_Dialog.initialInterval, "1.000000");
  EXPECT_FALSE(fs::exists(m_Root / "user_session_4"));  // removed again

  m_Dialog.cancel = false;
  ASSERT_EQ(m_Dialog.StartScreenCapture(), UINT_PTR(CScreenShotDlg::kCaptureTimerId));
  // One above the highest number, 3. Counting the two folders would have given 3 again and mixed
  // the new frames into an old session.
  EXPECT_EQ(m_Dialog.SessionFolder(), m_Root / "user_session_4");
  // Waits for the frames however slowly the machine runs; the timer's period is not checked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_Dialog.CapturedFrames() >= 3; }, 120000));
  m_Dialog.StopScreenCapture(CScreenShotDlg::kCaptureTimerId);
  EXPECT_FALSE(m_Dialog.IsCapturing());
  // Read after the stop, as the count can still grow while the timer runs.
  const int frames = m_Dialog.CapturedFrames();
  ASSERT_GE(frames, 3);
  // One file per counted frame: none was overwritten and none went elsewhere.
  EXPECT_EQ(SortedCaptures(m_Root / "user_session_4").size(), static_cast<size_t>(frames));
  EXPECT_TRUE(fs::exists(m_Root / "user_session_4" / "1.jpg"));
  EXPECT_EQ(SortedCaptures(m_Root / "user_session_3").size(), 1u);
  // Exactly one entry, so the cancelled run opened no folder.
  EXPECT_EQ(m_Dialog.opened, std::vector<fs::path>{m_Root / "user_session_4"});
  // About three periods of 50 ms, enough for a timer still running to add a frame.
  QTest::qWait(150);
  EXPECT_EQ(m_Dialog.CapturedFrames(), frames);  // stopped
}

// An interval that is not a number of seconds a timer can run is refused with a message: no
// session starts and no folder stays.
TEST_F(ScreenShotDlgTest, IntervalsNoTimerCanRunAreRefused) {
  // "0.001" lies below the lower bound and "1e12" above the upper one. "nan" needs care: every
  // ordering comparison with it is false, so a test for "too small or too large" alone would let
  // it through.
  for (const char* interval : {"0", "0.001", "-1", "abc", "", "1e12", "nan", "inf"}) {
    SCOPED_TRACE(interval);
    CMessageBoxAnswers boxes;
    m_Dialog.interval = interval;
    EXPECT_EQ(m_Dialog.StartScreenCapture(), 0u);
    EXPECT_FALSE(m_Dialog.IsCapturing());
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Please insert a time between 0.01 and 2147483 seconds"});
    EXPECT_FALSE(fs::exists(m_Root / "user_session_1"));
  }
  // The upper bound itself is accepted: 2147483 s are 2147483000 ms, which still fit a signed
  // 32-bit integer (at most 2147483647), while one second more would not.
  m_Dialog.interval = "2147483";
  EXPECT_EQ(m_Dialog.StartScreenCapture(), UINT_PTR(CScreenShotDlg::kCaptureTimerId));
  EXPECT_TRUE(m_Dialog.IsCapturing());
  m_Dialog.StopScreenCapture(CScreenShotDlg::kCaptureTimerId);
}

TEST_F(ScreenShotDlgTest, TheTreeListsCapturesByNumberAndThePlayerFollowsTheSpeedSlider) {
  const fs::path session = m_Root / "user_session_1";
  // Written in the order 2, 10, 1, so neither the order of creation nor that of the text gives the
  // expected list.
  WriteCapture(session / "2.jpg", Qt::green);
  WriteCapture(session / "10.jpg", Qt::blue);
  WriteCapture(session / "1.jpg", Qt::red);
  WriteCapture(m_Root / "2026-01-01_10.00.00.jpg");
  // Filled after the files are written, as they were put there without the dialog.
  m_Dialog.FillSessionTree();
  QTreeWidgetItem* root = m_Dialog.Tree()->topLevelItem(0);
  ASSERT_EQ(root->text(0), "Screenshots");
  QTreeWidgetItem* folder = Child(root, "user_session_1");
  ASSERT_NE(folder, nullptr);
  ASSERT_EQ(folder->childCount(), 3);
  EXPECT_EQ(folder->child(0)->text(0), "1.jpg");
  EXPECT_EQ(folder->child(1)->text(0), "2.jpg");
  EXPECT_EQ(folder->child(2)->text(0), "10.jpg");

  m_Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Dialog));
  m_Dialog.Tree()->setCurrentItem(folder->child(1));
  EXPECT_EQ(m_Dialog.CurrentFrameIndex(), 1);
  EXPECT_TRUE(m_Dialog.SpeedSlider()->isEnabled());
  // The second of three frames stands halfway: 1 * 100 / 2 = 50.
  EXPECT_EQ(m_Dialog.PositionSlider()->value(), 50);
  SaveScreenshot("screenshot_manager");

  m_Dialog.SpeedSlider()->setValue(0);
  EXPECT_EQ(m_Dialog.PlayerPeriodMs(), 1000);
  m_Dialog.SpeedSlider()->setValue(100);
  EXPECT_EQ(m_Dialog.PlayerPeriodMs(), 33);
  m_Dialog.Play();
  ASSERT_TRUE(m_Dialog.IsPlaying());
  // The selection cannot be changed by hand while frames are playing.
  EXPECT_FALSE(m_Dialog.Tree()->isEnabled());
  // Frames follow each other: 1 (at once), 2, 0, 1, ... The frame is noted after every single pass
  // of the event loop, which fires the player's timer at most once, however late its ticks come.
  std::vector<int> shown;
  ASSERT_TRUE(PassByPassUntil([&] {
    // Several passes can see the same frame, so only a change is noted.
    if (shown.empty() || shown.back() != m_Dialog.CurrentFrameIndex())
      shown.push_back(m_Dialog.CurrentFrameIndex());
    return shown.size() >= 4;
  }));
  // After the last frame the player starts over: 2 is followed by (2 + 1) % 3 = 0. A skipped frame
  // would break the chain.
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], (shown[i - 1] + 1) % 3);
  SaveScreenshot("screenshot_player");

  {
    CMessageBoxAnswers boxes;
    m_Dialog.close();
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Please stop the player before closing"});
    EXPECT_TRUE(m_Dialog.isVisible());
  }
  // The player is stopped out of a pause, which must end playing just as well and return to the
  // first frame.
  m_Dialog.SetPaused(true);
  m_Dialog.StopPlayer();
  EXPECT_FALSE(m_Dialog.IsPlaying());
  EXPECT_EQ(m_Dialog.CurrentFrameIndex(), 0);
  // JPEG is lossy, so the red is compared with a threshold and not with 255.
  EXPECT_GT(m_Dialog.ShownImage().pixelColor(5, 5).red(), 200);  // 1.jpg, red
  EXPECT_TRUE(m_Dialog.Tree()->isEnabled());
  m_Dialog.close();
  EXPECT_FALSE(m_Dialog.isVisible());
}

TEST_F(ScreenShotDlgTest, DeleteAsksFirst) {
  WriteCapture(m_Root / "user_session_1" / "1.jpg");
  WriteCapture(m_Root / "user_session_1" / "2.jpg");
  m_Dialog.FillSessionTree();
  QTreeWidgetItem* root = m_Dialog.Tree()->topLevelItem(0);
  QTreeWidgetItem* folder = Child(root, "user_session_1");
  ASSERT_NE(folder, nullptr);
  folder->child(0)->setSelected(true);
  {
    // Each block has its own recorder, so its answer and its questions belong to one deletion.
    CMessageBoxAnswers boxes{IDNO};
    m_Dialog.DeleteSelected();
    ASSERT_EQ(boxes.Questions().size(), 1u);
    EXPECT_TRUE(boxes.Questions()[0].type & MB_YESNO);
    EXPECT_TRUE(fs::exists(m_Root / "user_session_1" / "1.jpg"));
  }
  {
    CMessageBoxAnswers boxes{IDYES};
    // Nothing is selected anew: the selection has to survive the "No" for this call to find 1.jpg.
    m_Dialog.DeleteSelected();
    EXPECT_FALSE(fs::exists(m_Root / "user_session_1" / "1.jpg"));
    EXPECT_TRUE(fs::exists(m_Root / "user_session_1" / "2.jpg"));
  }
  // The root: every capture goes, the folder stays for later captures.
  m_Dialog.Tree()->topLevelItem(0)->setSelected(true);
  CMessageBoxAnswers boxes{IDYES};
  m_Dialog.DeleteSelected();
  // With the root selected a single question covers everything, session folders included.
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Delete every screenshot of the project?"});
  EXPECT_FALSE(fs::exists(m_Root / "user_session_1"));
  EXPECT_TRUE(fs::is_directory(m_Root));
  EXPECT_TRUE(fs::exists(m_Folder / "Project"));
  // A capture needs its folder to exist, so this would fail had the root been deleted too.
  EXPECT_EQ(m_Dialog.Capture("", nullptr, "", 0), 1);
}

}  // namespace
