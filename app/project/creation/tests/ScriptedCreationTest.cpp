// Project creation through its dialogs, answered as a user answers them: a frame project from
// the synthetic scene's images, orientation list and passport, and a satellite project from the
// real Pleiades pair with an SRTM-like reference tile. Each project is reopened and must be equal.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "app/project/ReferenceSurface.h"
#include "app/project/creation/CDialogCreationUi.h"
#include "app/project/creation/CGeoProjectionDlg.h"
#include "app/project/creation/CNewProjectDlg.h"
#include "app/project/creation/CPointsImportDlg.h"
#include "app/project/creation/tests/CreationFixtures.h"
#include "app/project/creation/tests/CreationTestSupport.h"
#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/GRV_Profile.h"
#include "testing/FileContent.h"
#include "testing/TestData.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::Child;
using ladrimo::testing::ChooseInList;
using ladrimo::testing::Drive;
using ladrimo::testing::Screenshot;
using ladrimo::testing::WhenFileDialog;

// The driver of the coordinate system dialog is set up before creation starts, so its wait also
// spans all the work done in the new project dialog.
constexpr int kPatience = 60000;  // milliseconds a driver waits for its dialog

// A fatal assertion in a helper leaves only the helper: a disabled button is reported by name and
// not pressed, and the calling driver goes on.
void Click(QWidget* dialog, const char* button) {
  QPushButton* pushButton = Child<QPushButton>(dialog, button);
  ASSERT_TRUE(pushButton->isEnabled()) << button;
  QTest::mouseClick(pushButton, Qt::LeftButton);
}

// A test first sets up a driver for each dialog, then calls Create(), which runs the dialogs and
// fills m_Document. The document stays alive afterwards as the reference for the reopened project.
class ScriptedCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Location());
    // The location is preset here because no driver types one; the tests then look for the project
    // in a folder of its own name below Location().
    GRV_WriteUserProfileString("Project", "LastLocation", Location().c_str());
  }
  fs::path Location() const { return m_Settings.Path() / "projects"; }

  // Runs creation with the dialogs, the progress shown by a bar of the main window's kind.
  BOOL Create() {
    CDialogCreationUi ui;
    return CProjectCreation(m_Document, ui, &m_Progress).Run();
  }

  // Opens the project file again: everything the file holds must equal what creation made, and
  // writing the opened project gives the same bytes.
  void ExpectReopensEqual(const fs::path& file) {
    // A second document on the same application model reads the file, so nothing held in
    // m_Document can stand in for a value the file lacks.
    CLadrimoDoc opened(&m_App);
    ASSERT_TRUE(opened.OnOpenDocument(file.c_str()));
    EXPECT_EQ(opened.m_ProjectionCode, m_Document.m_ProjectionCode);
    EXPECT_EQ(opened.m_ZoneCode, m_Document.m_ZoneCode);
    EXPECT_STREQ(opened.GetDatum().name, m_Document.GetDatum().name);
    EXPECT_EQ(opened.m_ReferenceSurfaceSource, m_Document.m_ReferenceSurfaceSource);
    EXPECT_EQ(opened.m_ReferenceSurfacePath, m_Document.m_ReferenceSurfacePath);
    EXPECT_EQ(opened.m_Passports.GetCount(), m_Document.m_Passports.GetCount());
    // Equal sizes are a precondition of the loop, which uses one index for both orders.
    ASSERT_EQ(opened.m_ImageOrder.GetSize(), m_Document.m_ImageOrder.GetSize());
    for (INT_PTR i = 0; i < opened.m_ImageOrder.GetSize(); ++i) {
      // Each side looks up the name at position i of its own order, so a changed order shows up as
      // differing paths.
      const CVorlImage* made = m_Document.FindImage(m_Document.m_ImageOrder[i]);
      const CVorlImage* read = opened.FindImage(opened.m_ImageOrder[i]);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->m_Path, made->m_Path);
      EXPECT_EQ(read->IsSatellite(), made->IsSatellite());
      EXPECT_EQ(read->m_Orientation.GetN().X(), made->m_Orientation.GetN().X());
      EXPECT_EQ(read->m_Orientation.GetRotMat(), made->m_Orientation.GetRotMat());
      EXPECT_EQ(read->m_PassportName, made->m_PassportName);
    }
    // The copy has another name in the same folder. Comparing its bytes also covers whatever the
    // file holds beyond the fields checked above.
    const fs::path again = file.parent_path() / "Again.qzr";
    ASSERT_TRUE(opened.OnSaveDocument(again.c_str()));
    EXPECT_EQ(quivane::testing::FileContent(again), quivane::testing::FileContent(file));
    fs::remove(again);
  }

  // The order of the members matters: m_Document takes the address of m_App, so the model must be
  // constructed before it and destroyed after it.
  ladrimo::testing::CPrivateSettings m_Settings;
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CTimeToCompleteBar m_Progress;
};

