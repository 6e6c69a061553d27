// The point-list import dialog driven as a user drives it: the file as it splits with the
// settings, columns assigned by their headers' menus, angles converted, rows imported by image
// name, unreadable rows listed, the selection written out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <sstream>

#include "app/project/creation/CPointsImportDlg.h"
#include "app/project/creation/tests/CreationTestSupport.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/tools/GRV_Profile.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::Child;
using ladrimo::testing::ClickHeader;
using ladrimo::testing::Drive;
using ladrimo::testing::Screenshot;
using ladrimo::testing::WhenPopupMenu;

class PointsImportDlgTest : public ::testing::Test {
 protected:
  fs::path Write(const char* name, const std::string& content) const {
    const fs::path path = m_Settings.Path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Runs the dialog on the file with the action; the dialog's result.
  INT_PTR Run(const fs::path& file, std::function<void(CPointsImportDlg*)> action) {
    Drive<CPointsImportDlg>(std::move(action));
    CPointsImportDlg dialog(0, file.c_str(), &m_Map);
    return dialog.DoModal();
  }

  ladrimo::testing::CPrivateSettings m_Settings;
  COrientationMap m_Map;
  CMessageBoxAnswers m_Boxes;
};

TEST_F(PointsImportDlgTest, CommentsSeparatorsAndLineEndsShapeTheRows) {
  const fs::path file = Write("eo.txt",
                              "# name X Y Z omega phi kappa\r\nIMG_1, 10, 20, 30, 0, 0, 0\r\n"
                              " # a blank first: data\r\n\r\nimg_2, 11, 21, 31, 0, 0, 0\r\n");
  Run(file, [](CPointsImportDlg* dialog) {
    EXPECT_EQ(dialog->ParsedRowCount(), 3);      // the comment and the empty lines are skipped
    EXPECT_EQ(dialog->ParsedColumnCount(), 13);  // ", " leaves an empty column after each comma
    EXPECT_EQ(dialog->SelectedPointCount(), 3);  // opened with a file: every point selected
    EXPECT_FALSE(Child<QPushButton>(dialog, "m_Browse")->isEnabled());
    // Separators typed: only the comma; the lists follow at once.
    QLineEdit* separators = Child<QLineEdit>(dialog, "m_Separators");
    separators->selectAll();
    QTest::keyClicks(separators, ",");
    EXPECT_EQ(dialog->ParsedColumnCount(), 7);
    EXPECT_EQ(dialog->PointText(0, 0), "img_1");  // lower case in the points list
    // Comment characters compare with the first character as it is: "i" hides "img_2", not "IMG_1".
    QLineEdit* comments = Child<QLineEdit>(dialog, "m_Comments");
    comments->selectAll();
    QTest::keyClicks(comments, "#i");
    EXPECT_EQ(dialog->ParsedRowCount(), 2);
    static_cast<QDialog*>(dialog)->reject();
  });
  // The settings were stored as typed.
  char stored[16];
  GRV_GetUserProfileString(kPointFileSection, "Separators", "", stored, sizeof stored);
  EXPECT_STREQ(stored, ",");
  GRV_GetUserProfileString(kPointFileSection, "Comments", "", stored, sizeof stored);
  EXPECT_STREQ(stored, "#i");
}

// Where a cell's picture differs from its background (the colour at its left edge): its text,
// whatever the row's colour.
std::vector<bool> TextPixels(const QImage& cell) {
  const QRgb background = cell.pixel(2, cell.height() / 2);
  std::vector<bool> text;
  for (int y = 0; y < cell.height(); ++y) {
    for (int x = 0; x < cell.width(); ++x) text.push_back(cell.pixel(x, y) != background);
  }
  return text;
}

// Image ids of one flight differ near their end: two ids too long for their column must still be
// told apart on screen (the picture of one cell differs from the other's).
TEST_F(PointsImportDlgTest, LongIdsThatDifferNearTheirEndLookDifferent) {
  const fs::path file = Write("eo.txt",
                              "FLIGHT_20230612_STRIP_A_CAMERA_RGB_IMAGE_0001 10 20 30 0 0 0\n"
                              "FLIGHT_20230612_STRIP_A_CAMERA_RGB_IMAGE_0002 11 21 31 0 0 0\n");
  Run(file, [](CPointsImportDlg* dialog) {
    auto* points = Child<QTableWidget>(dialog, "m_Points");
    dialog->resize(700, dialog->height());
    QApplication::processEvents();
    const QImage shown = Screenshot(points, "points-import-long-ids");
    const QRect first = points->visualItemRect(points->item(0, 0)).translated(points->viewport()->pos());
    const QRect second = points->visualItemRect(points->item(1, 0)).translated(points->viewport()->pos());
    ASSERT_GT(points->fontMetrics().horizontalAdvance(points->item(0, 0)->text()), first.width());  // cut
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(TextPixels(shown.copy(first)), TextPixels(shown.copy(second)));
    static_cast<QDialog*>(dialog)->reject();
  });
}

TEST_F(PointsImportDlgTest, HeadersAssignColumnsAndMenusConvertAngles) {
  // Kappa first, then the name, X, Y, Z, omega, phi in degrees.
  const fs::path file =
      Write("eo.txt", "90;C:\\flight\\IMG_0001.JPG;100;200;300;0;180\n45;img_0002;1;2;3;0;0\n");
  GRV_WriteUserProfileString(kPointFileSection, "Separators", ";");
  const INT_PTR result = Run(file, [](CPointsImportDlg* dialog) {
    auto* parsed = Child<QTableWidget>(dialog, "m_Parsed");
    auto* points = Child<QTableWidget>(dialog, "m_Points");
    const std::pair<int, const char*> assignments[] = {
        {1, "-> ID"}, {2, "-> X"}, {3, "-> Y"}, {4, "-> Z"}, {5, "-> Omega"}, {6, "-> Phi"}, {0, "-> Kappa"}};
    for (const auto& [column, entry] : assignments) {
      WhenPopupMenu(entry);
      ClickHeader(parsed->horizontalHeader(), column);
    }
    EXPECT_EQ(dialog->PointText(0, 0), "c:\\flight\\img_0001.jpg");
    EXPECT_EQ(dialog->PointText(0, 6), "90");
    for (const int field : {5, 6}) {
      WhenPopupMenu("DEG to RAD");
      ClickHeader(points->horizontalHeader(), field);
    }
    EXPECT_EQ(dialog->PointText(0, 5), "3.141593");
    EXPECT_EQ(dialog->PointText(1, 6), "0.785398");
    WhenPopupMenu("Change sign to column");
    ClickHeader(points->horizontalHeader(), 3);
    EXPECT_EQ(dialog->PointText(0, 3), "-300.000");
    // The list was rebuilt by the assignments: its rows are chosen again.
    EXPECT_EQ(dialog->SelectedPointCount(), 0);
    QTest::mouseClick(Child<QPushButton>(dialog, "m_SelectAll"), Qt::LeftButton);
    Screenshot(dialog, "points-import-assigned");
    QTest::mouseClick(Child<QPushButton>(dialog, "m_Import"), Qt::LeftButton);
  });
  ASSERT_EQ(result, IDOK);
  ASSERT_EQ(m_Map.GetCount(), 2);
  fenx::COrientation first;
  ASSERT_TRUE(m_Map.Lookup("img_0001", first));  // the folder and the extension are no part of the key
  EXPECT_EQ(first.GetN().Z(), -300.0);
  Wml::Matrix3<double> rotation;
  rotation.FromEulerAnglesXYZ(0.0, 3.141593, 1.570796);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      EXPECT_NEAR(first.GetRotMat()(row, column), rotation(row, column), 1e-12);
  }
}

