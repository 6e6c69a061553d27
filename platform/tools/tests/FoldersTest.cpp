/*
 * Checks the folder helpers: where the special folders lie, how paths are normalised, what a
 * random file path promises and what a recursive delete leaves alone. The normalising cases are
 * plain text; the other tests each work in a temporary folder of their own. Environment variables
 * belong to the whole process, so the first test changes them through scoped guards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/tools/GRV_Folders.h"
#include "platform/tools/tests/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(GRV_Folders, SpecialFoldersAreXdgDataFoldersWithOverrides) {
  quivane::testing::TemporaryFolder folder("grv-special");
  const ScopedEnvironment data("XDG_DATA_HOME", folder.Path().c_str());
  // Neither override has a value at first, so the paths expected next derive from XDG_DATA_HOME
  // alone.
  const ScopedEnvironment common("QUIVANE_COMMON_APPDATA_DIR", nullptr);
  const ScopedEnvironment programs("QUIVANE_PROGRAM_FILES_DIR", nullptr);
  char buffer[4096];

  ASSERT_TRUE(GRV_GetSpecialFolder(buffer, sizeof(buffer), CSIDL_COMMON_APPDATA, 1, 1));
  EXPECT_EQ(fs::path(buffer), folder / "quivane");
  EXPECT_TRUE(fs::is_directory(buffer));  // created on request

  ASSERT_TRUE(GRV_GetSpecialFolder(buffer, sizeof(buffer), CSIDL_PROGRAM_FILES, 0, 0));
  EXPECT_EQ(fs::path(buffer), folder / "quivane" / "programs");
  EXPECT_FALSE(fs::exists(buffer));  // not created without the flag

  const fs::path redirected = folder / "elsewhere";
  // A second guard on the same variable; locals are destroyed in reverse order, so this one ends
  // before the guard it covers.
  const ScopedEnvironment overridden("QUIVANE_COMMON_APPDATA_DIR", redirected.c_str());
  ASSERT_TRUE(GRV_GetSpecialFolder(buffer, sizeof(buffer), CSIDL_COMMON_APPDATA, 1, 1));
  EXPECT_EQ(fs::path(buffer), redirected);

  // On failure the buffer is emptied, so the path left by the call before cannot be taken for an
  // answer.
  EXPECT_FALSE(GRV_GetSpecialFolder(buffer, sizeof(buffer), 5, 0, 0));  // a folder the suite never asks for
  EXPECT_STREQ(buffer, "");
  // Eight bytes cannot hold the redirected path, and the "x" shows that the buffer is cleared on
  // this failure too.
  char tiny[8] = "x";
  EXPECT_FALSE(GRV_GetSpecialFolder(tiny, sizeof(tiny), CSIDL_COMMON_APPDATA, 0, 0));  // never a cut path
  EXPECT_STREQ(tiny, "");
}

TEST(GRV_Folders, OptimizePathNormalisesSeparatorsAndDots) {
  // In the third case the double slash shrinks to one, "." vanishes, ".." takes "area" with it and
  // the last slash goes, which leaves /data/project/tiles. The root keeps its slash whatever the
  // flag says, and an empty path stays empty rather than becoming "/".
  const struct {
    const char* path;
    int trailing;
    const char* expected;
  } cases[] = {
      {"C:\\Program Files\\", 0, "C:/Program Files"},
      {"C:\\Program Files", 1, "C:/Program Files/"},
      {"/data//project/./area/../tiles/", 0, "/data/project/tiles"},
      {"/data/project", 1, "/data/project/"},
      {"/", 0, "/"},
      {"/", 1, "/"},
      {"", 1, ""},
  };
  for (const auto& item : cases)
    EXPECT_EQ(GRV_OptimizePath(item.path, item.trailing), item.expected) << item.path;
}

TEST(GRV_Folders, RandomFilePathsAreFreshAndCarryTheExtension) {
  quivane::testing::TemporaryFolder folder("grv-random");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    // Odd rounds pass the extension with its dot and even rounds without; both must end in a
    // single ".tif".
    const CString path = GRV_GetRandomFilePath(folder.Path().c_str(), i % 2 ? ".tif" : "tif");
    EXPECT_EQ(fs::path(path.GetString()).parent_path(), folder.Path());
    EXPECT_EQ(fs::path(path.GetString()).extension(), ".tif");
    // The call only names a file and does not create it, so a repeated name would not show on
    // disk; the set catches it.
    EXPECT_FALSE(fs::exists(path.GetString()));
    EXPECT_TRUE(seen.insert(path.ToStdString()).second);
  }
  EXPECT_TRUE(GRV_GetRandomFilePath("", "tif").IsEmpty());
}

TEST(GRV_Folders, DeleteDirectoryRemovesTheTreeButNotWhatLinksPointTo) {
  quivane::testing::TemporaryFolder folder("grv-delete");
  const fs::path area = folder / "area";
  const fs::path outside = folder / "outside";
  fs::create_directories(area / "Grid");
  fs::create_directories(outside);
  std::ofstream(area / "Grid" / "0_0.cld") << "x";
  std::ofstream(outside / "keep.txt") << "x";
  // The link lies inside the tree to be deleted and its target outside, so a delete that followed
  // links would take keep.txt.
  fs::create_directory_symlink(outside, area / "link");

  // The refusals come first, while the tree still stands.
  EXPECT_FALSE(GRV_DeleteDirectory((area / "Grid" / "0_0.cld").c_str()));  // a file, not a folder
  EXPECT_FALSE(GRV_DeleteDirectory((folder / "missing").c_str()));
  EXPECT_FALSE(GRV_DeleteDirectory("/"));
  EXPECT_FALSE(GRV_DeleteDirectory(""));
  EXPECT_TRUE(GRV_DeleteDirectory(area.c_str()));
  EXPECT_FALSE(fs::exists(area));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

}  // namespace
