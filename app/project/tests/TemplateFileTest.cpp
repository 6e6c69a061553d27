/*
 * Checks how reconstruction templates are stored: the byte layout of the current record, the older
 * versions, damaged files, and the loading and saving of a whole template folder. Dense() supplies
 * the sample values and ExpectSameParameters compares two templates. Expected and damaged files
 * are put together with ArchiveBytes instead of the template writer, so an error that the writer
 * and the reader share would still show. The fields left out of the file, such as the command id,
 * are checked apart from the stored ones.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/tests/ArchiveBytes.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

using ladrimo::testing::ArchiveBytes;
using ladrimo::testing::WriteBytes;
using quivane::testing::FileContent;
using quivane::testing::TemporaryFolder;

// Where the tests below state a default, the value here differs from it (step 0.25 against 1.0,
// tile size 600 against 800, minimum points -3 against -2), so a field lost on the way shows up as
// its default. The command id, the algorithm number and the further flag are left alone because
// they are not part of what is stored or assigned.
CReconstructionTemplate Dense() {
  CReconstructionTemplate t;
  t.m_Name = "Dense";
  t.m_Color = 0x123456;
  t.m_Step = 0.25;
  t.m_TileSize = 600;
  t.m_TileOverlap = 200;
  t.m_BaselineFactor = 0.3;
  t.m_UseFiducialPenalty = false;
  t.m_AngularPenalty = 1.5;
  t.m_StereoMultiView = 3;
  t.m_MatchingWindowSize = 7;
  t.m_Disparity = 64;
  t.m_CleanOutliersSampleRadius = 9;
  t.m_CleanOutliersMinPoints = -3;
  t.m_CleanOutliersMinArea = 128;
  t.m_RasterLevel = 1;
  t.m_FillHoles = true;
  return t;
}

// Compares the settings through CopyTo, so the conversion to the engine's parameters is exercised
// too. Name and colour are compared directly. The doubles must match exactly, which holds because
// they are stored in binary and not as text.
void ExpectSameParameters(const CReconstructionTemplate& a, const CReconstructionTemplate& b) {
  EXPECT_EQ(a.m_Name, b.m_Name);
  EXPECT_EQ(a.m_Color, b.m_Color);
  Reconstruction_Parameters pa, pb;
  a.CopyTo(pa);
  b.CopyTo(pb);
  EXPECT_EQ(pa.step, pb.step);
  EXPECT_EQ(pa.tileSize, pb.tileSize);
  EXPECT_EQ(pa.tileOverlap, pb.tileOverlap);
  EXPECT_EQ(pa.baselineFactor, pb.baselineFactor);
  EXPECT_EQ(pa.fiducialPenalty, pb.fiducialPenalty);
  EXPECT_EQ(pa.angularPenalty, pb.angularPenalty);
  EXPECT_EQ(pa.multiView, pb.multiView);
  EXPECT_EQ(pa.windowSize, pb.windowSize);
  EXPECT_EQ(pa.disparity, pb.disparity);
  EXPECT_EQ(pa.outlierRadius, pb.outlierRadius);
  EXPECT_EQ(pa.outlierMinPoints, pb.outlierMinPoints);
  EXPECT_EQ(pa.minArea, pb.minArea);
  EXPECT_EQ(pa.rasterLevel, pb.rasterLevel);
  EXPECT_EQ(pa.fillHoles, pb.fillHoles);
}

TEST(TemplateFile, WrittenAndReadBackEqual) {
  TemporaryFolder folder("template");
  CReconstructionTemplate written = Dense();
  // Both values differ from what the reading template has (42 and 8), so a field that slipped into
  // the file would be noticed.
  written.m_CommandID = 100007;
  written.m_AlgorithmNumber = 9;
  ASSERT_TRUE(WriteTemplateFile((folder / "Dense.qzrt").c_str(), written));
  CReconstructionTemplate read;
  read.m_CommandID = 42;
  ASSERT_TRUE(ReadTemplateFile((folder / "Dense.qzrt").c_str(), read));
  ExpectSameParameters(read, written);
  EXPECT_EQ(read.m_CommandID, 42);       // not stored
  EXPECT_EQ(read.m_AlgorithmNumber, 8);  // not stored: the reader's own
  // The file is the version-105 record, field by field.
  ArchiveBytes expected;
  expected << int32_t{105};
  // The order is that of the versions, not of the class: the step follows the minimum points
  // because version 102 added it, and the minimum area is last because it came with 105. A new
  // field therefore belongs at the end, under a new version number.
  expected.Str("Dense") << int32_t{0} << int32_t{0x123456} << int32_t{600} << int32_t{200} << 0.3 << false
                        << 1.5 << int32_t{3} << int32_t{7} << int32_t{64} << int32_t{9} << int32_t{-3} << 0.25
                        << int32_t{1} << true << int32_t{128};
  EXPECT_EQ(FileContent(folder / "Dense.qzrt"), expected.Bytes());
}

TEST(TemplateFile, OlderVersionsKeepTheDefaultsOfWhatTheyLack) {
  TemporaryFolder folder("template");
  const CReconstructionTemplate defaults;
  // Each pass writes just the fields its version has. For 102 the record ends after the step, so
  // the step reads 0.5 while raster level, hole filling and minimum area stay at their defaults.
  for (int version = 100; version <= 105; ++version) {
    ArchiveBytes bytes;
    bytes << int32_t{version};
    bytes.Str("Old") << int32_t{0} << int32_t{0xFF0000};
    if (version >= 101) {
      bytes << int32_t{500} << int32_t{100} << 0.2 << false << 3.0 << int32_t{2} << int32_t{9} << int32_t{32}
            << int32_t{4} << int32_t{-4};
    }
    if (version >= 102) bytes << 0.5;
    if (version >= 103) bytes << int32_t{2};
    if (version >= 104) bytes << true;
    if (version >= 105) bytes << int32_t{77};
    const auto path = folder / "Old.qzrt";
    WriteBytes(path, bytes.Bytes());
    // A new template for each version, as values read in the previous pass would otherwise hide a
    // field that was not filled.
    CReconstructionTemplate read;
    ASSERT_TRUE(ReadTemplateFile(path.c_str(), read)) << version;
    EXPECT_EQ(read.m_Name, "Old");
    EXPECT_EQ(read.m_Color, 0xFF0000);
    EXPECT_EQ(read.m_TileSize, version >= 101 ? 500 : defaults.m_TileSize) << version;
    EXPECT_EQ(read.m_CleanOutliersMinPoints, version >= 101 ? -4 : defaults.m_CleanOutliersMinPoints)
        << version;
    EXPECT_EQ(read.m_Step, version >= 102 ? 0.5 : defaults.m_Step) << version;
    EXPECT_EQ(read.m_RasterLevel, version >= 103 ? 2 : defaults.m_RasterLevel) << version;
    EXPECT_EQ(read.m_FillHoles, version >= 104 ? true : defaults.m_FillHoles) << version;
    EXPECT_EQ(read.m_CleanOutliersMinArea, version >= 105 ? 77 : defaults.m_CleanOutliersMinArea) << version;
  }
  // A version 100 or 101 file gives the template's defaults for the fields it does not hold.
  EXPECT_EQ(defaults.m_TileSize, 800);
  // The loop compares with a default-constructed template, so a changed default would move both
  // sides together. These literals pin the values that old files depend on.
  EXPECT_EQ(defaults.m_CleanOutliersMinPoints, -2);
  EXPECT_EQ(defaults.m_Step, 1.0);
  EXPECT_EQ(defaults.m_RasterLevel, 0);
  EXPECT_FALSE(defaults.m_FillHoles);
  EXPECT_EQ(defaults.m_CleanOutliersMinArea, 0);
}

TEST(TemplateFile, EveryTruncationAndABadStringFailWithTheTemplateUnchanged) {
  TemporaryFolder folder("template");
  ASSERT_TRUE(WriteTemplateFile((folder / "full.qzrt").c_str(), Dense()));
  const std::string full = FileContent(folder / "full.qzrt");
  const CReconstructionTemplate before = Dense();
  // Runs over each proper prefix, from the empty file to one byte short. A record marked 105 must
  // not pass as an older, shorter one when its last fields are cut off.
  for (size_t length = 0; length < full.size(); ++length) {
    WriteBytes(folder / "cut.qzrt", full.substr(0, length));
    CReconstructionTemplate target = before;
    // The file holds the name "Dense", as does the copied template, so a partly applied read would
    // go unseen without a different name here.
    target.m_Name = "Kept";
    EXPECT_FALSE(ReadTemplateFile((folder / "cut.qzrt").c_str(), target)) << length;
    EXPECT_EQ(target.m_Name, "Kept");
  }
  // A name whose length claims 4 GB.
  WriteBytes(folder / "huge.qzrt",
             (ArchiveBytes() << int32_t{105} << BYTE{0xFF} << WORD{0xFFFF} << DWORD{0xFFFFFFF0u}).Bytes());
  // In the MFC string format a length byte of 0xFF passes on to a WORD, and 0xFFFF there to a
  // DWORD. The length here is 0xFFFFFFF0, or 4294967280, with no characters after it, so the
  // reader has to refuse it.
  CReconstructionTemplate target;
  EXPECT_FALSE(ReadTemplateFile((folder / "huge.qzrt").c_str(), target));
  EXPECT_FALSE(ReadTemplateFile((folder / "missing.qzrt").c_str(), target));
}

// Assignment takes over the name, the colour and the parameters, while the target keeps its
// command id, further flag and algorithm number. Reset likewise leaves the command id, so a
// template can be edited or cleared without losing its command.
TEST(TemplateFile, AssignmentKeepsTheCommandIdAndTheRunSettings) {
  CReconstructionTemplate target;
  target.m_CommandID = 100003;
  target.m_FurtherFlag = true;
  target.m_AlgorithmNumber = 5;
  target = Dense();
  EXPECT_EQ(target.m_CommandID, 100003);
  EXPECT_TRUE(target.m_FurtherFlag);
  EXPECT_EQ(target.m_AlgorithmNumber, 5);
  ExpectSameParameters(target, Dense());
  target.Reset();
  EXPECT_EQ(target.m_CommandID, 100003);
  EXPECT_TRUE(target.m_Name.IsEmpty());
  EXPECT_EQ(target.m_Color, 0x00FF00);
}

TEST(ApplicationTemplates, LoadGivesCommandIdsInOrderAndSkipsBadFiles) {
  CLadrimoAppModel app;
  TemporaryFolder folder("templates");
  app.m_TemplateFolder = folder.Path().c_str();
  CReconstructionTemplate a = Dense(), b = Dense(), c = Dense();
  a.m_Name = "Default";
  b.m_Name = "Holes";
  c.m_Name = "dense";
  // The files are named a to f, unlike the names stored in them, so the lookups below show that a
  // template is known by its stored name.
  ASSERT_TRUE(WriteTemplateFile(app.TemplateFilePath("a"), a));
  ASSERT_TRUE(WriteTemplateFile(app.TemplateFilePath("b"), b));
  ASSERT_TRUE(WriteTemplateFile(app.TemplateFilePath("c"), c));
  // The upper-case extension is deliberate: this file is one of the three counted as skipped, so
  // the search for templates must ignore the case of the extension.
  WriteBytes((app.m_TemplateFolder + "/d.QZRT").GetString(), "broken");
  CReconstructionTemplate outside = Dense();
  outside.m_Name = "../escape";  // a stored name that would write outside the folder
  ASSERT_TRUE(WriteTemplateFile(app.TemplateFilePath("e"), outside));
  CReconstructionTemplate cut = Dense();
  // The explicit length 8 counts five letters, the NUL, the slash and the x; without it the string
  // would end at the NUL. Cut there, the name would also equal that of the third template.
  cut.m_Name = std::string("dense\0/x", 8);  // a NUL byte inside: the C string would read "dense"
  ASSERT_TRUE(WriteTemplateFile(app.TemplateFilePath("f"), cut));

  CStringArray skipped;
  app.LoadTemplates(&skipped);
  ASSERT_EQ(app.m_Templates.GetCount(), 3);
  EXPECT_EQ(app.FindTemplate("Default")->m_CommandID, 100000);
  EXPECT_EQ(app.FindTemplate("Holes")->m_CommandID, 100001);
  EXPECT_EQ(app.FindTemplate("dense")->m_CommandID, 100002);
  // Three templates took 100000 to 100002, so the skipped files used up no ids.
  EXPECT_EQ(app.m_NextTemplateCommandId, 100003);
  EXPECT_EQ(skipped.GetSize(), 3);
  // Names are case-sensitive, so "dense" and "DENSE" are different templates.
  EXPECT_EQ(app.FindTemplate("DENSE"), nullptr);

  // Saving writes each template to <name>.qzrt; a template of an invalid name stops the writing.
  CMessageBoxAnswers boxes;
  EXPECT_TRUE(app.SaveTemplates());
  // Loaded from the file b, this template is now written under its own name.
  EXPECT_TRUE(std::filesystem::exists(app.TemplateFilePath("Holes").GetString()));
  EXPECT_TRUE(boxes.Texts().empty());
  // Allocated with new because the map holds pointers, and put straight into the map so that the
  // invalid name is first met while saving.
  CReconstructionTemplate* bad = new CReconstructionTemplate(Dense());
  bad->m_Name = "a/b";
  app.m_Templates.SetAt(bad->m_Name, bad);
  EXPECT_FALSE(app.SaveTemplates());
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Unable to add new template with this name");
  EXPECT_EQ(boxes.Questions()[0].type, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace
