/*
 * Checks that a project survives being written to and read from its binary project file, and that
 * damaged or unacceptable files are refused without changing the document. Files come from two
 * sources: BuildRoundTripProject fills a document which is then saved, and the Write helpers lay
 * single fields into an ArchiveBytes, which makes old versions and spoilt files possible. The
 * helpers keep no track of position, so they must be called in file order: header, passports, user
 * DEM, images, areas, GSD. A refused read into a fresh document is judged by ExpectUntouched, a
 * read over an earlier project by comparing Contents texts. Tests on the fixture share its
 * temporary folder, its application model and its record of message boxes.
 */
#include <cpl_conv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/SessionLog.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CTile.h"
#include "app/project/CVorlImage.h"
#include "app/project/tests/ArchiveBytes.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/FileSizeLimit.h"
#include "platform/tools/LocalPaths.h"
#include "testing/CLoopbackListener.h"
#include "testing/ChildProcess.h"
#include "testing/FileContent.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::ArchiveBytes;
using ladrimo::testing::WriteBytes;
using ladrimo::testing::WriteImageFile;
using quivane::testing::CLoopbackListener;
using quivane::testing::FileContent;
using quivane::testing::NetworkPath;
using quivane::testing::TemporaryFolder;

// A new fixture object is made for each test, so files, templates and recorded message boxes do
// not carry over from one test to the next.
class ProjectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ladrimo::testing::RegisterGdal();
    // The template folder lies inside the temporary folder, which keeps the tests away from the
    // templates of a real installation.
    m_App.m_TemplateFolder = (m_Folder / "templates").c_str();
    // Areas name their template ("Default", "Holes"), so the templates go into the model before a
    // test builds or reads a project.
    ladrimo::testing::AddTemplates(m_App);
  }
  // The name may hold subfolders, as in "Round/Round.qzr"; the result lies in this test's own
  // folder.
  fs::path Path(const char* name) const { return m_Folder / name; }

  TemporaryFolder m_Folder{"qzr"};
  // Documents hold a pointer to this model. They are locals of the test bodies, so they end before
  // the fixture and its model do.
  CLadrimoAppModel m_App;
  // Records the message boxes the code under test raises, so that a test can check their number,
  // text and type.
  CMessageBoxAnswers m_Boxes;
};

// The fields from the version to the user EPSG code of a project on no coordinate system.
void WriteHeader(ArchiveBytes& bytes, int version) {
  // The width is spelled out because the type picks how many bytes go to the archive. These first
  // four bytes are what the version test later swaps for another number.
  bytes << int32_t{version};
  bytes.Str("UTM").Str("World Geodetic System 1984").Str("32 N").Str("Meters");
  // The user WKT (empty) and the user EPSG code (0) joined the header at version 104; a
  // version-103 header ends after the unit name.
  if (version >= 104) bytes.Str("") << int32_t{0};
}

// A frame image record of the version: (RPC flag,) (passport name,) centre and rotation.
void WriteFrameImage(ArchiveBytes& bytes, int version, const fs::path& file, int secondValue = 0,
                     const char* passport = "Camera A") {
  // The second integer comes back as the image's m_SecondValue.
  bytes << int32_t{1} << int32_t{secondValue};
  bytes.Str(file.c_str());
  // Zero marks a frame image, whose record goes on with a centre and a rotation; a satellite
  // record has 1 here and goes on with RPC coefficients.
  if (version >= 106) bytes << int32_t{0};
  // Before version 108 a file holds a single passport, so the image does not need to say which one
  // it uses.
  if (version >= 108) bytes.Str(passport);
  bytes << 500000.0 << 5000000.0 << 1000.0;
  // The nine terms go row by row; i % 4 == 0 holds for 0, 4 and 8, the diagonal, which gives the
  // identity rotation.
  for (int i = 0; i < 9; ++i) bytes << (i % 4 == 0 ? 1.0 : 0.0);
}

// The head of a version-108 file: one BCC passport "Camera A", no user DEM, one image count.
void WriteHead108(ArchiveBytes& bytes, int32_t passportCount, int32_t kind, int32_t imageCount) {
  // The counts and the kind are written as given, while exactly one BCC passport record follows.
  // Passing 1 and CPT_BCC makes a head that fits its contents; other values make one that
  // contradicts them.
  WriteHeader(bytes, 108);
  bytes << passportCount;
  // The name is the default passport of WriteFrameImage, so an image record written after this
  // head finds its passport.
  bytes.Str("Camera A") << kind;
  ladrimo::testing::MakePassport(CPT_BCC, "Camera A", 600, 400)->Serialize(bytes.Archive());
  bytes.Str("") << int32_t{0} << imageCount;
}

// The outline is the triangle (0, 0), (10, 0), (10, 10), so the last vertex read back has Y = 10.
// The name is a CString and not a char pointer because one test passes a name with a NUL byte
// inside.
void WriteArea(ArchiveBytes& bytes, int version, const CString& name, const char* templateName) {
  bytes << name << int32_t{0};
  bytes.Str(templateName) << int32_t{3} << 0.0 << 0.0 << 10.0 << 0.0 << 10.0 << 10.0 << int32_t{0x00FF00};
  // The enabled flag, stored from version 101 and written here as off. An area from a version-100
  // file has no flag and is read as enabled, which lets a test tell a stored value from the
  // default.
  if (version >= 101) bytes << int32_t{0};
}