TEST_F(ScriptedCreation, FrameImagesWithTheirOrientationListAndPassport) {
  const auto& scene = ladrimo::testing::FrameScene();
  GRV_WriteUserProfileString(kSrtmSection, kSrtmFolderKey, scene.files.srtmFolder.c_str());
  CMessageBoxAnswers boxes;
  int importedRows = 0;
  // This only registers the driver; it acts once Create() below opens the dialog. The captured
  // locals must therefore live until Create() returns.
  Drive<CNewProjectDlg>(
      [&](CNewProjectDlg* dialog) {
        QTest::keyClicks(Child<QLineEdit>(dialog, "m_Name"), "Frames");
        // The passport goes into the store, then it is chosen.
        WhenFileDialog({scene.files.passport});
        // The answer to the file dialog is prepared before the press, since the press itself opens
        // that dialog and would otherwise wait with nobody to answer.
        Click(dialog, "m_ImportPassport");
        ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Passport"), "synthetic-camera.bcc"));
        // The orientation list, with every row imported.
        WhenFileDialog({scene.files.orientations});
        // One press of m_ChooseOrientations leads through two dialogs, the file choice and then
        // the point list, so both answers must be ready before it.
        Drive<CPointsImportDlg>([&](CPointsImportDlg* import) {
          // The count is taken before the import closes the dialog and is compared with the
          // scene's 8 rows after creation.
          importedRows = import->SelectedPointCount();
          Screenshot(import, "points-import");
          Click(import, "m_Import");
        });
        Click(dialog, "m_ChooseOrientations");
        WhenFileDialog(scene.images);
        Click(dialog, "m_AddImages");
        ASSERT_TRUE(
            ChooseInList(Child<QComboBox>(dialog, "m_ReferenceSurface"), "No Reference Surface Available"));
        Screenshot(dialog, "new-project-frames");
        Click(dialog, "m_OK");
      },
      kPatience);
  // This driver is also registered before Create(), as the dialog appears only after the new
  // project dialog was accepted.
  Drive<CGeoProjectionDlg>(
      [&](CGeoProjectionDlg* dialog) {
        ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Projection"), "UTM"));
        EXPECT_EQ(Child<QComboBox>(dialog, "m_Datum")->currentText(), "World Geodetic System 1984");
        ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Zone"), "32 N"));
        Screenshot(dialog, "coordinate-system-frames");
        Click(dialog, "m_OK");
      },
      kPatience);
  ASSERT_TRUE(Create());
  EXPECT_EQ(importedRows, 8);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
  const fs::path folder = Location() / "Frames";
  // The file names are built from the typed project name, here "Frames", with a suffix for each
  // product.
  for (const char* file : {"Frames.qzr", "Frames_Ref.gtif", "Frames_Ref.tfw", "Frames_RawDEM.jpg"}) {
    EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(folder / "ScreenShot"));
  EXPECT_EQ(m_Document.m_ImageOrder.GetSize(), 8);
  EXPECT_EQ(m_Document.m_ZoneCode, 32);
  EXPECT_NE(m_Document.FirstPassport(), nullptr);
  EXPECT_EQ(m_Progress.GetPos(), 0);  // every loop hands the bar back at 0
  ExpectReopensEqual(folder / "Frames.qzr");
}

