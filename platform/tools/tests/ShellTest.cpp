#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/tools/GRV_Shell.h"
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

TEST(GRV_ShellExecute, MissingFileIsAFailure) {
  quivane::testing::TemporaryFolder folder("grv-shell");
  EXPECT_FALSE(GRV_ShellExecute((folder / "missing").c_str(), CStringArray(), "open", 1));
  EXPECT_FALSE(GRV_ShellExecute(nullptr, CStringArray(), "open", 1));
}

}  // namespace