// Comparing the two files byte by byte also covers fields that have no expectation of their own: a
// value lost or reordered on the way in or out shows up as a difference.
TEST_F(ProjectFileTest, SavedLoadedAndSavedAgainByteForByte) {
  CLadrimoDoc document(&m_App);
  ladrimo::testing::BuildRoundTripProject(document, m_Folder.Path());
  const fs::path first = m_Folder / "Round" / "Round.qzr";
  ASSERT_TRUE(document.OnSaveDocument(first.c_str()));
  // Images added in a session, not read from a file, have 0 as their second value.
  for (const CString& key : document.m_ImageOrder) EXPECT_EQ(document.FindImage(key)->m_SecondValue, 0);

  CLadrimoDoc loaded(&m_App);
  ASSERT_TRUE(loaded.OnOpenDocument(first.c_str()));
  EXPECT_EQ(loaded.m_LoadedVersion, 108);
  EXPECT_EQ(loaded.m_Passports.GetCount(), 2);
  // Three frame images and one satellite image, in the order they were added; the order is part of
  // what the file must keep.
  ASSERT_EQ(loaded.m_ImageOrder.GetSize(), 4);
  EXPECT_EQ(loaded.m_ImageOrder[0], "img_001");
  EXPECT_EQ(loaded.m_ImageOrder[3], "sat_nadir");
  EXPECT_TRUE(loaded.FindImage("sat_nadir")->IsSatellite());
  // Compares pointers, not names: the image must share the passport object the document owns, so
  // that a change to the passport reaches its images.
  EXPECT_EQ(loaded.FindImage("img_003")->m_pPassport, loaded.FindPassport("Camera B"));
  EXPECT_EQ(loaded.m_Areas.GetCount(), 3);
  EXPECT_EQ(loaded.m_ZoneCode, 32);
  // 0.125 is a power of two and exact as a double, so plain equality is enough.
  EXPECT_EQ(loaded.m_GSD, 0.125);
  EXPECT_NE(loaded.m_pWgs84ToProject, nullptr);
  EXPECT_TRUE(fs::exists(m_Folder / "Round" / "Round_RawDEM.jpg"));  // into the project folder
  EXPECT_NE(loaded.FindImage("img_001")->m_hFootprint, 0u);          // the reference surface opened

  // Saved from the loaded document under another name, which leaves the first file in place for
  // the comparison.
  const fs::path second = m_Folder / "Round" / "Again.qzr";
  ASSERT_TRUE(loaded.OnSaveDocument(second.c_str()));
  EXPECT_EQ(FileContent(first), FileContent(second));
  EXPECT_TRUE(m_Boxes.Texts().empty());
}

// A passport whose values could not be read back (here an infinite focal length) fails the save:
// the project file on disk stays as it was instead of becoming one that no longer opens.
TEST_F(ProjectFileTest, APassportThatCannotBeReadBackFailsTheSave) {
  CLadrimoDoc document(&m_App);
  ladrimo::testing::BuildRoundTripProject(document, m_Folder.Path());
  const fs::path file = m_Folder / "Round" / "Round.qzr";
  ASSERT_TRUE(document.OnSaveDocument(file.c_str()));
  // Taken after the good save and before the passport is spoilt, so it holds the bytes that the
  // failed save must leave alone.
  const std::string saved = FileContent(file);

  document.FindPassport("Camera B")->SetFocalLength(std::numeric_limits<double>::infinity());
  EXPECT_FALSE(document.OnSaveDocument(file.c_str()));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files when they differ.
  EXPECT_TRUE(FileContent(file) == saved) << "the saved project changed";
  // A second document opens the file from disk, which shows that it is still a whole project and
  // not just unchanged in memory.
  CLadrimoDoc loaded(&m_App);
  EXPECT_TRUE(loaded.OnOpenDocument(file.c_str()));
}

// Under a file-size limit (ulimit -f) below the project file's size, in a program that ignores the
// limit's signal as Ladrimo does: the save fails instead of the program being ended by the signal,
// the saved project stays as it was, and nothing is left beside it.
TEST_F(ProjectFileTest, ASaveBeyondTheFileSizeLimitFailsAndKeepsTheSavedProject) {
  CLadrimoDoc document(&m_App);
  ladrimo::testing::BuildRoundTripProject(document, m_Folder.Path());
  const fs::path file = m_Folder / "Round" / "Round.qzr";
  ASSERT_TRUE(document.OnSaveDocument(file.c_str()));
  const std::string saved = FileContent(file);
  std::vector<fs::path> before;
  // The folder's entries before the attempt; a temporary file left behind by the failed save would
  // appear as an extra entry in the second listing.
  for (const auto& entry : fs::directory_iterator(file.parent_path())) before.push_back(entry.path());

  // Half the saved size makes sure the limit is hit partway: if the project takes 4000 bytes,
  // writing stops being possible at 2000. The limit and the ignored signal are confined to a child
  // process, so the test program itself can go on writing files.
  const quivane::testing::ChildEnd end = quivane::testing::RunUnderFileSizeLimit(
      saved.size() / 2,
      [&] {
        IgnoreFileSizeLimitSignal();
        // The outcome has to cross a process boundary as a number: 1 for saved, 0 for refused.
        return document.OnSaveDocument(file.c_str()) ? 1 : 0;
      },
      std::chrono::minutes(1));
  // A child killed by the signal or by the time limit has no result to look at, so this is checked
  // before the result is.
  ASSERT_TRUE(end.returned) << end.Describe();
  EXPECT_EQ(0, end.result) << "reported as saved";
  EXPECT_TRUE(FileContent(file) == saved) << "the saved project changed";
  std::vector<fs::path> after;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) after.push_back(entry.path());
  // A directory iterator gives entries in no fixed order, so both lists are sorted before they are
  // compared.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
}

