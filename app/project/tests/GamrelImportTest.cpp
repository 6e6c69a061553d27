// The Gamrel import: .gbx files written field by field become projects whose tie-point grid has
// the values worked out by hand; damaged files and cancelled questions leave no project file.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "app/project/CGamrelImport.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "app/project/tests/ArchiveBytes.h"
#include "app/project/tests/GbxFixtures.h"
#include "app/project/tests/ProjectFixtures.h"
#include "app/project/tests/SurfaceFixtures.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/GRV_Profile.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::GbxBytes;
using ladrimo::testing::GbxContent;
using ladrimo::testing::WriteBytes;
using quivane::testing::TemporaryFolder;

// Answers of the import's questions.
class CScriptedGamrelUi : public CGamrelImportUi {
 public:
  // The chosen argument works both ways: it arrives with the import's preset and leaves with the
  // answer. The preset must be recorded before it is overwritten.
  BOOL AskReferenceSurface(int& chosen, CString& dem) override {
    presetChoice = chosen;
    chosen = choice;
    dem = userDem;
    return !cancelReference;
  }
  BOOL AskProjectFolder(const CString& start, CString& chosen) override {
    startFolder = start;
    chosen = folder;
    return !cancelFolder;
  }
  // Records the question, its images and whether Cancel was offered, then consumes the next
  // scripted answer.
  int AskAboutImages(const CString& message, const std::vector<CString>& images, BOOL showCancel) override {
    questions.push_back(message);
    listed.push_back(images);
    cancelOffered.push_back(showCancel);
    // A test that scripts no answers, or too few, gets No; without this check front() on an empty
    // vector would be undefined behaviour.
    if (answers.empty()) return IDNO;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  BOOL AskImagesFolder(CString& chosen) override {
    chosen = imagesFolder;
    return !cancelImagesFolder;
  }
  // Reports success without making a window, which lets the import run to its end in a test.
  BOOL AttachWindow(CLadrimoDoc&) override { return TRUE; }
  void Log(const char* text) override { log.emplace_back(text); }

  // A presetChoice still at -1 means that the reference question was not asked.
  int choice = CGamrelImport::kTiePointGrid, presetChoice = -1;
  CString userDem, folder, startFolder, imagesFolder;
  bool cancelReference = false, cancelFolder = false, cancelImagesFolder = false;
  std::vector<int> answers;
  std::vector<CString> questions, log;
  // Entry i here, in questions and in cancelOffered belongs to the same call of AskAboutImages.
  std::vector<std::vector<CString>> listed;
  std::vector<BOOL> cancelOffered;
};

// The tie points: a lattice of 41 x 41 points 10 m apart from (0, 0) in the shifted frame, on the
// plane z = 0.02 x + 0.01 y + 5, stored with the offset (1000, 2000, 100).
constexpr double kOffset[3] = {1000.0, 2000.0, 100.0};
// The surface is a plane, so linear interpolation between lattice points reproduces it and the
// expected height at a cell centre comes straight from this formula. At (157, 243) it gives 3.14 +
// 2.43 + 5 = 10.57.
double PlaneZ(double x, double y) { return 0.02 * x + 0.01 * y + 5.0; }

// Holds a folder tree with three images, an empty project folder, two passports and a document.
// Tests describe a .gbx through Content, write it with WriteGbx and run the import on it with
// scripted answers.
class GamrelImportTest : public ::testing::Test {
 protected:
  // GDAL's drivers are registered first, because the image files written below and the grids
  // opened later depend on them.
  void SetUp() override {
    ladrimo::testing::RegisterGdal();
    // The passport width of 600 pixels is what enters the grid extents expected below; the image
    // files themselves are written much smaller.
    m_CameraA = ladrimo::testing::MakePassport(CPT_BCC, "Camera A", 600, 400);
    m_CameraB = ladrimo::testing::MakePassport(CPT_BCC, "Camera B", 600, 400);
    for (const char* name : {"IMG_1.tif", "IMG_2.tif", "IMG_3.tif"}) {
      ladrimo::testing::WriteImageFile(m_Folder / "flight" / name, 60, 40, 1);
    }
    fs::create_directories(m_Folder / "project");
    m_Ui.folder = (m_Folder / "project").c_str();
  }

