#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

TEST(GRV_ShellExecute, MissingFileIsAFailure) {
  quivane::testing::TemporaryFolder folder("grv-shell");
  EXPECT_FALSE(GRV_ShellExecute((folder / "missing").c_str(), CStringArray(), "open", 1));
  EXPECT_FALSE(GRV_ShellExecute(nullptr, CStringArray(), "open", 1));
}

}  // namespace
