/*
 * Checks the reading of Gamrel's .gbx files in versions 203 to 208 and of the tie-point and offset
 * text files that go with them. Most .gbx inputs come from a GbxContent turned into bytes, while a
 * few are put together field by field with ArchiveBytes, so that the layout itself is fixed by a
 * test. The bytes go to a temporary file, CGamrelProjectFile reads it, and both the result code
 * and the fields are examined. Special files that could block a reader are tried in a child
 * process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "app/project/CGamrelProjectFile.h"
#include "app/project/CParseIt.h"
#include "app/project/GamrelTiePoints.h"
#include "app/project/tests/ArchiveBytes.h"
#include "app/project/tests/GbxFixtures.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::ArchiveBytes;
using ladrimo::testing::GbxBytes;
using ladrimo::testing::GbxContent;
using ladrimo::testing::GbxImage;
using ladrimo::testing::MakePassport;
using ladrimo::testing::WriteBytes;
using quivane::testing::TemporaryFolder;

// The two passports differ in kind, name and raster size, so a test can tell which one it got
// back. Contents hold plain pointers to them, and the fixture keeps the ownership.
class GamrelProjectFileTest : public ::testing::Test {
 protected:
  GamrelProjectFileTest() {
    m_CameraA = MakePassport(CPT_BCC, "Camera A", 6000, 4000);
    m_CameraB = MakePassport(CPT_CVC, "Camera B", 4000, 3000);
  }

  // Two images of camera A, one dropped, one of camera B (from v207).
  GbxContent Content(int version) const {
    // The content is the same for every version apart from the second passport. The user system is
    // set here regardless, and the version tests expect it back from 205 on.
    GbxContent content;
    content.version = version;
    content.userWkt = "LOCAL_CS[\"site\"]";
    content.userEpsg = 32632;
    content.passports = {m_CameraA.get()};
    if (version >= 207) content.passports.push_back(m_CameraB.get());
    // The number after the path is the include flag. The third image has 7 and is expected to be
    // kept, so any value other than 0 counts as included.
    content.images = {{"C:\\flight\\IMG_1.tif", 1, 500000, 5000000, 1200, {0.01, -0.02, 1.5}, "Camera A"},
                      {"C:\\flight\\IMG_2.tif", 0, 500100, 5000000, 1200, {0, 0, 0}, "Camera A"},
                      {"C:\\flight\\IMG_3.tif", 7, 500200, 5000050, 1210, {0, 0, 3.1}, "Camera B"}};
    return content;
  }

  // Writes the bytes over the same file each time and reads them into the caller's object, which
  // can then be examined after a failure too.
  CGamrelProjectFile::ReadResult Read(const std::string& bytes, CGamrelProjectFile& file) {
    WriteBytes(m_Folder / "p.gbx", bytes);
    return file.Read((m_Folder / "p.gbx").c_str());
  }

  TemporaryFolder m_Folder{"gbx"};
  std::unique_ptr<CCameraPassport> m_CameraA, m_CameraB;
};

TEST_F(GamrelProjectFileTest, EveryVersionReadsItsFieldsAndStopsAtTheEndOfItsLayout) {
  for (int version = 203; version <= 208; ++version) {
    SCOPED_TRACE(version);
    // Whatever follows the layout is not read.
    const std::string bytes = GbxBytes(Content(version)) + "trailing bytes";
    CGamrelProjectFile file;
    CHeadlessProgressCtrl progress;
    // Writes and reads without the fixture's helper, because a progress control has to be passed
    // along.
    WriteBytes(m_Folder / "p.gbx", bytes);
    ASSERT_EQ(file.Read((m_Folder / "p.gbx").c_str(), &progress), CGamrelProjectFile::kRead);
    EXPECT_EQ(file.m_Version, version);
    EXPECT_EQ(file.m_ProjectionName, "UTM");
    EXPECT_EQ(file.m_DatumName, "World Geodetic System 1984");
    EXPECT_EQ(file.m_ZoneName, "32 N");
    EXPECT_EQ(file.m_UnitName, "Meters");
    // The user system enters the layout at 205. For older files the text stays empty and the code
    // 0, even though the content has both.
    EXPECT_EQ(file.m_HasUserSystem, version >= 205);
    EXPECT_EQ(file.m_UserWkt, version >= 205 ? "LOCAL_CS[\"site\"]" : "");
    EXPECT_EQ(file.m_UserEpsgCode, version >= 205 ? 32632 : 0);
    // The count and the progress include the dropped record, three in all, while m_Images below
    // holds the two that are kept.
    EXPECT_EQ(file.m_ImageCount, 3);
    EXPECT_EQ(progress.GetPos(), 3);
    // The dropped record is read in full: the next one starts where it should.
    ASSERT_EQ(file.m_Images.size(), 2u);
    EXPECT_EQ(file.m_Images[0].path, "C:\\flight\\IMG_1.tif");
    EXPECT_EQ(file.m_Images[0].centre.Z(), 1200.0);
    EXPECT_EQ(file.m_Images[0].angles[2], 1.5);
    EXPECT_EQ(file.m_Images[1].path, "C:\\flight\\IMG_3.tif");
    EXPECT_EQ(file.m_Images[1].centre.Y(), 5000050.0);
    // Below 207 every image has the single passport.
    EXPECT_EQ(file.m_Images[1].passportName, version >= 207 ? "Camera B" : "Camera A");
    ASSERT_NE(file.FindPassport("Camera A"), nullptr);
    EXPECT_EQ(file.FindPassport("Camera A")->GetRasterWidth(), 6000);
    EXPECT_EQ(file.FindPassport("dropped"), nullptr);
    // Hands the passports over to the caller, after which the file object no longer finds them;
    // lookups by name must therefore come first.
    EXPECT_EQ(file.TakePassports().size(), version >= 207 ? 2u : 1u);
    EXPECT_EQ(file.FindPassport("Camera A"), nullptr);
  }
}

// Written by hand and not through GbxBytes, so a mistake shared by the test's writer and the
// reader would show here.
TEST_F(GamrelProjectFileTest, AVersion203FileHoldsExactlyItsFields) {
  // version, four strings, one passport entry, one int32, the image count, the records.
  ArchiveBytes bytes;
  bytes << int32_t{203};
  bytes.Str("UTM").Str("Monte Mario").Str("33 N").Str("meters");
  // Each record is the passport's kind followed by its body, since the kind decides how the body
  // is to be read.
  for (int record = 0; record < 2; ++record) {
    bytes << int32_t{CPT_BCC};
    m_CameraA->Serialize(bytes.Archive());
  }
  bytes << int32_t{0} << int32_t{1};
  bytes.Str("a.tif");
  for (int i = 0; i < 10; ++i) bytes << 0.0;
  // The last six numbers are the centre 1, 2, 3 and the angles 0.1, 0.2, 0.3. A byte too many or
  // too few read before them would shift these, so angles[1] being 0.2 confirms the layout ahead
  // of it.
  bytes << int32_t{0} << int32_t{1} << 1.0 << 2.0 << 3.0 << 0.1 << 0.2 << 0.3;
  CGamrelProjectFile file;
  ASSERT_EQ(Read(bytes.Bytes(), file), CGamrelProjectFile::kRead);
  EXPECT_EQ(file.m_UnitName, "meters");
  ASSERT_EQ(file.m_Images.size(), 1u);
  EXPECT_EQ(file.m_Images[0].angles[1], 0.2);
  EXPECT_EQ(file.m_Images[0].passportName, "Camera A");
}

TEST_F(GamrelProjectFileTest, VersionsOutsideTheRangeAreRefusedAfterTheVersionAlone) {
  // 202 and 209 lie directly outside the accepted range. The file ends after the version, so a
  // reader that went on would report damage and not the unsupported version.
  for (int version : {202, 209, -1}) {
    ArchiveBytes bytes;
    bytes << int32_t{version};
    CGamrelProjectFile file;
    EXPECT_EQ(Read(bytes.Bytes(), file), CGamrelProjectFile::kVersionNotSupported) << version;
    EXPECT_EQ(CGamrelProjectFile::ResultMessage(CGamrelProjectFile::kVersionNotSupported),
              "GBX file version not supported");
  }
  CGamrelProjectFile missing;
  EXPECT_EQ(missing.Read((m_Folder / "none.gbx").c_str()), CGamrelProjectFile::kCannotOpen);
}

TEST_F(GamrelProjectFileTest, UnicodeStringsAreConverted) {
  ArchiveBytes bytes;
  bytes << int32_t{208};
  // 0xFF, 0xFFFE: a UTF-16 string follows, with its own length prefix.
  bytes << BYTE{0xFF} << WORD{0xFFFE} << BYTE{3} << WORD{'U'} << WORD{0x00E9} << WORD{'T'};
  CGamrelProjectFile file;
  // The result is not checked: the file ends after its first string and cannot be read in full.
  // The string must be stored nonetheless.
  Read(bytes.Bytes(), file);
  // The character 0x00E9 takes two bytes in UTF-8, so three UTF-16 units become four bytes.
  EXPECT_EQ(file.m_ProjectionName, "U\xC3\xA9T");
}

TEST_F(GamrelProjectFileTest, SameNamedPassportsReplaceTheEarlierOne) {
  GbxContent content = Content(208);
  auto later = MakePassport(CPT_BCC, "Camera A", 100, 50);
  // The later passport stands last and has the name of the first but a width of 100. Of three
  // entries two remain, and the lookup must return the later one.
  content.passports = {m_CameraA.get(), m_CameraB.get(), later.get()};
  CGamrelProjectFile file;
  ASSERT_EQ(Read(GbxBytes(content), file), CGamrelProjectFile::kRead);
  EXPECT_EQ(file.FindPassport("Camera A")->GetRasterWidth(), 100);
  EXPECT_EQ(file.TakePassports().size(), 2u);
}

// A count of zero or below means that there is no passport, which is reported apart from damage. A
// count too large for the file is damage, as a later test shows.
TEST_F(GamrelProjectFileTest, MissingPassportsAreReportedAsSuch) {
  for (int count : {0, -3}) {
    GbxContent content = Content(207);
    // The count is set separately from the list, so the file can state a number that its contents
    // do not match.
    content.passportCount = count;
    content.passports.clear();
    CGamrelProjectFile file;
    EXPECT_EQ(Read(GbxBytes(content), file), CGamrelProjectFile::kNoPassport) << count;
  }
  EXPECT_EQ(CGamrelProjectFile::ResultMessage(CGamrelProjectFile::kNoPassport),
            "Unable to import camera passport");
}

// Every cut of a complete file, and counts or lengths that no writer makes, fail as damaged
// without allocating for what the file cannot hold.
// No orientation can be made of a centre or an angle that is not a number: the file is refused on
// read, naming the image; a dropped record is not looked at.
TEST_F(GamrelProjectFileTest, IncludedImagesWithNonFiniteCentresOrAnglesAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    // Spoils a single field per case, and the remaining values stay finite. The lambdas capture
    // nothing and so convert to plain function pointers.
    void (*spoil)(GbxImage&, double);
    double value;
  } cases[] = {
      {"x not a number", [](GbxImage& i, double v) { i.x = v; }, nan},
      {"z infinite", [](GbxImage& i, double v) { i.z = v; }, -inf},
      {"omega not a number", [](GbxImage& i, double v) { i.angles[0] = v; }, nan},
      {"kappa infinite", [](GbxImage& i, double v) { i.angles[2] = v; }, inf},
  };
  for (const auto& c : cases) {
    GbxContent content = Content(208);
    // The third image is an included one, so the error must name IMG_3 and not merely the first
    // image of the file.
    c.spoil(content.images[2], c.value);
    CGamrelProjectFile file;
    EXPECT_EQ(Read(GbxBytes(content), file), CGamrelProjectFile::kNotFinite) << c.what;
    EXPECT_EQ(file.m_NotFiniteImage, "C:\\flight\\IMG_3.tif") << c.what;
  }
  GbxContent dropped = Content(208);
  dropped.images[1].x = nan;  // the record whose include flag is 0
  CGamrelProjectFile file;
  EXPECT_EQ(Read(GbxBytes(dropped), file), CGamrelProjectFile::kRead);
}

TEST_F(GamrelProjectFileTest, TruncatedAndImpossibleFilesFailAsDamaged) {
  const std::string whole = GbxBytes(Content(208));
  // Steps of 5 are out of phase with fields of 4 and 8 bytes, so cuts fall inside fields as well
  // as between them. Size 0 covers the empty file.
  for (size_t size = 0; size < whole.size(); size += 5) {
    CGamrelProjectFile file;
    const auto result = Read(whole.substr(0, size), file);
    EXPECT_TRUE(result == CGamrelProjectFile::kDamaged) << "cut at " << size << " gave " << result;
  }

  struct Case {
    const char* what;
    GbxContent content;
  };
  std::vector<Case> cases;
  // Overrides the count alone; the three records still follow, so the number contradicts the bytes
  // that are there.
  cases.push_back({"huge image count", Content(208)});
  cases.back().content.imageCount = 0x7FFFFFFF;
  cases.push_back({"negative image count", Content(208)});
  cases.back().content.imageCount = -2;
  // A count of 40 is plausible by itself, so it has to be held against the size of the file and
  // not against a fixed limit.
  cases.push_back({"more images than bytes", Content(206)});
  cases.back().content.imageCount = 40;
  cases.push_back({"huge passport count", Content(208)});
  cases.back().content.passportCount = 100000000;
  for (const Case& c : cases) {
    CGamrelProjectFile file;
    EXPECT_EQ(Read(GbxBytes(c.content), file), CGamrelProjectFile::kDamaged) << c.what;
    // A failed read leaves no partial list that a caller could take for a result.
    EXPECT_TRUE(file.m_Images.empty()) << c.what;
  }

  // A 4 GB string length in a file of a few bytes ends at the file's end, at once.
  ArchiveBytes hugeString;
  hugeString << int32_t{208} << BYTE{0xFF} << WORD{0xFFFF} << DWORD{0xFFFFFFF0u} << int32_t{1};
  CGamrelProjectFile file;
  // The limit is generous; it tells stopping at the end of the file from working through the
  // stated length. The steady clock is not affected by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Read(hugeString.Bytes(), file), CGamrelProjectFile::kDamaged);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // A passport kind that no passport class has: its body cannot be skipped.
  ArchiveBytes unknownKind;
  unknownKind << int32_t{203};
  unknownKind.Str("UTM").Str("d").Str("z").Str("Meters") << int32_t{77} << int32_t{1} << int32_t{2};
  // Reuses the object from the failed read above, so Read must also cope with an object that has
  // been used before.
  EXPECT_EQ(Read(unknownKind.Bytes(), file), CGamrelProjectFile::kDamaged);
  EXPECT_EQ(CGamrelProjectFile::ResultMessage(CGamrelProjectFile::kDamaged),
            "Unable to read GBX file: the file is incomplete or damaged");
}

// The offset file lies beside the .gbx and the tie points in its Gamrel subfolder, both under the
// stem of the .gbx.
TEST(GamrelTiePointFiles, LinesAndOffsetsReadAsTheFormatSays) {
  TemporaryFolder folder("ptocs");
  const fs::path gbx = folder / "flight.gbx";
  EXPECT_EQ(GamrelOffsetPath(gbx), folder / "flight.off");
  EXPECT_EQ(GamrelTiePointPath(gbx), folder / "Gamrel" / "flight.ptocs");

  fs::create_directories(folder / "Gamrel");
  // The temporary stream is destroyed at the end of the statement, which closes the file before it
  // is read. Two lines qualify, 17 and 19. The latter shows that leading blanks, tabs, exponents,
  // a plus sign and further words are accepted.
  std::ofstream(GamrelTiePointPath(gbx)) << "# comment 1 2 3 4\n"
                                         << "17 500000.5 5000000.25 312.75\n"
                                         << "\n"
                                         << "18 1.0 2.0\n"     // two numbers only
                                         << "x 1.0 2.0 3.0\n"  // no identifier
                                         << "  19\t-1e3 +2 3.5 trailing words\n"
                                         << "20 nan 1 2\n";  // not a finite point
  std::vector<Wml::Point3<double>> points;
  ASSERT_TRUE(ReadGamrelTiePoints(GamrelTiePointPath(gbx), points));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].X(), 500000.5);
  EXPECT_EQ(points[0].Z(), 312.75);
  EXPECT_EQ(points[1].X(), -1000.0);
  EXPECT_EQ(points[1].Y(), 2.0);
  // A missing tie-point file is reported through the return value, unlike a missing offset, which
  // counts as zero.
  EXPECT_FALSE(ReadGamrelTiePoints(folder / "none.ptocs", points));

  struct OffsetCase {
    const char* text;
    double x, y, z;
  };
  // Numbers may be spread over several lines, and one that is absent becomes 0: "10.5" and "20.25"
  // give a z of 0. Text in front of the numbers makes the whole offset zero.
  for (const OffsetCase& c : {OffsetCase{"500000 5000000 100\n", 500000, 5000000, 100},
                              OffsetCase{"  10.5\n20.25", 10.5, 20.25, 0}, OffsetCase{"abc 1 2", 0, 0, 0}}) {
    std::ofstream(GamrelOffsetPath(gbx), std::ios::trunc) << c.text;
    const Wml::Point3<double> offset = ReadGamrelOffset(GamrelOffsetPath(gbx));
    EXPECT_EQ(offset.X(), c.x) << c.text;
    EXPECT_EQ(offset.Y(), c.y) << c.text;
    EXPECT_EQ(offset.Z(), c.z) << c.text;
  }
  const Wml::Point3<double> none = ReadGamrelOffset(folder / "none.off");
  EXPECT_EQ(none.X() + none.Y() + none.Z(), 0.0);
}

// A project folder, or a list the user picks, can hold anything at a text file's name: a FIFO
// would block the reader, a link to /dev/zero never end. Neither is read; each reader says no.
TEST(GamrelTiePointFiles, WhatIsNotARegularFileIsNotWaitedOn) {
  TemporaryFolder folder("textfifo");
  // No process writes to this FIFO, so opening it for reading in the ordinary way would wait
  // without end.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder / "zero");
  // Wraps each reader in a function with the same signature, so that one loop can try them all on
  // both special files.
  const struct {
    const char* reader;
    std::function<bool(const fs::path&)> read;  // true when the reader took something
  } readers[] = {
      {"tie points",
       [](const fs::path& p) {
         std::vector<Wml::Point3<double>> points;
         return ReadGamrelTiePoints(p, points);
       }},
      {"offset", [](const fs::path& p) { return ReadGamrelOffset(p).X() != 0.0; }},
      {"point list",
       [](const fs::path& p) {
         CParseIt list;
         return list.ParseFile(p.c_str(), "\n\r") != 0;
       }},
  };
  for (const auto& r : readers) {
    for (const char* name : {"fifo", "zero"}) {
      const fs::path path = folder / name;
      // A reader that hangs cannot be stopped from within its own process, so it runs in a child
      // that can be given up on after the time limit.
      const auto end = quivane::testing::RunInChild([&] { return r.read(path) ? 1 : 0; },
                                                    std::chrono::seconds(5));  // a watchdog, not a measure
      EXPECT_TRUE(end.returned) << r.reader << " " << name << ": " << end.Describe();
      // Returning is not sufficient: the reader must also report that it took nothing, which the
      // lambda passes on as 0.
      EXPECT_EQ(end.result, 0) << r.reader << " " << name;
    }
  }
}

}  // namespace