  // Three images 200 m above the tie points under their centres (unshifted heights 108, 111 and
  // 114), 30 mm lens and 6 um pixels: a ground sample distance of 0.04 each.
  GbxContent Content(int version, const fs::path& imageFolder) const {
    // The content borrows the passports through raw pointers, so it must not outlive the fixture
    // that owns them.
    GbxContent content;
    content.version = version;
    content.passports = {m_CameraA.get()};
    // Files below 207 carry a single passport, so Camera B exists from 207 on, although the second
    // image names it in every version.
    if (version >= 207) content.passports.push_back(m_CameraB.get());
    // Takes positions in the shifted frame and adds the offset. The image at (100, 100) has plane
    // height 8 and so a stored centre of (1100, 2100, 308). Zero angles make the camera look
    // straight down.
    const auto image = [&](const char* name, double x, double y, const char* passport) {
      return ladrimo::testing::GbxImage{
          (imageFolder / name).string(),     1,         kOffset[0] + x, kOffset[1] + y,
          kOffset[2] + PlaneZ(x, y) + 200.0, {0, 0, 0}, passport};
    };
    content.images = {image("IMG_1.tif", 100, 100, "Camera A"), image("IMG_2.tif", 200, 200, "Camera B"),
                      image("IMG_3.tif", 300, 300, "Camera A")};
    return content;
  }

  // Writes the .gbx together with its tie points and offset, and returns the path. The path is
  // fixed, so a second call replaces the earlier files; its stem "survey" gives the project and
  // its grids their names.
  fs::path WriteGbx(const GbxContent& content) {
    const fs::path path = m_Folder / "gamrel" / "survey.gbx";
    fs::create_directories(path.parent_path());
    WriteBytes(path, GbxBytes(content));
    std::vector<Wml::Point3<double>> points;
    for (int j = 0; j <= 40; ++j) {
      for (int i = 0; i <= 40; ++i) {
        const double x = i * 10.0, y = j * 10.0;
        // Points are stored with the offset added: the last one, (400, 400) at height 17, becomes
        // (1400, 2400, 117). The offset text passed below must agree with kOffset, or the grid
        // would land elsewhere.
        points.emplace_back(x + kOffset[0], y + kOffset[1], PlaneZ(x, y) + kOffset[2]);
      }
    }
    ladrimo::testing::WriteGamrelTiePoints(path, "1000 2000 100", points);
    return path;
  }

  // Works on the fixture's document and answers. Tests that import again after a first run make a
  // new document instead.
  BOOL Import(const fs::path& gbx) {
    CGamrelImport import(m_Document, m_Ui);
    return import.Run(gbx.c_str());
  }

  fs::path ProjectFile() const { return m_Folder / "project" / "survey.qzr"; }

