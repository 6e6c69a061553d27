#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_Shell.h"
#include "platform/tools/tests/ScopedEnvironment.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

bool WaitFor(const fs::path& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

TEST(GRV_ShellExecute, PassesEachArgumentWhole) {
  const char* touch = fs::exists("/usr/bin/touch") ? "/usr/bin/touch" : "/bin/touch";
  if (!fs::exists(touch)) GTEST_SKIP() << "no touch program";
  quivane::testing::TemporaryFolder folder("grv-shell");
  // Blanks, quotes, a bar and a semicolon would split or run commands in a shell.
  const fs::path target = folder / "in \"quotes\" | ; $(x).txt";
  CStringArray arguments;
  arguments.Add(target.c_str());
  ASSERT_TRUE(GRV_ShellExecute(touch, arguments, "open", 1));
  EXPECT_TRUE(WaitFor(target));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// A report, a page or a folder is opened with the desktop's program for it, whatever its
// permissions: a report with the execute bit set is never run.
TEST(GRV_ShellExecute, DocumentsAreOpenedNeverRun) {
  quivane::testing::TemporaryFolder folder("grv-shell");
  // The desktop's opener: it writes what it was given, one argument a line.
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  const fs::path opened = folder / "opened.txt";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const ScopedEnvironment path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
  const fs::path ran = folder / "ran";
  const std::string script = "#!/bin/sh\ntouch '" + ran.string() + "'\n";
  std::vector<fs::path> documents = {folder / "report.txt", folder / "report.html", folder / "Area 1"};
  std::ofstream(documents[0]) << script;
  std::ofstream(documents[1]) << script;
  fs::create_directories(documents[2]);
  for (const fs::path& document : documents) {
    fs::permissions(document, fs::perms::owner_all);
    EXPECT_TRUE(GRV_ShellExecute(document.c_str(), CStringArray(), "open", 1)) << document;
  }
  ASSERT_TRUE(WaitFor(opened));
  std::string lines;
  for (int i = 0; i < 500; ++i) {
    lines = quivane::testing::FileContent(opened);
    if (std::count(lines.begin(), lines.end(), '\n') == 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> given;
  for (std::istringstream stream(lines); std::getline(stream, lines);) given.push_back(lines);
  std::sort(given.begin(), given.end());
  std::vector<std::string> expected;
  for (const fs::path& document : documents) expected.push_back(document.string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(given, expected);
  EXPECT_FALSE(fs::exists(ran));
}

// The desktop's opener stand-in: a script named xdg-open with the body, alone on PATH.
class OpenerOnPath {
 public:
  explicit OpenerOnPath(const std::string& body) {
    const fs::path bin = m_Folder / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << body << "\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    m_Path.emplace("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
  }
  const fs::path& Folder() const { return m_Folder.Path(); }

 private:
  quivane::testing::TemporaryFolder m_Folder{"grv-opener"};
  std::optional<ScopedEnvironment> m_Path;
};

// The opener is waited for: one that hands the document on and ends is a success, one that fails
// (exit 4: no program for the type; 3: no method, as for a folder without a file manager) or dies is
// a failure, told with its exit status or signal. The caller's messages are pumped meanwhile.
TEST(GRV_ShellExecute, AnOpenerThatFailsIsAFailure) {
  static int pumps = 0;
  GRV_SetPumpMessagesHook([] { ++pumps; });
  const struct {
    const char* name;
    std::string body;
    BOOL opened;
    GRV_ShellFailure::Kind kind;
    int exitStatus, signal;
  } cases[] = {
      {"handed on", "sleep 0.2; exit 0", TRUE, GRV_ShellFailure::kNone, 0, 0},
      {"no program for the type", "echo 'xdg-open: no method available' >&2; exit 4", FALSE,
       GRV_ShellFailure::kOpenerFailed, 4, 0},
      {"no method available", "sleep 0.2; exit 3", FALSE, GRV_ShellFailure::kOpenerFailed, 3, 0},
      {"killed", "kill -KILL $$", FALSE, GRV_ShellFailure::kOpenerFailed, 0, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenerOnPath opener(c.body);
    pumps = 0;
    GRV_ShellFailure failure;
    failure.kind = GRV_ShellFailure::kMissing;  // whatever it held before
    EXPECT_EQ(GRV_ShellExecute(opener.Folder().c_str(), CStringArray(), "open", 1, &failure), c.opened);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.exitStatus, c.exitStatus);
    EXPECT_EQ(failure.signal, c.signal);
    if (c.body.rfind("sleep", 0) == 0) {
      EXPECT_GT(pumps, 0);
    }
  }
  // Nothing to tell for a file that does not exist but that it does not.
  GRV_ShellFailure failure;
  EXPECT_FALSE(GRV_ShellExecute("/nonexistent/report.txt", CStringArray(), "open", 1, &failure));
  EXPECT_EQ(failure.kind, GRV_ShellFailure::kMissing);
  GRV_SetPumpMessagesHook(nullptr);
}

// Some openers run the document's program in the foreground: one that has not ended within the
// wait is taken to have opened the document and is left running, never as our zombie.
TEST(GRV_ShellExecute, AnOpenerThatStaysIsLeftRunning) {
  quivane::testing::TemporaryFolder folder("grv-opener-pid");
  const fs::path pidFile = folder / "pid";
  const OpenerOnPath opener("echo $$ > '" + pidFile.string() + "'; exec sleep 60");
  GRV_ShellFailure failure;
  EXPECT_TRUE(GRV_ShellExecute(opener.Folder().c_str(), CStringArray(), "open", 1, &failure));
  EXPECT_EQ(failure.kind, GRV_ShellFailure::kNone);
  int pid = 0;
  std::ifstream(pidFile) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), 0);  // still running
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // and not a child of ours
  EXPECT_EQ(errno, ECHILD);
  ::kill(pid, SIGKILL);
}

TEST(GRV_ShellExecute, MissingFileIsAFailure) {
  quivane::testing::TemporaryFolder folder("grv-shell");
  EXPECT_FALSE(GRV_ShellExecute((folder / "missing").c_str(), CStringArray(), "open", 1));
  EXPECT_FALSE(GRV_ShellExecute(nullptr, CStringArray(), "open", 1));
}

}  // namespace