// The value is not zero, as it would be for an image added in a session, so a loader that dropped
// it or a save that reset it would fail here.
TEST_F(ProjectFileTest, TheSecondValueOfAnImageIsKeptAsRead) {
  WriteImageFile(Path("a.tif"));
  ArchiveBytes bytes;
  WriteHead108(bytes, 1, CPT_BCC, 1);
  WriteFrameImage(bytes, 108, Path("a.tif"), 77);
  // No areas, then the GSD, which ends the file.
  bytes << int32_t{0} << 0.5;
  const std::string file = bytes.Bytes();
  WriteBytes(Path("p.qzr"), file);
  CLadrimoDoc document(&m_App);
  ASSERT_TRUE(document.ReadProjectFile(Path("p.qzr").c_str()));
  EXPECT_EQ(document.FindImage("a")->m_SecondValue, 77);
  ASSERT_TRUE(document.OnSaveDocument(Path("q.qzr").c_str()));
  // The input is already in the version that saving writes, so the saved copy can be compared with
  // it byte for byte.
  EXPECT_EQ(FileContent(Path("q.qzr")), file);
}

// Older files, written field by field as the versions lay them out.
TEST_F(ProjectFileTest, OlderVersionsLoadWithTheirDefaults) {
  WriteImageFile(Path("IMG_1.tif"));
  WriteImageFile(Path("IMG_2.tif"));
  // The layout changes at several versions, and these four fall between the changes: 100 has none
  // of them, 103 adds the enabled flag, the legacy value and the passport kind, 105 adds the user
  // WKT, EPSG code and GSD, and 107 adds the RPC flag. All four lack the passport list and the
  // names in images, which came with 108.
  for (int version : {100, 103, 105, 107}) {
    ArchiveBytes bytes;
    WriteHeader(bytes, version);
    // Below 103 no kind is stored and the passport is read as a BCC one, so the record written
    // next must be of that kind; otherwise its fields would not match what the reader takes.
    if (version >= 103) bytes << int32_t{CPT_CVC};
    ladrimo::testing::MakePassport(version >= 103 ? CPT_CVC : CPT_BCC, "Old camera", 600, 400)
        ->Serialize(bytes.Archive());
    // Nothing below checks this number, but it must be in the file: without its eight bytes the
    // fields after it would be read from the wrong place.
    if (version >= 102) bytes << 123.0;  // the legacy value
    bytes.Str("") << int32_t{0} << int32_t{2};
    WriteFrameImage(bytes, version, Path("IMG_1.tif"));
    WriteFrameImage(bytes, version, Path("IMG_2.tif"));
    bytes << int32_t{2};
    WriteArea(bytes, version, "north", "Default");
    WriteArea(bytes, version, "pond", "Holes");
    // Version 100 and 103 files end after the areas, and their GSD is then expected to be 0.
    if (version >= 105) bytes << 0.75;
    const fs::path path = Path(("v" + std::to_string(version) + ".qzr").c_str());
    WriteBytes(path, bytes.Bytes());

    CLadrimoDoc document(&m_App);
    ASSERT_TRUE(document.ReadProjectFile(path.c_str())) << version;
    EXPECT_EQ(document.m_LoadedVersion, version);
    // The header stores names; the document turns them into codes, so "32 N" gives zone 32.
    EXPECT_EQ(document.m_ProjectionCode, 1);
    EXPECT_EQ(document.m_Datum.code, 6326);
    EXPECT_EQ(document.m_ZoneCode, 32);
    EXPECT_TRUE(document.m_UserWkt.IsEmpty());
    ASSERT_EQ(document.m_Passports.GetCount(), 1) << version;
    CCameraPassport* passport = document.FindPassport("Old camera");
    ASSERT_NE(passport, nullptr);
    // Checks the kind taken from the file for 103 and later, and the assumed one for version 100.
    EXPECT_EQ(passport->GetType(), version >= 103 ? CPT_CVC : CPT_BCC);
    ASSERT_EQ(document.m_ImageOrder.GetSize(), 2);
    for (const CString& key : document.m_ImageOrder) {
      const CVorlImage* image = document.FindImage(key);
      EXPECT_EQ(image->m_pPassport, passport) << version;  // the project's first passport
      EXPECT_FALSE(image->IsSatellite());
      EXPECT_EQ(image->m_Orientation.GetN().Z(), 1000.0);
    }
    EXPECT_EQ(document.m_GSD, version >= 105 ? 0.75 : 0.0) << version;
    CReconstructionArea* area = nullptr;
    ASSERT_TRUE(document.m_Areas.Lookup("north", area));
    EXPECT_EQ(area->m_Enabled, version >= 101 ? 0 : 1);
    EXPECT_EQ(area->m_Polygon.GetSize(), 3);
    EXPECT_EQ(area->m_Polygon[2].Y(), 10.0);

    // Saved again, the project is a version-108 file with the passport's name in each image.
    ASSERT_TRUE(document.OnSaveDocument(Path("upgraded.qzr").c_str()));
    // Read into a new document, so that what is checked comes from the upgraded file and not from
    // the document that wrote it.
    CLadrimoDoc upgraded(&m_App);
    ASSERT_TRUE(upgraded.ReadProjectFile(Path("upgraded.qzr").c_str()));
    EXPECT_EQ(upgraded.m_LoadedVersion, 108);
    // The image of IMG_2.tif is found as "img_2", without its extension. Its passport name was in
    // none of the old records; the document supplied it from the single passport.
    EXPECT_EQ(upgraded.FindImage("img_2")->m_PassportName, "Old camera");
  }
  EXPECT_TRUE(m_Boxes.Texts().empty());
}