TEST_F(ScriptedCreation, TheRealSatellitePairWithAnSrtmLikeTile) {
  const fs::path first = quivane::testing::DataPath("rpc/img_01.tif");
  const fs::path second = quivane::testing::DataPath("rpc/img_02.tif");
  // Without the image pair the test is skipped rather than failed, before any driver is
  // registered.
  if (first.empty() || second.empty())
    GTEST_SKIP() << "rpc/img_01.tif and img_02.tif are missing from the test data";
  const fs::path tiles = m_Settings.Path() / "support";
  // The tile must be on disk and its folder in the settings before creation runs, because the
  // heights checked at the end come from it.
  ladrimo::testing::WriteReunionTile(tiles);
  GRV_WriteUserProfileString(kSrtmSection, kSrtmFolderKey, tiles.c_str());
  CMessageBoxAnswers boxes;
  Drive<CNewProjectDlg>(
      [&](CNewProjectDlg* dialog) {
        QTest::keyClicks(Child<QLineEdit>(dialog, "m_Name"), "Pair");
        ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Passport"), "*Satellite*"));
        // With the satellite entry chosen no orientation list can be picked, so this test goes
        // straight on to the images.
        EXPECT_FALSE(Child<QPushButton>(dialog, "m_ChooseOrientations")->isEnabled());
        WhenFileDialog({first, second});
        Click(dialog, "m_AddImages");
        EXPECT_EQ(dialog->ImageCount(), 2);
        ASSERT_TRUE(
            ChooseInList(Child<QComboBox>(dialog, "m_ReferenceSurface"), "No Reference Surface Available"));
        Screenshot(dialog, "new-project-satellite");
        Click(dialog, "m_OK");
      },
      kPatience);
  Drive<CGeoProjectionDlg>(
      [&](CGeoProjectionDlg* dialog) {
        // The system of the pair's centre, preset from the images.
        EXPECT_EQ(Child<QComboBox>(dialog, "m_Projection")->currentText(), "UTM");
        EXPECT_EQ(Child<QComboBox>(dialog, "m_Datum")->currentText(), "World Geodetic System 1984");
        EXPECT_EQ(Child<QComboBox>(dialog, "m_Zone")->currentText(), "40 S");
        Screenshot(dialog, "coordinate-system-satellite");
        Click(dialog, "m_OK");
      },
      kPatience);
  ASSERT_TRUE(Create());
  EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
  // The sign of the zone code carries the hemisphere: "40 S" gives -40, while "32 N" in the frame
  // test gives 32.
  EXPECT_EQ(m_Document.m_ZoneCode, -40);
  // The satellite entry in the passport list adds no passport to the project, which agrees with
  // the empty passport name of the image below.
  EXPECT_EQ(m_Document.m_Passports.GetCount(), 0);
  ASSERT_EQ(m_Document.m_ImageOrder.GetSize(), 2);
  const CVorlImage* image = m_Document.FindImage("img_01");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->IsSatellite());
  EXPECT_EQ(image->m_PassportName, "");
  // The reference grid covers the pair's ground (UTM 40 S about E 359 670..360 195,
  // N 7 651 445..7 652 018) at the tile's heights.
  const fs::path folder = Location() / "Pair";
  GDALDataset* grid =
      GDALDataset::Open((folder / "Pair_Ref.gtif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(grid, nullptr);
  // g[0] and g[3] are the top left corner, g[1] the cell width and g[5] the row step, negative in
  // a north-up grid. The right edge is thus g[0] + g[1] * columns and the bottom edge g[3] + g[5]
  // * rows.
  double g[6];
  grid->GetGeoTransform(g);
  EXPECT_LT(g[0], 359670.0);
  EXPECT_GT(g[0] + g[1] * grid->GetRasterXSize(), 360195.0);
  EXPECT_GT(g[3], 7652018.0);
  EXPECT_LT(g[3] + g[5] * grid->GetRasterYSize(), 7651445.0);
  GDALClose(grid);
  // Both ends of the height range are bounded, so cells without data or left at zero that entered
  // the range would show up here.
  EXPECT_GT(m_Document.m_MinHeight, 2100.0);
  EXPECT_LT(m_Document.m_MaxHeight, 2500.0);
  EXPECT_TRUE(fs::is_regular_file(folder / "Pair_RawDEM.jpg"));
  EXPECT_TRUE(fs::is_directory(folder / "ScreenShot"));
  ExpectReopensEqual(folder / "Pair.qzr");
}

}  // namespace