  // The order of the members matters: the document is constructed with a pointer to the
  // application model, so the model must come first and be destroyed after it.
  TemporaryFolder m_Folder{"gamrel-import"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CScriptedGamrelUi m_Ui;
  std::unique_ptr<CCameraPassport> m_CameraA, m_CameraB;
};

// Version 203 has one passport for all images and 208 names one per image, so the two rounds
// differ in the passports saved but must give the same grid.
TEST_F(GamrelImportTest, VersionsMakeAProjectOnTheTiePointGrid) {
  for (int version : {203, 208}) {
    SCOPED_TRACE(version);
    // Clears the first round's output. A leftover survey.qzr would bring up the question about
    // replacing it, and the check for no message boxes would fail.
    fs::remove_all(m_Folder / "project");
    fs::create_directories(m_Folder / "project");
    CLadrimoDoc document(&m_App);
    CGamrelImport import(document, m_Ui);
    CMessageBoxAnswers boxes;
    // The temporary path returned by WriteGbx lives until the end of the full expression, so its
    // c_str() stays valid while Run uses it.
    ASSERT_TRUE(import.Run(WriteGbx(Content(version, m_Folder / "flight")).c_str()));
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(m_Ui.presetChoice, CGamrelImport::kTiePointGrid);
    EXPECT_EQ(m_Ui.startFolder, CString((m_Folder / "gamrel").string()));
    EXPECT_EQ(m_Ui.log.back(), "Project created - Session started");
    ASSERT_TRUE(fs::exists(ProjectFile()));
    EXPECT_TRUE(fs::exists(m_Folder / "project" / "survey_RawDEM.jpg"));
    EXPECT_TRUE(fs::is_directory(m_Folder / "project" / "ScreenShot"));

    // The project as it was saved.
    CLadrimoDoc reopened(&m_App);
    ASSERT_TRUE(reopened.OnOpenDocument(ProjectFile().c_str()));
    EXPECT_EQ(reopened.m_ZoneCode, CLadrimoAppModel::ZoneNameToCode("32 N"));
    // The tie-point grid is saved as source 2; the SRTM test further down expects 0 for its grid.
    EXPECT_EQ(reopened.m_ReferenceSurfaceSource, 2);
    ASSERT_EQ(reopened.m_ImageOrder.GetSize(), 3);
    // The records from the last to the first.
    EXPECT_EQ(reopened.FindImage(reopened.m_ImageOrder[0])->m_PassportName, "Camera A");
    EXPECT_EQ(reopened.FindImage(reopened.m_ImageOrder[0])->m_Path,
              CString((m_Folder / "flight" / "IMG_3.tif").string()));
    EXPECT_EQ(reopened.FindImage(reopened.m_ImageOrder[1])->m_PassportName,
              version >= 207 ? "Camera B" : "Camera A");
    EXPECT_EQ(reopened.m_Passports.GetCount(), version >= 207 ? 2 : 1);

    // The grid: cell 250 x 0.04 = 10; extent the tie points under the centres (100 to 300),
    // widened by 600 px x 0.04 x 2 = 48 on every side: 52 to 348, 29 cells, in the unshifted frame.
    const fs::path grid = m_Folder / "project" / "survey_Gamrel.gtif";
    EXPECT_EQ(reopened.m_ReferenceSurfacePath, CString(grid.string()));
    GDALDataset* dataset = GDALDataset::Open(grid.c_str(), GDAL_OF_RASTER);
    ASSERT_NE(dataset, nullptr);
    double transform[6] = {};
    // GDAL gives the upper left corner and the cell size. With the offset added, the west edge 52
    // becomes 1052 and the north edge 348 becomes 2348; the row step is negative because rows run
    // south.
    dataset->GetGeoTransform(transform);
    EXPECT_DOUBLE_EQ(transform[0], 1052.0);
    EXPECT_DOUBLE_EQ(transform[1], 10.0);
    EXPECT_DOUBLE_EQ(transform[3], 2348.0);
    EXPECT_DOUBLE_EQ(transform[5], -10.0);
    // 296 m at 10 m per cell is 29.6, and the part cell is dropped.
    EXPECT_EQ(dataset->GetRasterXSize(), 29);
    EXPECT_EQ(dataset->GetRasterYSize(), 29);
    EXPECT_NE(std::string(dataset->GetProjectionRef()).find("32N"), std::string::npos);
    float value = 0.0f;
    // Reads the single cell in column 10, row 10, which must hold 110.57: the plane's height there
    // plus the offset of 100.
    ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 10, 10, 1, 1, &value, 1, 1, GDT_Float32, 0, 0),
              CE_None);
    // The cell's centre: x = 52 + 10.5 x 10 = 157, y = 348 - 10.5 x 10 = 243 (shifted frame).
    EXPECT_NEAR(value, PlaneZ(157.0, 243.0) + kOffset[2], 1e-3);
    // The limits are in the unshifted frame: above 100 and below 117, the height of the tie point
    // at (400, 400). Heights saved without the offset would fall below the lower limit.
    EXPECT_GT(reopened.m_MinHeight, kOffset[2]);
    EXPECT_LT(reopened.m_MaxHeight, kOffset[2] + PlaneZ(400, 400));
    EXPECT_LT(reopened.m_MinHeight, reopened.m_MaxHeight);
    // The caller owns a dataset obtained from Open and has to close it.
    GDALClose(dataset);
  }
}