TEST_F(ProjectFileTest, ImagesWhoseFilesAreMissingStayWithOneMessage) {
  CLadrimoDoc document(&m_App);
  ladrimo::testing::BuildRoundTripProject(document, m_Folder.Path());
  ASSERT_TRUE(document.OnSaveDocument(Path("Round/Round.qzr").c_str()));
  // Removed after the save, so the project file itself is sound and names images that are no
  // longer there.
  fs::remove_all(Path("images"));
  CLadrimoDoc loaded(&m_App);
  ASSERT_TRUE(loaded.ReadProjectFile(Path("Round/Round.qzr").c_str()));
  // The read still succeeds: missing images are not an error of the project, they clear this flag
  // and stay in the list.
  EXPECT_EQ(loaded.m_AllImagesLoaded, 0);
  EXPECT_EQ(loaded.m_ImageOrder.GetSize(), 4);
  // Four images are missing, yet the user is told once, not once per image.
  ASSERT_EQ(m_Boxes.Texts().size(), 1u);
  EXPECT_EQ(m_Boxes.Texts()[0], "Unable to load one or more images.\nSome functionalities will be disabled.");
  EXPECT_EQ(m_Boxes.Questions()[0].type, MB_OK | MB_ICONINFORMATION);
}

// The document that a failed read must leave as it was.
// A version 108 project of one frame image (the file at image) and one area, "north".
std::string OneImageOneAreaProject(const fs::path& image) {
  ArchiveBytes bytes;
  WriteHead108(bytes, 1, CPT_BCC, 1);
  WriteFrameImage(bytes, 108, image);
  bytes << int32_t{1};
  WriteArea(bytes, 108, "north", "Default");
  // The GSD is the last field, so even a file short by one byte is cut inside a field.
  bytes << 0.5;
  return bytes.Bytes();
}

// Compares with the values of a newly made document, so it fits only documents that had read
// nothing before the failed read. For a read over an earlier project, compare Contents before and
// after.
void ExpectUntouched(const CLadrimoDoc& document) {
  EXPECT_EQ(document.m_LoadedVersion, 0);
  EXPECT_EQ(document.m_Images.GetCount(), 0);
  EXPECT_EQ(document.m_Passports.GetCount(), 0);
  EXPECT_EQ(document.m_Areas.GetCount(), 0);
  EXPECT_EQ(document.m_ProjectionCode, -1);
  EXPECT_TRUE(document.GetPathName().IsEmpty());
}

TEST_F(ProjectFileTest, EveryTruncationFailsCleanly) {
  WriteImageFile(Path("a.tif"));
  const std::string file = OneImageOneAreaProject(Path("a.tif"));
  WriteBytes(Path("whole.qzr"), file);
  {
    // The whole file must read first; otherwise the cut ones could fail for some other reason and
    // the loop would prove nothing.
    CLadrimoDoc whole(&m_App);
    ASSERT_TRUE(whole.ReadProjectFile(Path("whole.qzr").c_str()));
  }
  // Length 0 gives an empty file, and the last pass leaves out just the final byte, so cuts fall
  // on the borders between fields as well as inside them.
  for (size_t length = 0; length < file.size(); ++length) {
    WriteBytes(Path("cut.qzr"), file.substr(0, length));
    // A new document for each length, as ExpectUntouched needs one that never held a project.
    CLadrimoDoc document(&m_App);
    EXPECT_FALSE(document.ReadProjectFile(Path("cut.qzr").c_str())) << length;
    ExpectUntouched(document);
  }
}

