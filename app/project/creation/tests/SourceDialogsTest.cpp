// The reference-dataset source dialogs: "SRTM Source" (the tile folder and the remote flag in the
// settings) and "Raw DEM Selection" (the raw DEM of an imported project).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/project/ProfileText.h"
#include "app/project/ReferenceSurface.h"
#include "app/project/creation/CRawDEMSelectionDlg.h"
#include "app/project/creation/CSRTMSourceDlg.h"
#include "app/project/creation/DialogSupport.h"
#include "app/project/creation/tests/CreationFixtures.h"
#include "app/project/creation/tests/CreationTestSupport.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/tools/GRV_Profile.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::Child;
using ladrimo::testing::ChooseInList;
using ladrimo::testing::Drive;
using ladrimo::testing::Screenshot;

class SRTMSourceDlgTest : public ::testing::Test {
 protected:
  INT_PTR Run(std::function<void(CSRTMSourceDlg*)> action) {
    Drive<CSRTMSourceDlg>(std::move(action));
    CSRTMSourceDlg dialog;
    return dialog.DoModal();
  }
  static CString Stored(const char* key) { return GetProfileText(kSrtmSection, key, "(none)"); }

  ladrimo::testing::CPrivateSettings m_Settings;
  CMessageBoxAnswers m_Boxes;
};

TEST_F(SRTMSourceDlgTest, NoRemoteSourceIsOfferedAndOkNeedsAFolderOfTiles) {
  const INT_PTR result = Run([](CSRTMSourceDlg* dialog) {
    // The program has no remote source: the folder is the setting, open to change at once.
    EXPECT_FALSE(Child<QCheckBox>(dialog, "m_UseRemote")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "m_UseRemote")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "m_Folder")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(dialog, "m_PickFolder")->isEnabled());
    EXPECT_EQ(ToCString(Child<QLineEdit>(dialog, "m_Folder")->text()), DefaultSrtmFolder());
    // The default folder of a fresh install holds no tile.
    QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    Screenshot(dialog, "srtm-source-fresh");
    QTest::mouseClick(Child<QPushButton>(dialog, "m_Cancel"), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(m_Boxes.Texts(), std::vector<CString>{"Please select a valid SRTM folder!"});
  EXPECT_EQ(Stored(kSrtmFolderKey), "(none)");
}

TEST_F(SRTMSourceDlgTest, AFolderIsStoredWhenItHoldsTiffFilesInAnyCase) {
  const fs::path empty = m_Settings.Path() / "empty";
  const fs::path tiles = m_Settings.Path() / "tiles";
  fs::create_directories(empty);
  ladrimo::testing::WriteReunionTile(tiles);
  fs::rename(tiles / "S22E055.tif", tiles / "S22E055.TIF");
  std::ofstream(tiles / "broken.tif") << "not a raster";  // listed by no one, counted by OK
  const INT_PTR result = Run([&](CSRTMSourceDlg* dialog) {
    // A folder without tiles is refused with the dialog left open.
    ladrimo::testing::WhenFolderDialog(empty);
    QTest::mouseClick(Child<QPushButton>(dialog, "m_PickFolder"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    ladrimo::testing::WhenFolderDialog(tiles);
    QTest::mouseClick(Child<QPushButton>(dialog, "m_PickFolder"), Qt::LeftButton);
    auto* list = Child<QListWidget>(dialog, "m_Tiles");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "S22E055.TIF");
    Screenshot(dialog, "srtm-source");
    QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  const std::vector<CString> expected = {"No valid SRTM dataset found inside selected folder!",
                                         "Please select a valid SRTM folder!"};
  EXPECT_EQ(m_Boxes.Texts(), expected);
  EXPECT_EQ(Stored(kSrtmRemoteKey), "0");
  EXPECT_EQ(fs::path(Stored(kSrtmFolderKey).ToStdString()), tiles);
  EXPECT_EQ(SrtmSupportFolders().front(), tiles);  // where creation looks first
  // Opened again, the folder is where the user left it.
  Run([&](CSRTMSourceDlg* dialog) {
    EXPECT_FALSE(Child<QCheckBox>(dialog, "m_UseRemote")->isChecked());
    EXPECT_EQ(fs::path(Child<QLineEdit>(dialog, "m_Folder")->text().toStdString()), tiles);
    QTest::mouseClick(Child<QPushButton>(dialog, "m_Cancel"), Qt::LeftButton);
  });
}

TEST(RawDEMSelectionDlg, TheChoiceIsTheItemsValue) {
  const struct {
    const char* item;  // null: the selection as the dialog starts
    int choice;
    const char* text;
  } cases[] = {
      {nullptr, 0, ""}, {"Gamrel Tie-Points", 2, ""}, {"Use Reference Surface", 1, "Use Reference Surface"}};
  for (const auto& c : cases) {
    Drive<CRawDEMSelectionDlg>([&](CRawDEMSelectionDlg* dialog) {
      auto* list = Child<QComboBox>(dialog, "m_DEMList");
      EXPECT_EQ(list->count(), 3);
      EXPECT_EQ(list->currentText(), "No Reference Surface Available");
      if (c.item) {
        ASSERT_TRUE(ChooseInList(list, c.item));
      } else {
        Screenshot(dialog, "raw-dem-selection");
      }
      QTest::mouseClick(Child<QPushButton>(dialog, "m_OK"), Qt::LeftButton);
    });
    CRawDEMSelectionDlg dialog;
    dialog.m_Choice = 2;  // as the Gamrel import presets it
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_Choice, c.choice);
    EXPECT_EQ(dialog.m_ChoiceText, c.text);
  }
}

}  // namespace
