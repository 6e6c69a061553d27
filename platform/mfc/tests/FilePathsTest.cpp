/*
 * Checks the path helpers against real files, folders and symbolic links made in a temporary
 * folder. Each table row is queried first and removed last, because the removal changes what the
 * queries would answer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/mfc/FilePaths.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// What is at a path decides each answer: readers want files, writers want nothing in the way, and
// a quiet removal takes files only.
TEST(FilePaths, AnswersByWhatIsAtThePath) {
  quivane::testing::TemporaryFolder folder("paths");
  std::ofstream(folder / "file.tif") << "x";
  fs::create_directory(folder / "folder.tif");
  std::ofstream(folder / "target.tif") << "x";
  fs::create_symlink(folder / "target.tif", folder / "link.tif");
  // The target never exists, so the existence checks, which follow links, say no, while the link
  // itself stays in the folder.
  fs::create_symlink(folder / "gone.tif", folder / "dangling.tif");
  const struct {
    const char* name;
    bool exists, file, remains;  // remains: still there after a quiet removal
  } cases[] = {
      {"file.tif", true, true, false},      {"link.tif", true, true, false},
      {"folder.tif", true, false, true},    {"dangling.tif", false, false, true},
      {"missing.tif", false, false, false},
  };
  for (const auto& c : cases) {
    const fs::path path = folder / c.name;
    EXPECT_EQ(PathExists(path), c.exists) << c.name;
    EXPECT_EQ(FileExists(path), c.file) << c.name;
    EXPECT_EQ(FileExists(CString(path.string())), c.file) << c.name;
    RemoveQuietly(path.c_str());
    // symlink_status looks at the link itself; fs::exists would follow the dangling link and
    // report it gone although it remains.
    EXPECT_EQ(fs::symlink_status(path).type() != fs::file_type::not_found, c.remains) << c.name;
  }
  EXPECT_TRUE(fs::exists(folder / "target.tif")) << "removing a link removed its target";
  // Null and empty paths must answer no, and removing them must simply return.
  for (const char* nothing : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_FALSE(PathExists(nothing));
    EXPECT_FALSE(FileExists(nothing));
    RemoveQuietly(nothing);
  }
}

TEST(FilePaths, PathInJoinsFolderAndName) {
  EXPECT_EQ(PathIn("out", "3_4.tif"), "out/3_4.tif");
  // A separator already present is not doubled.
  EXPECT_EQ(PathIn("out/", "3_4.tif"), "out/3_4.tif");
  EXPECT_EQ(PathIn("", "3_4.tif"), "3_4.tif");
}

}  // namespace