// What a document holds of its project, as text to compare two documents by; drawing handles
// count only as made or not (each document has its own drawing).
std::string Contents(const CLadrimoDoc& document) {
  // Passports, tiles and rasters enter as counts, images and areas by key. A member added to the
  // document that a read must replace or keep belongs in this text too, or the replace test will
  // not notice it.
  std::ostringstream text;
  text << document.GetPathName() << '|' << document.m_LoadedVersion << '|' << document.m_ProjectionCode << '|'
       << document.m_Datum.code << '|' << document.m_ZoneCode << '|' << document.m_UnitCode << '|'
       << document.m_UserWkt << '|' << document.m_UserEpsgCode << '|'
       << (document.m_pWgs84ToProject != nullptr) << (document.m_pProjectToWgs84 != nullptr) << '|'
       << document.m_ReferenceSurfacePath << '|' << document.m_MinHeight << ".." << document.m_MaxHeight
       << '|' << document.m_UserDEMPath << '|' << document.m_ReferenceSurfaceSource << '|'
       << (document.m_OverviewMosaic.Get() != nullptr) << '|' << (document.m_hRawDEMImage != 0)
       << (document.m_hRawDEMLayer != 0) << (document.m_hOverviewMosaicImage != 0)
       << (document.m_hOverviewMosaicLayer != 0) << (document.m_hHolesLayer != 0) << '|'
       << CadGetLayerCount(document.m_hDrawing) << " layers|" << document.m_Passports.GetCount()
       << " passports|" << document.m_AllImagesLoaded << '|' << document.m_Rasters.GetSize() << " rasters|"
       << document.m_ProjectFolder << '|' << document.m_ProjectName << '|' << document.m_GSD << '|'
       << document.m_Tiles.GetCount() << " tiles|" << document.m_HolesMode << '|';
  for (const CString& key : document.m_ImageOrder) {
    // An image points back to its document. After a read that pointer must be to the document that
    // now holds the image; one to any other document object would add words here and make the
    // comparison fail.
    text << key << (document.FindImage(key)->m_pDoc == &document ? " " : " of another document ");
  }
  for (auto* pair = document.m_Areas.PGetFirstAssoc(); pair; pair = document.m_Areas.PGetNextAssoc(pair)) {
    text << pair->key << (pair->value->m_pDoc == &document ? " " : " of another document ");
  }
  return text.str();
}

// A document that reads a project over another takes the new one whole and keeps nothing of the
// old; a read that fails keeps the old one whole.
TEST_F(ProjectFileTest, AReadReplacesTheWholeProjectOrNothingOfIt) {
  {
    CLadrimoDoc source(&m_App);
    ladrimo::testing::BuildRoundTripProject(source, m_Folder.Path());
    ASSERT_TRUE(source.OnSaveDocument(Path("Round/Round.qzr").c_str()));
  }
  WriteImageFile(Path("a.tif"));
  const std::string smallFile = OneImageOneAreaProject(Path("a.tif"));
  WriteBytes(Path("small.qzr"), smallFile);
  // The image's twelve doubles alone take 96 bytes, so 60 bytes are well short of the whole file.
  WriteBytes(Path("cut.qzr"), smallFile.substr(0, 60));

  // The yardstick: a document that never held another project, read from the same path because the
  // path is part of the text.
  CLadrimoDoc fresh(&m_App);
  ASSERT_TRUE(fresh.ReadProjectFile(Path("Round/Round.qzr").c_str()));
  CLadrimoDoc used(&m_App);
  ASSERT_TRUE(used.ReadProjectFile(Path("small.qzr").c_str()));
  // What the small file does not set, changed as a session would.
  used.MakeHolesLayer();
  // None of these values come from the small file. They show that a failed read keeps session
  // state as well, and that a successful one clears it.
  used.m_HolesMode = 1;
  used.m_Rasters.Add(draw_image_struct{});
  used.m_MinHeight = -5.0;
  used.m_MaxHeight = 5.0;
  used.m_AllImagesLoaded = 0;
  // Taken after the changes, so the failed read is held to the state of the session and not to
  // that of the file.
  const std::string small = Contents(used);

  EXPECT_FALSE(used.ReadProjectFile(Path("cut.qzr").c_str()));
  EXPECT_EQ(Contents(used), small);
  ASSERT_TRUE(used.ReadProjectFile(Path("Round/Round.qzr").c_str()));
  EXPECT_EQ(Contents(used), Contents(fresh));
}

