// The shapefile attribute question: sorted entries, the stored choice, OK without a choice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "app/shell/imports/CShapeFileFieldsDlg.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/tools/GRV_Profile.h"
#include "testing/TemporaryFolder.h"

namespace {

// Gives the tests a profile folder of their own and three attribute names, added out of order so
// that a sorted list can be told from an unsorted one.
class ShapeFileFieldsDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before a test reads or writes the profile. The new folder holds no stored
    // choice, and the user's own settings stay untouched.
    setenv("QUIVANE_CONFIG_DIR", (m_Folder / "config").c_str(), 1);
    m_Fields.Add("NAME");
    m_Fields.Add("AREA");
    m_Fields.Add("BKG_KEY");
  }
  void TearDown() override { unsetenv("QUIVANE_CONFIG_DIR"); }

  quivane::testing::TemporaryFolder m_Folder{"shp-fields"};
  CStringArray m_Fields;
};

TEST_F(ShapeFileFieldsDlgTest, WithoutAStoredChoiceOkAsksForOne) {
  CShapeFileFieldsDlg dialog;
  dialog.SetFields(&m_Fields);
  // Answers the warning that the first OK brings up, so that the click returns and the handler can
  // go on.
  CMessageBoxAnswers boxes;
  QStringList entries;
  WhenModal<CShapeFileFieldsDlg>([&](CShapeFileFieldsDlg* shown) {
    for (int i = 0; i < shown->FieldList()->count(); ++i) entries << shown->FieldList()->itemText(i);
    EXPECT_EQ(shown->FieldList()->currentIndex(), -1);
    // click() runs the dialog's OK handling before it returns, so the next line already sees the
    // result.
    shown->Buttons()->button(QDialogButtonBox::Ok)->click();  // nothing selected: stays
    EXPECT_TRUE(shown->isVisible());
    shown->FieldList()->setCurrentIndex(shown->FieldList()->findText("NAME"));
    if (const char* folder = std::getenv("QUIVANE_SCREENSHOT_DIR")) {
      shown->grab().save(QString("%1/shapefile_fields.png").arg(folder));
    }
    // Now that an entry is selected, the same button closes the dialog and DoModal returns IDOK.
    shown->Buttons()->button(QDialogButtonBox::Ok)->click();
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(entries, (QStringList{"AREA", "BKG_KEY", "NAME"}));
  EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Select a tile field before!"});
  EXPECT_EQ(dialog.GetFieldName(), "NAME");
  // Reads the profile directly, to show that OK stored the name and did not just hand it to the
  // caller.
  char stored[64] = {};
  GRV_GetUserProfileString("Tiles", "SHPField", "", stored, sizeof stored);
  EXPECT_STREQ(stored, "NAME");
}

TEST_F(ShapeFileFieldsDlgTest, TheStoredChoiceIsSelectedWhenOffered) {
  // Written before the dialog is shown, because the stored choice is read when the dialog is
  // initialised.
  GRV_WriteUserProfileString("Tiles", "SHPField", "BKG_KEY");
  CShapeFileFieldsDlg dialog;
  dialog.SetFields(&m_Fields);
  WhenModal<CShapeFileFieldsDlg>([](CShapeFileFieldsDlg* shown) {
    EXPECT_EQ(shown->FieldList()->currentText(), "BKG_KEY");
    shown->Buttons()->button(QDialogButtonBox::Ok)->click();
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetFieldName(), "BKG_KEY");

  // A stored attribute that this file lacks selects nothing.
  GRV_WriteUserProfileString("Tiles", "SHPField", "bkg_key");
  CShapeFileFieldsDlg other;
  other.SetFields(&m_Fields);
  WhenModal<CShapeFileFieldsDlg>([](CShapeFileFieldsDlg* shown) {
    // "bkg_key" differs from the offered "BKG_KEY" in case alone, so this also shows that the
    // comparison respects case.
    EXPECT_EQ(shown->FieldList()->currentIndex(), -1);
    // Cancel works without a selection; the demand for one belongs to OK.
    shown->Buttons()->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(other.DoModal(), IDCANCEL);
}

}  // namespace
