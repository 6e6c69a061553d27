/*
 * Checks wildcard matching, the listing and deletion of files below a root folder, and the rules
 * for area, template and project names. The file tests build a small tree in a temporary folder
 * and look at the disk afterwards as well as at return values. Listing and deleting take the same
 * kind of pattern, and deletions are expected to obey the containment rule that IsInsideFolder is
 * tested for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/project/FolderFiles.h"
#include "app/project/ProjectNames.h"
#include "app/project/tests/ProjectFixtures.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::Touch;
using quivane::testing::TemporaryFolder;

// A pattern must cover the whole name: "*.r5" refuses "0_0.r55" and "report.*" refuses
// "myreport.txt". A final ".*" also accepts a name without a dot, as DOS wildcards do, so "DTM"
// matches "*DTM*.*".
TEST(FolderFiles, PatternsMatchWithoutRegardToCase) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"0_0.r5", "*.r5", true},
      {"-1_2.R5", "*.r5", true},
      {"0_0.r55", "*.r5", false},
      {"r5", "*.r5", false},
      {"tile.cld", "*.cld", true},
      {"tile.cloud", "*.cld", false},
      {"Area_DTM.gtif", "*DTM*.*", true},
      {"area_dtm.gtif", "*DTM*.*", true},
      {"DTM.log", "*DTM*.*", true},
      {"DTM", "*DTM*.*", true},
      {"Area_DSM.gtif", "*DTM*.*", false},
      {"report.txt", "report.*", true},
      {"REPORT.TXT", "report.*", true},
      {"report", "report.*", true},
      {"myreport.txt", "report.*", false},
      {"Grid report.txt", "*report*.txt", true},
      {"a.b.c", "*.c", true},
      {"x", "?", true},
      {"xy", "?", false},
      {"Area_DSM.gtif", "Area_DSM.gtif", true},
      {"", "*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

// The files are created in the order b, a and with mixed case, so the result shows both the
// sorting and the matching without regard to case.
TEST(FolderFiles, FindListsOnlyRegularFilesSortedByName) {
  TemporaryFolder folder("files");
  Touch(folder / "b.R5");
  Touch(folder / "a.r5");
  fs::create_directories(folder / "folder.r5");
  // The folder and the link to it match the pattern by name, so their type alone keeps them out of
  // the list.
  fs::create_symlink(folder / "folder.r5", folder / "link.r5");
  const auto found = FindMatchingFiles(folder.Path(), "*.r5");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].filename(), "a.r5");
  EXPECT_EQ(found[1].filename(), "b.R5");
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(FindMatchingFiles(folder / "missing", "*").empty());
}

TEST(FolderFiles, InsideMeansStrictlyBelowTheResolvedRoot) {
  TemporaryFolder folder("files");
  const fs::path root = folder / "project";
  fs::create_directories(root / "area");
  fs::create_directories(folder / "elsewhere");
  // The link's text lies below the root while its target lies outside, so comparing path prefixes
  // without resolving links would accept it.
  fs::create_symlink(folder / "elsewhere", root / "escape");
  // A path need not exist to count as inside, as "new" and "area/Grid" show. The root itself is
  // outside in every spelling, including "area/.." which resolves back to it.
  const struct {
    fs::path path;
    bool inside;
  } cases[] = {
      {root / "area", true},
      {root / "area" / "Grid", true},
      {root / "new", true},
      {root, false},
      {root / ".", false},
      {root / "..", false},
      {root / "area" / "..", false},
      {root / "escape", false},
      {root / "escape" / "x", false},
      {folder / "elsewhere", false},
      {fs::path("/"), false},
      {fs::path(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsInsideFolder(c.path, root), c.inside) << c.path;
  // With an empty root nothing is inside.
  EXPECT_FALSE(IsInsideFolder(root / "area", fs::path()));
}

TEST(FolderFiles, DeletionsStayInsideTheRoot) {
  TemporaryFolder folder("files");
  const fs::path root = folder / "project";
  Touch(root / "area" / "0_0.r5");
  Touch(folder / "outside.r5");
  // The folder given here is the parent of the root, so the matching file in it must be neither
  // counted nor removed.
  EXPECT_EQ(DeleteMatchingFiles(folder.Path(), "*.r5", root), 0);
  EXPECT_TRUE(fs::exists(folder / "outside.r5"));
  EXPECT_EQ(DeleteMatchingFiles(root / "area", "*.R5", root), 1);
  // The root is not deletable, either directly or through a path that climbs out of it; a folder
  // below it is.
  EXPECT_FALSE(DeleteFolderInside(root, root));
  EXPECT_FALSE(DeleteFolderInside(root / "..", root));
  EXPECT_TRUE(fs::exists(root));
  EXPECT_TRUE(DeleteFolderInside(root / "area", root));
  EXPECT_FALSE(fs::exists(root / "area"));
}

// Names such as "Grid" and "REPORT" are reserved for areas in either case but free for templates.
// The whole name is compared, so "reports" remains a valid area. DOS device names and a trailing
// dot are refused for both.
TEST(ProjectNames, AreaAndTemplateNames) {
  const struct {
    const char* name;
    bool area;
    bool templ;
  } cases[] = {
      {"area 1", true, true},   {"north", true, true},       {"", false, false},
      {".", false, false},      {"..", false, false},        {"a/b", false, false},
      {"a\\b", false, false},   {"c:", false, false},        {"tab\there", false, false},
      {"Grid", false, true},    {"grid", false, true},       {"ScreenShot", false, true},
      {"AreaMap", false, true}, {"REPORT", false, true},     {"reports", true, true},
      {"con", false, false},    {"trailing.", false, false},
  };
  for (const auto& c : cases) {
    // The comparison with FALSE turns the BOOL into a bool of the same type as the table's column.
    EXPECT_EQ(IsValidAreaName(c.name) != FALSE, c.area) << c.name;
    EXPECT_EQ(IsValidTemplateName(c.name) != FALSE, c.templ) << c.name;
  }
  // The limit is inclusive: 255 characters pass and 256 fail.
  EXPECT_TRUE(IsValidAreaName(std::string(255, 'a').c_str()));
  EXPECT_FALSE(IsValidAreaName(std::string(256, 'a').c_str()));
  EXPECT_FALSE(IsValidAreaName(nullptr));
}

// Names as files and typing give them: a NUL byte inside (which archive strings keep) or any other
// control character makes every kind of name invalid.
TEST(ProjectNames, NulAndControlCharactersAreRefused) {
  // The explicit lengths keep the NUL bytes: six for the five letters and the NUL. Built from the
  // literal alone, the string would end at the NUL and be the valid name "north".
  const std::string names[] = {std::string("north\0", 6),
                               std::string("north\0x", 7),
                               std::string("\0", 1),
                               "north\x7f",
                               "\x7fnorth",
                               "new\nline",
                               "bell\a"};
  for (const std::string& text : names) {
    const CString name(text);
    // PrintToString escapes the control characters so that a failure message stays readable.
    EXPECT_FALSE(IsValidAreaName(name)) << testing::PrintToString(text);
    EXPECT_FALSE(IsValidTemplateName(name)) << testing::PrintToString(text);
    EXPECT_FALSE(IsValidProjectName(name)) << testing::PrintToString(text);
  }
  EXPECT_TRUE(IsValidAreaName(CString("north")));
}

}  // namespace