// Runs one failure after another and expects the exact messages, in order, and no project file.
TEST_F(GamrelImportTest, FailuresLeaveNoProjectFile) {
  // Also puts the tie points and the offset in place, so the cases below fail through the answers
  // or the .gbx and not for lack of those files.
  const fs::path gbx = WriteGbx(Content(208, m_Folder / "flight"));
  const std::string bytes = GbxBytes(Content(208, m_Folder / "flight"));
  // Spoils the second image, which is why the expected message names IMG_2.tif.
  const auto NotFiniteCentre = [this] {
    GbxContent content = Content(208, m_Folder / "flight");
    content.images[1].z = std::numeric_limits<double>::quiet_NaN();
    return GbxBytes(content);
  };
  struct Case {
    const char* name;
    std::function<void(CScriptedGamrelUi&)> script;
    std::string fileBytes;  // empty: the good file
    std::vector<CString> messages;
  };
  // The expected texts include the file's path, and for a non-finite centre the image as well. The
  // version bytes are given with an explicit length because the string contains NUL bytes.
  const std::vector<Case> cases = {
      {"reference choice cancelled",
       [](CScriptedGamrelUi& ui) { ui.cancelReference = true; },
       "",
       {"Process aborted"}},
      {"folder cancelled", [](CScriptedGamrelUi& ui) { ui.cancelFolder = true; }, "", {"Process aborted"}},
      {"truncated",
       [](CScriptedGamrelUi&) {},
       bytes.substr(0, bytes.size() / 2),
       {CString("Unable to read GBX file: the file is incomplete or damaged\n") + gbx.c_str()}},
      {"unknown version",
       [](CScriptedGamrelUi&) {},
       std::string("\xD1\x00\x00\x00", 4),
       {CString("GBX file version not supported\n") + gbx.c_str()}},
      {"an image centre that is not a number",
       [](CScriptedGamrelUi&) {},
       NotFiniteCentre(),
       {CString("Unable to read GBX file: an image's projection centre or angles are not finite numbers\n") +
        gbx.c_str() + "\nImage: " + (m_Folder / "flight" / "IMG_2.tif").c_str()}},
      {"one image kept", [](CScriptedGamrelUi&) {}, "", {"Insufficient number of images"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New answers for each case, so a cancellation scripted in one does not reach the next.
    CScriptedGamrelUi ui;
    ui.folder = m_Ui.folder;
    c.script(ui);
    std::string fileBytes = c.fileBytes.empty() ? bytes : c.fileBytes;
    // This case is built here because its content comes from the fixture. With the include flag
    // cleared on two of the three records, one image is left, which is too few.
    if (std::string(c.name) == "one image kept") {
      GbxContent content = Content(208, m_Folder / "flight");
      content.images[1].include = 0;
      content.images[2].include = 0;
      fileBytes = GbxBytes(content);
    }
    WriteBytes(gbx, fileBytes);
    CLadrimoDoc document(&m_App);
    CMessageBoxAnswers boxes;
    CGamrelImport import(document, ui);
    EXPECT_FALSE(import.Run(gbx.c_str()));
    // The comparison covers the whole list, so an additional box fails the case as much as a
    // missing one.
    EXPECT_EQ(boxes.Texts(), c.messages);
    EXPECT_FALSE(fs::exists(ProjectFile()));
  }
}

// Follows an image that is not where the file says through three runs: cancelled at the question,
// cancelled at the folder, and found.
TEST_F(GamrelImportTest, ImagesAreLookedForInTheFoldersTheUserNames) {
  const fs::path moved = m_Folder / "moved";
  fs::create_directories(moved);
  // IMG_2 now exists in the moved folder alone, so the first search cannot find it.
  fs::rename(m_Folder / "flight" / "IMG_2.tif", moved / "IMG_2.tif");
  // The file names its images with Windows paths.
  GbxContent content = Content(208, m_Folder / "flight");
  // The search has to take the file name after the last backslash, which is an ordinary character
  // in a Linux path.
  content.images[1].path = "D:\\survey\\flight\\IMG_2.tif";
  // This image does exist on disk, so it is not in the first question; it is reported in the
  // second one, about images that are not valid.
  content.images[2].passport = "Camera Z";  // no such passport in the file
  const fs::path gbx = WriteGbx(content);

  // Cancel: nothing made.
  m_Ui.answers = {IDCANCEL};
  EXPECT_FALSE(Import(gbx));
  EXPECT_EQ(m_Ui.log.back(), "Process aborted by the user");
  ASSERT_EQ(m_Ui.listed.size(), 1u);
  EXPECT_EQ(m_Ui.listed[0], std::vector<CString>{"D:\\survey\\flight\\IMG_2.tif"});
  // Cancel is offered for images that were not found, but not in the later question about invalid
  // ones.
  EXPECT_TRUE(m_Ui.cancelOffered[0]);

  // Yes, and a cancelled folder question: aborted.
  CScriptedGamrelUi cancelled;
  cancelled.folder = m_Ui.folder;
  cancelled.answers = {IDYES};
  cancelled.cancelImagesFolder = true;
  {
    // The inner block ends this set of message box answers before the next one is created further
    // down.
    CMessageBoxAnswers boxes;
    CLadrimoDoc document(&m_App);
    CGamrelImport import(document, cancelled);
    EXPECT_FALSE(import.Run(gbx.c_str()));
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Process aborted"});
  }

  // Yes with the folder, then Yes to the image of the unknown passport: it is left out, which
  // leaves two images.
  CScriptedGamrelUi found;
  found.folder = m_Ui.folder;
  found.imagesFolder = moved.c_str();
  // The first Yes leads to the folder question and the second accepts the loss of the invalid
  // image. With one answer the script would fall back to No for the second.
  found.answers = {IDYES, IDYES};
  CLadrimoDoc document(&m_App);
  CGamrelImport import(document, found);
  CMessageBoxAnswers boxes;
  ASSERT_TRUE(import.Run(gbx.c_str()));
  ASSERT_EQ(found.questions.size(), 2u);
  EXPECT_EQ(found.questions[1], "Following images are not valid.\nContinue anyway?");
  EXPECT_EQ(found.listed[1], std::vector<CString>{CString((m_Folder / "flight" / "IMG_3.tif").string())});
  EXPECT_FALSE(found.cancelOffered[1]);
  // IMG_3 is left out, so two images remain. IMG_2 comes after IMG_1, although records are
  // otherwise taken from last to first, because it is added when the named folder is searched.
  ASSERT_EQ(document.m_ImageOrder.GetSize(), 2);
  // Found in the second pass.
  EXPECT_EQ(document.FindImage(document.m_ImageOrder[1])->m_Path, CString((moved / "IMG_2.tif").string()));
}

TEST_F(GamrelImportTest, AnExistingProjectIsReplacedOnlyWhenTheUserAgrees) {
  const fs::path gbx = WriteGbx(Content(207, m_Folder / "flight"));
  // The text is 16 bytes long, which the size checks below use to tell whether the file was
  // replaced.
  WriteBytes(ProjectFile(), "an older project");
  {
    CMessageBoxAnswers boxes{IDNO};
    EXPECT_FALSE(Import(gbx));
    // Declining gives two boxes: the question itself and then the notice that the process was
    // aborted.
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_NE(boxes.Texts()[0].Find("already exists"), -1);
    EXPECT_EQ(boxes.Texts()[1], "Process aborted");
  }
  EXPECT_EQ(fs::file_size(ProjectFile()), 16u);
  CMessageBoxAnswers boxes{IDYES};
  // The fixture's document has been through the refused import, so the accepted one starts with a
  // new document.
  CLadrimoDoc document(&m_App);
  CGamrelImport import(document, m_Ui);
  EXPECT_TRUE(import.Run(gbx.c_str()));
  EXPECT_GT(fs::file_size(ProjectFile()), 16u);
}

// The SRTM way: the images of a project in UTM 19 N over the tile N44W072, 3000 m up, looking
// down; the support folder is the profile's.
TEST_F(GamrelImportTest, TheSrtmReferenceGridKeepsTheTilesCellInProjectUnits) {
  // Must come before the profile is written, so that the support folder goes into this test's
  // configuration and not into the user's.
  setenv("QUIVANE_CONFIG_DIR", (m_Folder / "config").c_str(), 1);
  const fs::path support = m_Folder / "support";
  fs::create_directories(support);
  GRV_WriteUserProfileString("SRTM", "Folder", support.c_str());

  OGRSpatialReference wgs84, utm;
  wgs84.SetWellKnownGeogCS("WGS84");
  // Makes the transformation take longitude first. With the axis order of the authority's
  // definition GDAL would expect latitude first.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  utm.SetWellKnownGeogCS("WGS84");
  utm.SetUTM(19, TRUE);
  std::unique_ptr<OGRCoordinateTransformation> toUtm(OGRCreateCoordinateTransformation(&wgs84, &utm));
  ASSERT_NE(toUtm, nullptr);
  GbxContent content = Content(208, m_Folder / "flight");
  content.zone = "19 N";
  double lon[3] = {-71.52, -71.5, -71.48}, lat[3] = {44.5, 44.51, 44.5};
  // Transforms in place: from here on lon holds eastings and lat northings, both in metres,
  // including in the extent checks at the end.
  ASSERT_TRUE(toUtm->Transform(3, lon, lat));
  for (int i = 0; i < 3; ++i) {
    content.images[i].x = lon[i];
    content.images[i].y = lat[i];
    // The centres replace those from Content, so these images do not carry the fixture's offset.
    content.images[i].z = 3000.0;
  }
  const fs::path gbx = WriteGbx(content);
  m_Ui.choice = CGamrelImport::kSrtmReference;

  {
    // No tile in the support folder.
    CMessageBoxAnswers boxes;
    EXPECT_FALSE(Import(gbx));
    // Questions keeps the box type along with the text, which allows the check for the stop icon.
    ASSERT_EQ(boxes.Questions().size(), 1u);
    EXPECT_EQ(boxes.Questions()[0].text, "Unable to get SRTM dataset!");
    EXPECT_TRUE(boxes.Questions()[0].type & MB_ICONSTOP);
    EXPECT_EQ(m_Ui.log.back(), "Unable to get SRTM dataset!");
    EXPECT_FALSE(fs::exists(ProjectFile()));
  }
  // The tile is copied after the failing run, so that run really finds an empty support folder.
  if (ladrimo::testing::CopySrtmTile(support).empty()) {
    // Unset on the skip path as well, so that later tests in this process do not use this test's
    // configuration folder.
    unsetenv("QUIVANE_CONFIG_DIR");
    GTEST_SKIP() << "srtm/N44W072.hgt is missing from the test data";
  }
  CLadrimoDoc document(&m_App);
  CGamrelImport import(document, m_Ui);
  CMessageBoxAnswers boxes;
  ASSERT_TRUE(import.Run(gbx.c_str()));
  unsetenv("QUIVANE_CONFIG_DIR");
  EXPECT_TRUE(boxes.Texts().empty());
  const fs::path grid = m_Folder / "project" / "survey_Ref.gtif";
  EXPECT_EQ(document.m_ReferenceSurfacePath, CString(grid.string()));
  EXPECT_EQ(document.m_ReferenceSurfaceSource, 0);
  EXPECT_TRUE(fs::exists(m_Folder / "project" / "survey_Ref.tfw"));
  GDALDataset* dataset = GDALDataset::Open(grid.c_str(), GDAL_OF_RASTER);
  ASSERT_NE(dataset, nullptr);
  double g[6] = {};
  // g[1] is the cell width in metres. The expected square of equal area has a side of about 78.2
  // m.
  dataset->GetGeoTransform(g);
  // One cell of 3 arc seconds at 44.5 N, 92.6 m by 66.1 m, as a square of the same area in metres
  // (not a count of cells used as metres).
  EXPECT_NEAR(g[1], std::sqrt(92.6 * 66.1), 1.0);
  // The centres, widened by 600 px x the largest ground sample distance (at least
  // (3000 - 1908) / 30 mm x 6 um = 0.22 m) x 2 on every side.
  EXPECT_LT(g[0], std::min(lon[0], lon[1]) - 600 * 0.22 * 2);
  // The margin is 600 x 0.22 x 2 = 264 m beyond the northernmost centre. The ground sample
  // distance used is a lower bound, so the comparison is one-sided.
  EXPECT_GT(g[3], lat[1] + 600 * 0.22 * 2);
  EXPECT_GT(g[0] + dataset->GetRasterXSize() * g[1], lon[2]);
  GDALClose(dataset);
  // Wide limits on purpose: they catch the SRTM void value of -32768 taken as a height, without
  // fixing the terrain's exact range.
  EXPECT_GT(document.m_MinHeight, 100.0);
  EXPECT_LT(document.m_MaxHeight, 2000.0);
}

}  // namespace