TEST_F(PointsImportDlgTest, UnreadableRowsAreListedAndTheOthersImported) {
  const fs::path file = Write("eo.txt", "a 1 2 3 0 0 0\nb 1 x 3 0 0 0\nc 1 2 3 0 0\n");
  GRV_WriteUserProfileString(kPointFileSection, "Separators", " ");
  m_Map.SetAt("old", fenx::COrientation(1.0));
  const INT_PTR result = Run(file, [](CPointsImportDlg* dialog) {
    QTest::mouseClick(Child<QPushButton>(dialog, "m_Import"), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(m_Map.GetCount(), 1);  // only "a"; the earlier content is gone
  ASSERT_EQ(m_Boxes.Texts().size(), 1u);
  EXPECT_EQ(
      m_Boxes.Texts()[0],
      "2 rows cannot be imported:\n- row 2 \"b\": Y is not a number\n- row 3 \"c\": Kappa is not a number");
}

TEST_F(PointsImportDlgTest, WithoutSelectionNothingIsImportedOrSaved) {
  const fs::path file = Write("eo.txt", "a 1 2 3 0 0 0\nb 4 5 6 0 0 0\n");
  GRV_WriteUserProfileString(kPointFileSection, "Separators", " ");
  const fs::path saved = m_Settings.Path() / "saved.txt";
  const INT_PTR result = Run(file, [&](CPointsImportDlg* dialog) {
    QTest::mouseClick(Child<QPushButton>(dialog, "m_UnselectAll"), Qt::LeftButton);
    EXPECT_FALSE(Child<QPushButton>(dialog, "m_Import")->isEnabled());
    static_cast<QDialog*>(dialog)->accept();  // Return key: "Make a selection", the dialog stays
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(Child<QPushButton>(dialog, "m_SelectAll"), Qt::LeftButton);
    QTest::keyClicks(Child<QLineEdit>(dialog, "m_OutputSeparator"), ";;");
    ladrimo::testing::WhenFileDialog({saved});
    QTest::mouseClick(Child<QPushButton>(dialog, "m_SaveAs"), Qt::LeftButton);
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(m_Map.GetCount(), 0);
  ASSERT_EQ(m_Boxes.Texts().size(), 1u);
  EXPECT_EQ(m_Boxes.Texts()[0], "Make a selection");
  std::ifstream text(saved);
  std::stringstream content;
  content << text.rdbuf();
  EXPECT_EQ(content.str(), "a;1;2;3;0;0;0\nb;4;5;6;0;0;0\n");
}

TEST_F(PointsImportDlgTest, AnUnreadableFileIsSaidAndAMissingMapEndsAtOnce) {
  Run(m_Settings.Path() / "missing.txt", [](CPointsImportDlg* dialog) {
    EXPECT_EQ(dialog->PointCount(), 0);
    EXPECT_FALSE(Child<QPushButton>(dialog, "m_Import")->isEnabled());
    static_cast<QDialog*>(dialog)->reject();
  });
  ASSERT_FALSE(m_Boxes.Texts().empty());
  EXPECT_EQ(m_Boxes.Texts()[0], "Unable to open the selected file!");
  CPointsImportDlg withoutMap(0, "", nullptr);
  EXPECT_EQ(withoutMap.DoModal(), IDCANCEL);
}

}  // namespace