// A count is read before the items it announces, so it has to be judged against what the file can
// hold; with 0x7FFFFFFF images announced and one present, the read must fail and leave the
// document empty.
TEST_F(ProjectFileTest, ImpossibleCountsAndUnknownPassportKindsFailCleanly) {
  WriteImageFile(Path("a.tif"));
  // The parts of a version-108 file, each case replacing one count or kind.
  auto project = [&](int32_t passportCount, int32_t kind, int32_t imageCount, int32_t areaCount,
                     int32_t vertexCount) {
    ArchiveBytes bytes;
    // The contents stay at one passport, one image and one area of three vertices whatever the
    // counts say. The arguments 1, CPT_BCC, 1, 1, 3 therefore describe a readable file, and each
    // case changes one of them.
    WriteHead108(bytes, passportCount, kind, imageCount);
    WriteFrameImage(bytes, 108, Path("a.tif"));
    bytes << areaCount;
    bytes.Str("north") << int32_t{0};
    // The area is written out here and not by WriteArea, which has a fixed vertex count.
    bytes.Str("Default") << vertexCount << 0.0 << 0.0 << 10.0 << 0.0 << 10.0 << 10.0 << int32_t{3}
                         << int32_t{1};
    bytes << 0.0;
    return bytes.Bytes();
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative passport count", project(-1, CPT_BCC, 1, 1, 3)},
      {"huge passport count", project(0x7FFFFFFF, CPT_BCC, 1, 1, 3)},
      {"unknown passport kind", project(1, 7, 1, 1, 3)},
      {"no passport kind", project(1, -1, 1, 1, 3)},
      {"negative image count", project(1, CPT_BCC, -5, 1, 3)},
      {"huge image count", project(1, CPT_BCC, 0x7FFFFFFF, 1, 3)},
      {"negative area count", project(1, CPT_BCC, 1, -1, 3)},
      {"huge area count", project(1, CPT_BCC, 1, 0x40000000, 3)},
      {"negative vertex count", project(1, CPT_BCC, 1, 1, -3)},
      {"huge vertex count", project(1, CPT_BCC, 1, 1, 0x7FFFFFFF)},
  };
  // The same builder with fitting counts must give a file that reads, which ties each failure
  // below to the one value changed.
  WriteBytes(Path("sound.qzr"), project(1, CPT_BCC, 1, 1, 3));
  {
    CLadrimoDoc sound(&m_App);
    ASSERT_TRUE(sound.ReadProjectFile(Path("sound.qzr").c_str()));
  }
  for (const auto& c : cases) {
    WriteBytes(Path("bad.qzr"), c.bytes);
    CLadrimoDoc document(&m_App);
    EXPECT_FALSE(document.ReadProjectFile(Path("bad.qzr").c_str())) << c.what;
    ExpectUntouched(document);
  }
}

// A file of a version this program does not read is refused before anything of it is taken, with
// a message that names the file; the same fields under version 108 read.
TEST_F(ProjectFileTest, VersionsThisProgramDoesNotReadAreRefusedNamingTheFile) {
  WriteImageFile(Path("a.tif"));
  ArchiveBytes bytes;
  WriteHead108(bytes, 1, CPT_BCC, 1);
  WriteFrameImage(bytes, 108, Path("a.tif"));
  bytes << int32_t{0} << 0.5;
  const std::string fields = bytes.Bytes();
  // 108 comes first as the check that the fields themselves are good. 109 and 99 lie just outside
  // the range from 100 to 108; the others are far off, zero or negative.
  for (const int32_t version : {108, std::numeric_limits<int32_t>::max(), 109, 99, 0, -1}) {
    ArchiveBytes head;
    head << version;
    const fs::path path = Path("versioned.qzr");
    // Drops the four bytes of the original version and puts the new number in their place;
    // everything after it stays the same.
    WriteBytes(path, head.Bytes() + fields.substr(4));
    CLadrimoDoc document(&m_App);
    const BOOL read = document.ReadProjectFile(path.c_str());
    if (version == 108) {
      EXPECT_TRUE(read);
      EXPECT_TRUE(document.OpenFailure().IsEmpty());
      continue;
    }
    EXPECT_FALSE(read) << version;
    ExpectUntouched(document);
    const CString& failure = document.OpenFailure();
    // Find gives the position of the text, so 0 means that the message starts with it.
    EXPECT_EQ(failure.Find(CString("Unable to open the project ") + path.c_str() + ":\n"), 0)
        << failure.GetString();
    // The message must also state the version found; Find gives -1 when the text is absent.
    EXPECT_GE(failure.Find(std::to_string(version).c_str()), 0) << failure.GetString();
  }
  EXPECT_TRUE(m_Boxes.Texts().empty());
}

