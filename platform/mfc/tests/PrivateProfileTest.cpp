/*
 * Exercises the INI-style profile functions on files in temporary folders, comparing both the
 * values read back and the exact bytes left on disk. Reads go through one helper that also checks
 * the returned length. Several tests write step by step to one file, so each expectation depends
 * on the writes before it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/mfc/PrivateProfile.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

// The size passed on must not exceed the 256 bytes of the local buffer; smaller sizes test
// truncation. The returned count leaves out the terminator, so it must equal the length of the
// text.
std::string Read(const std::string& path, const char* section, const char* key, const char* fallback,
                 DWORD size = 256) {
  char buffer[256];
  const DWORD copied = GetPrivateProfileStringA(section, key, fallback, buffer, size, path.c_str());
  EXPECT_EQ(copied, std::string(buffer).size());
  return buffer;
}

TEST(PrivateProfile, MissingFileSectionOrKeyGiveTheDefault) {
  quivane::testing::TemporaryFolder folder("profile");
  const std::string path = (folder / "Info.ini").string();
  EXPECT_EQ(Read(path, "Info", "Area", "0.0"), "0.0");  // no file
  ASSERT_TRUE(WritePrivateProfileStringA("Info", "Name", "Cloud A", path.c_str()));
  EXPECT_EQ(Read(path, "Info", "Area", "0.0"), "0.0");    // no key
  EXPECT_EQ(Read(path, "Bounds", "MinX", "0.0"), "0.0");  // no section
  EXPECT_EQ(Read(path, "Info", "Name", ""), "Cloud A");
  EXPECT_EQ(Read(path, "info", "NAME", ""), "Cloud A");  // names match without regard to case
  EXPECT_EQ(Read(path, "Info", "Name", nullptr), "Cloud A");
  EXPECT_EQ(Read(path, "Info", "Missing", nullptr), "");
}

TEST(PrivateProfile, WritesKeepOtherLinesAndOrder) {
  quivane::testing::TemporaryFolder folder("profile");
  const std::string path = (folder / "tile.vtw").string();
  {
    // The inner scope closes the stream, so the text is on disk before the first read.
    std::ofstream out(path);
    out << "; written by hand\r\n[Bounds]\r\nMinX = 1.5\r\nMaxX=\"2.5\"\r\n\r\n[Other]\r\nA=1\r\n";
  }
  EXPECT_EQ(Read(path, "Bounds", "MinX", ""), "1.5");  // blanks and CR-LF dropped
  EXPECT_EQ(Read(path, "Bounds", "MaxX", ""), "2.5");  // one pair of quotes dropped
  ASSERT_TRUE(WritePrivateProfileStringA("Bounds", "MinY", "-3.000000", path.c_str()));
  // Matching ignores case, so the old MinX line is replaced where it stands and takes the new
  // spelling, "minx=7". MinY goes after the section's last key, ahead of the blank line, and an
  // unknown section is added at the end.
  ASSERT_TRUE(WritePrivateProfileStringA("bounds", "minx", "7", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("New", "K", "v", path.c_str()));
  EXPECT_EQ(
      quivane::testing::FileContent(path),
      "; written by hand\n[Bounds]\nminx=7\nMaxX=\"2.5\"\nMinY=-3.000000\n\n[Other]\nA=1\n\n[New]\nK=v\n");

  ASSERT_TRUE(WritePrivateProfileStringA("Other", "A", nullptr, path.c_str()));       // removes the key
  // The section's trailing blank line goes with it, whereas [Other] keeps its header though its
  // only key is gone.
  ASSERT_TRUE(WritePrivateProfileStringA("Bounds", nullptr, nullptr, path.c_str()));  // removes the section
  EXPECT_EQ(quivane::testing::FileContent(path), "; written by hand\n[Other]\n\n[New]\nK=v\n");
}

TEST(PrivateProfile, RefusesWhatWouldBreakTheFileAndCutsSafely) {
  quivane::testing::TemporaryFolder folder("profile");
  const std::string path = (folder / "sub" / "p.ini").string();  // the folder is created
  // A line break would start another line, "=" would end the key early and "]" would close the
  // section name early, so each is refused.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "two\nlines", path.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K=1", "v", path.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("S]", "K", "v", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "d\xc3\xa9j\xc3\xa0", path.c_str()));
  EXPECT_EQ(Read(path, "S", "K", "", 3), "d");  // "d" + half of "é" does not fit: the half is dropped
  EXPECT_EQ(Read(path, "S", "K", "", 4), "d\xc3\xa9");
  EXPECT_EQ(Read(path, "S", "K", ""), "d\xc3\xa9j\xc3\xa0");
}

TEST(PrivateProfile, ValuesWithBlanksOrQuotesAtTheEndsReadBackAsWritten) {
  quivane::testing::TemporaryFolder folder("profile");
  const std::string path = (folder / "p.ini").string();
  // Reading drops outer blanks and one pair of quotes, so such values survive only if writing
  // protects them. The default "default" tells a stored empty value from a missing key.
  for (const char* value : {" ", ", ;", " lead", "trail\t", "\"quoted\"", "'single'", "in \"side\" x", ""}) {
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", value, path.c_str()));
    EXPECT_EQ(Read(path, "S", "K", "default"), value) << '[' << value << ']';
  }
}

}  // namespace
