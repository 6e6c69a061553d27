/*
 * Pins down the results of two file helpers that are easily misread: a size of 0 is an empty file
 * while -1 is no regular file at all, and the name check returns 0 for a good name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/tools/GRV_Files.h"
#include "testing/TemporaryFolder.h"

namespace {

TEST(GRV_Files, FileSizeOfRegularFilesOnly) {
  quivane::testing::TemporaryFolder folder("grv-size");
  const std::string path = (folder / "user.prj").string();
  std::ofstream(path) << "GEOGCS[]";
  // "GEOGCS[]" is 8 characters, written without a line end.
  EXPECT_EQ(GRV_GetFileSize(path.c_str()), 8);
  std::ofstream((folder / "empty.prj").string());
  EXPECT_EQ(GRV_GetFileSize((folder / "empty.prj").c_str()), 0);
  EXPECT_EQ(GRV_GetFileSize((folder / "missing.prj").c_str()), -1);
  EXPECT_EQ(GRV_GetFileSize(folder.Path().c_str()), -1);
  EXPECT_EQ(GRV_GetFileSize(nullptr), -1);
}

TEST(GRV_Files, IsValidFileNameIsNonZeroForUnacceptableNames) {
  // "console", "COM0" and "LPT" come close to reserved device names without being any.
  const char* const acceptable[] = {"001",     "area north", "Città", "a.b",
                                    "console", "COM0",       "LPT",   "x-y_z (2)"};
  // Device names are refused in any case and also with an extension, even after a space as in "AUX
  // .dat".
  const char* const refused[] = {"",    ".",     "..",   "a/b",      "a\\b",    "a:b",  "a*",
                                 "a?",  "\"a\"", "a<b",  "a|b",      "tab\t",   "end.", "end ",
                                 "CON", "nul",   "Com1", "lpt9.txt", "AUX .dat"};
  for (const char* name : acceptable) EXPECT_EQ(GRV_IsValidFileName(name), 0) << name;
  for (const char* name : refused) EXPECT_NE(GRV_IsValidFileName(name), 0) << name;
  EXPECT_NE(GRV_IsValidFileName(nullptr), 0);
  EXPECT_NE(GRV_IsValidFileName(std::string(256, 'a').c_str()), 0);
}

}  // namespace