// No ray or footprint can be made of an orientation that is not a number: the project is refused
// on read, naming the file and the image.
TEST_F(ProjectFileTest, FrameImagesWithNonFiniteOrientationsAreRefused) {
  WriteImageFile(Path("a.tif"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    int index;  // 0-2 the centre, 3-11 the rotation, row by row
    double value;
  } cases[] = {{"x not a number", 0, nan},
               {"z infinite", 2, inf},
               {"a rotation term not a number", 7, nan},
               {"a rotation term infinite", 11, -inf}};
  for (const auto& c : cases) {
    ArchiveBytes bytes;
    WriteHead108(bytes, 1, CPT_BCC, 1);
    // The same record as WriteFrameImage writes, laid out by hand so that one of the twelve
    // orientation numbers can be replaced.
    bytes << int32_t{1} << int32_t{0};
    bytes.Str(Path("a.tif").c_str()) << int32_t{0};
    bytes.Str("Camera A");
    const double values[12] = {500000.0, 5000000.0, 1000.0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Index 7 is rotation term 7 - 3 = 4, the middle of the matrix, and index 11 is its last term;
    // the other eleven numbers keep their good values.
    for (int i = 0; i < 12; ++i) bytes << (i == c.index ? c.value : values[i]);
    bytes << int32_t{0} << 0.0;
    WriteBytes(Path("spoilt.qzr"), bytes.Bytes());
    CLadrimoDoc document(&m_App);
    EXPECT_FALSE(document.ReadProjectFile(Path("spoilt.qzr").c_str())) << c.what;
    ExpectUntouched(document);
    EXPECT_EQ(
        document.OpenFailure().Find(CString("Unable to open the project ") + Path("spoilt.qzr").c_str()), 0);
    // The message names the image by its path, so the user can tell which one to mend in a project
    // of many.
    EXPECT_GE(document.OpenFailure().Find(Path("a.tif").c_str()), 0) << c.what;
  }
}

// A project that names a URL as its reference surface or an image makes no connection: paths from
// the file are local files.
TEST_F(ProjectFileTest, PathsFromTheFileNeverReachTheNetwork) {
  // Listens on this machine and counts connections, so an attempt to reach the server is seen even
  // when nothing useful comes of it.
  CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  // Should a path get through to GDAL, the request gives up after two seconds and the test fails
  // by its count instead of hanging.
  CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "2");
  const std::string url = "/vsicurl/http://127.0.0.1:" + std::to_string(server.Port());
  CLadrimoDoc document(&m_App);
  ladrimo::testing::BuildRoundTripProject(document, m_Folder.Path());
  // Set after the project is built, so the paths reach the program through the saved file, as they
  // would from a project made elsewhere.
  document.m_UserDEMPath = (url + "/dem.tif").c_str();
  document.FindImage("img_001")->m_Path = (url + "/img_001.tif").c_str();
  ASSERT_TRUE(document.OnSaveDocument(Path("Round/Round.qzr").c_str()));

  CLadrimoDoc loaded(&m_App);
  ASSERT_TRUE(loaded.ReadProjectFile(Path("Round/Round.qzr").c_str()));
  // A null value removes the option, which is global to the process and would otherwise affect
  // later tests.
  CPLSetConfigOption("GDAL_HTTP_TIMEOUT", nullptr);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(loaded.m_AllImagesLoaded, 0);  // the image is not a local file
  EXPECT_EQ(m_Boxes.Texts().size(), 1u);

  const std::string local = Path("Round/Round.qzr").string();
  const struct {
    std::string path;
    bool local;
  } cases[] = {
      {local, true},
      {url + "/dem.tif", false},
      {"/vsizip/" + local, false},
      {"/vsimem/dem.tif", false},
      {"http://127.0.0.1:9/dem.tif", false},
      {"WMS:http://127.0.0.1:9/wms", false},
      {"<VRTDataset rasterXSize=\"1\" rasterYSize=\"1\"></VRTDataset>", false},
      {Path("Round").string(), false},  // a folder
      {"", false},
  };
  // The rule itself: a path counts as local only when it names a file on disk. GDAL's virtual
  // paths are refused even without a network, as with /vsizip/ before a file that exists; so are
  // dataset descriptions, folders and the empty path.
  for (const auto& c : cases) EXPECT_EQ(IsLocalFilePath(c.path.c_str()), c.local) << c.path;
}

// Every form of a path that names data on a server, as the user DEM and as an image of a project
// file, is refused when the project opens: no request, and the session log names the path.
TEST_F(ProjectFileTest, ServerPathsAsTheUserDemOrAnImageAreRefusedAtOpenNamingThem) {
  CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  std::vector<std::string> lines;
  // Session log lines are collected here, since a refused path is reported there with its full
  // text.
  SetSessionLogSink([&lines](const CString& line) { lines.push_back(line.GetString()); });
  const auto logged = [&lines](const std::string& text) {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  for (const NetworkPath& kind : NetworkPathKinds(server, m_Folder.Path())) {
    CLadrimoDoc document(&m_App);
    ladrimo::testing::BuildRoundTripProject(document, m_Folder.Path());
    document.m_UserDEMPath = kind.path.c_str();
    // The same path serves as reference surface and as image, because the two are opened and
    // logged separately.
    document.FindImage("img_001")->m_Path = kind.path.c_str();
    ASSERT_TRUE(document.OnSaveDocument(Path("Round/Round.qzr").c_str())) << kind.kind;
    // Drops what building and saving logged, so a match below can only come from opening the
    // project.
    lines.clear();

    CLadrimoDoc loaded(&m_App);
    ASSERT_TRUE(loaded.ReadProjectFile(Path("Round/Round.qzr").c_str())) << kind.kind;
    EXPECT_EQ(loaded.m_AllImagesLoaded, 0) << kind.kind;
    EXPECT_TRUE(logged("Reference surface not opened: " + kind.path)) << kind.kind;
    EXPECT_TRUE(logged("Image not opened: " + kind.path)) << kind.kind;
  }
  // The sink refers to the local list of lines, which ends with this test.
  SetSessionLogSink(nullptr);
  // Checked once after the loop: the count covers every kind of path, in saving as well as in
  // opening.
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(ProjectFileTest, AreaNamesThatWouldLeaveTheProjectFolderAreRefused) {
  // Also names whose folder could not be made or deleted: a NUL byte inside, a control character.
  const std::string names[] = {
      "", "..", ".", "../up", "a/b", "ScreenShot", "report", "north\x7f", std::string("north\0/../../x", 14)};
  // The last name is given with its length, 14: five letters, the NUL and eight more characters.
  // Without the length the string would end at the NUL and be plain "north", which is an accepted
  // name.
  for (const std::string& name : names) {
    ArchiveBytes bytes;
    WriteHeader(bytes, 108);
    bytes << int32_t{0};
    // No user DEM, no images and one area, so the area's name is the only unusual thing in the
    // file.
    bytes.Str("") << int32_t{0} << int32_t{0} << int32_t{1};
    WriteArea(bytes, 108, name, "Default");
    bytes << 0.0;
    WriteBytes(Path("named.qzr"), bytes.Bytes());
    CLadrimoDoc document(&m_App);
    // PrintToString writes control characters and the NUL as escapes, which keeps the failing name
    // readable.
    EXPECT_FALSE(document.ReadProjectFile(Path("named.qzr").c_str())) << testing::PrintToString(name);
    ExpectUntouched(document);
  }
}

// The expected bytes are written by hand. A round trip would still pass if writer and reader
// changed together, while this pins the layout that existing files have.
TEST_F(ProjectFileTest, SatelliteProjectsWriteNoPassportsAndRecordsEndAfterTheCoefficients) {
  WriteImageFile(Path("sat.tif"), 10, 10, 1);
  CLadrimoDoc document(&m_App);
  CVorlImage* image = document.AddProjectImage(Path("sat.tif").c_str());
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(image->SetRpcInfo(ladrimo::testing::VerticalRpc()));
  ASSERT_TRUE(document.BuildImageFootprints(image, nullptr));
  ASSERT_TRUE(document.OnSaveDocument(Path("sat.qzr").c_str()));

  ArchiveBytes expected;
  expected << int32_t{108};
  // The document was never given a coordinate system; these are the names written in that case,
  // followed by an empty user WKT and EPSG code 0.
  expected.Str("Not Defined").Str("Non Definito").Str("Appartenenza").Str("Meters").Str("") << int32_t{0};
  expected << int32_t{0};  // no passports
  expected.Str("") << int32_t{0} << int32_t{1} << int32_t{1} << int32_t{0};
  // The RPC flag is 1, and the coefficients follow at once: unlike a frame record, a satellite
  // record has no passport name.
  expected.Str(Path("sat.tif").c_str()) << int32_t{1};
  double values[kRpcRecordDoubles];
  // The conversion also fixes the order in which the coefficients stand in the record.
  RpcInfoToDoubles(ladrimo::testing::VerticalRpc(), values);
  for (double value : values) expected << value;
  expected << int32_t{0} << 0.0;
  EXPECT_EQ(FileContent(Path("sat.qzr")), expected.Bytes());
}

// Needs no document, folder or templates, so it does without the fixture.
TEST(TileRecord, WrittenFromVersion107AndRefusedWithImpossibleCounts) {
  CTile tile;
  tile.m_Name = "tile_001";
  tile.m_Vertices = {{0.0, 0.0}, {10.0, 0.0}, {10.0, 5.0}};
  tile.m_MaxX = 10.0;
  tile.m_MaxY = 5.0;
  ArchiveBytes bytes;
  // The version decides what is written: at 106 the call adds nothing, so the archive then holds
  // just the record of the 107 call.
  tile.Serialize(bytes.Archive(), 106);  // nothing below 107
  EXPECT_TRUE(bytes.Bytes().empty());
  tile.Serialize(bytes.Archive(), 107);
  {
    const std::string stored = bytes.Bytes();
    CMemFile copy(std::vector<BYTE>(stored.begin(), stored.end()));
    CArchive archive(&copy, CArchive::load);
    CTile read;
    // The version must be the one used for writing; a tile record does not carry it.
    read.Serialize(archive, 107);
    EXPECT_TRUE(archive.IsOk());
    EXPECT_EQ(read.m_Name, "tile_001");
    ASSERT_EQ(read.m_Vertices.size(), 3u);
    EXPECT_EQ(read.m_Vertices[2].Y(), 5.0);
    EXPECT_EQ(read.m_MaxX, 10.0);
  }
  // A count below zero, and one far beyond the data: 0x10000000 vertices of two doubles would take
  // 4 GiB, while the 16 bytes that follow hold one vertex.
  for (int32_t count : {-1, 0x10000000}) {
    ArchiveBytes bad;
    bad.Str("t") << count << 1.0 << 2.0;
    const std::string stored = bad.Bytes();
    CMemFile copy(std::vector<BYTE>(stored.begin(), stored.end()));
    CArchive archive(&copy, CArchive::load);
    CTile read;
    read.Serialize(archive, 107);
    // The refusal is reported through the archive's status, which is what the caller has to look
    // at after reading a tile.
    EXPECT_EQ(archive.GetStatus(), CArchive::statusBadData) << count;
    EXPECT_TRUE(read.m_Vertices.empty());
  }
}

}  // namespace
