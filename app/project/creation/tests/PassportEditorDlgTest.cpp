// The camera-passport editor: values typed in its list, the checks in their order, the passport
// saved under its name into the store, and the question before one is replaced.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/project/creation/COpenCVPassportDlg.h"
#include "app/project/creation/tests/CreationTestSupport.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/photogrammetry/CCameraPassport.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::Child;
using ladrimo::testing::Drive;
using ladrimo::testing::Screenshot;
using Row = COpenCVPassportDlg::Row;

// Fills the editor with a camera of 4000 x 3000 pixels; pixel size and principal point given.
void Fill(COpenCVPassportDlg* dialog, const char* pixelSize, const char* principalX,
          const char* principalY = "1500") {
  // The model, both serial numbers and the date give the file name Cam-1234-5678-01-03-2024.bcc,
  // so every call of this helper leads to the same passport file, whatever pixel size and
  // principal point are given.
  const std::pair<Row, const char*> values[] = {
      {COpenCVPassportDlg::kCameraModel, "Cam"},           {COpenCVPassportDlg::kCameraSerialNumber, "1234"},
      {COpenCVPassportDlg::kLensSerialNumber, "5678"},     {COpenCVPassportDlg::kFocalLength, "35.5"},
      {COpenCVPassportDlg::kPixelSize, pixelSize},         {COpenCVPassportDlg::kK1, "-0.15"},
      {COpenCVPassportDlg::kRasterWidth, "4000"},          {COpenCVPassportDlg::kRasterHeight, "3000"},
      {COpenCVPassportDlg::kPrincipalPointX, principalX},  {COpenCVPassportDlg::kPrincipalPointY, principalY},
      {COpenCVPassportDlg::kCalibrationDate, "01-03-2024"}};
  // Each listed row is written again on every call, so nothing an earlier attempt put in these
  // rows carries over.
  for (const auto& [row, text] : values) dialog->SetValue(row, text);
}

// The editor runs twice on one store: the first pass finds it empty and saves, the second meets
// the file of the first and brings up the question.
TEST(PassportEditorDlg, ChecksSavesAndAsksBeforeReplacing) {
  ladrimo::testing::CPrivateSettings settings;
  const fs::path store = settings.Path() / "passports";
  fs::create_directories(store);
  // The question before replacing is answered No the first time, Yes the second.
  int replaceQuestions = 0;
  // Only texts with "overwrite" raise the counter; the refusals are acknowledged with OK. The
  // first question makes the counter 1 and gets No, the next makes it 2 and gets Yes.
  CMessageBoxAnswers boxes([&](const CString& text, UINT) {
    if (text.Find("overwrite") < 0) return IDOK;
    return ++replaceQuestions == 1 ? IDNO : IDYES;
  });
  // The width is 4000, so 4001 lies one pixel outside it. Rows with a refusal are pressed inside
  // the loop; the others are only filled in, so the press after the loop acts on the last row,
  // 0.006 and 2004.7.
  const struct {
    const char* pixelSize;
    const char* principalX;
    const char* refusal;  // null: saved
  } attempts[] = {{"1.0001", "2000", "Invalid pixel size value!"},
                  {"0.006", "4001", "Invalid Principal Point coordinates!"},
                  {"1", "4000", nullptr},
                  {"0.006", "2004.7", nullptr}};
  for (int i = 0; i < 2; ++i) {
    // The action is handed over before the editor exists and runs during DoModal, hence the copy
    // of i and the references to locals that outlive the call.
    Drive<COpenCVPassportDlg>([&, i](COpenCVPassportDlg* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Select your Passport");
      for (const auto& attempt : attempts) {
        Fill(dialog, attempt.pixelSize, attempt.principalX);
        if (attempt.refusal) {
          QTest::mouseClick(Child<QPushButton>(dialog, "m_Select"), Qt::LeftButton);
          EXPECT_TRUE(dialog->isVisible()) << attempt.refusal;
        } else if (i == 0 && attempt.principalX == std::string("4000")) {
          Screenshot(dialog, "passport-editor");
        }
      }
      // In the first pass this press saves and closes the dialog; in the second it meets the
      // existing file.
      QTest::mouseClick(Child<QPushButton>(dialog, "m_Select"), Qt::LeftButton);
      if (i == 1) {  // answered No: the dialog stays for other values; then Yes
        EXPECT_TRUE(dialog->isVisible());
        QTest::mouseClick(Child<QPushButton>(dialog, "m_Select"), Qt::LeftButton);
      }
    });
    COpenCVPassportDlg editor;
    editor.m_PassportsFolder = store.c_str();
    const INT_PTR result = editor.DoModal();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(fs::path(editor.m_SavedFile.ToStdString()), store / "Cam-1234-5678-01-03-2024.bcc");
  }
  EXPECT_EQ(replaceQuestions, 2);
  // Two passes with two refusals each give four texts, and the first replace question is the
  // fifth.
  const std::vector<CString> expected = {
      "Invalid pixel size value!", "Invalid Principal Point coordinates!", "Invalid pixel size value!",
      "Invalid Principal Point coordinates!",
      "Another passport with same name is already present into the archive. Do "
      "you want to overwrite it?"};
  const std::vector<CString> asked = boxes.Texts();
  // The question comes twice but is listed once, hence 5 + 1 = 6 texts. The size is asserted first
  // because the next line copies five elements.
  ASSERT_EQ(asked.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<CString>(asked.begin(), asked.begin() + 5), expected);
  std::unique_ptr<CCameraPassport> saved(
      CCameraPassport::New(CString((store / "Cam-1234-5678-01-03-2024.bcc").c_str())));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->GetName(), "Cam-1234-5678-01-03-2024");
  EXPECT_EQ(saved->GetPrincipalPointX(), 2004.7);  // as typed
  EXPECT_EQ(saved->GetPixelSize(), 0.006);
  EXPECT_EQ(saved->GetFocalLength(), 35.5);
  EXPECT_EQ(saved->GetK1(), -0.15);
}

// A principal point at the centre of an even-sized image lies on a half pixel: what was typed is
// what the saved passport holds, read back.
TEST(PassportEditorDlg, ThePrincipalPointIsKeptAsTyped) {
  ladrimo::testing::CPrivateSettings settings;
  const fs::path store = settings.Path() / "passports";
  fs::create_directories(store);
  // All cases share one file name, so the second and third must be allowed to replace the passport
  // before them.
  CMessageBoxAnswers boxes{IDYES};
  // For 4000 x 3000 pixels the centre is (4000 - 1) / 2 = 1999.5 and (3000 - 1) / 2 = 1499.5. The
  // other cases try a longer fraction and whole numbers.
  const struct {
    const char* x;
    const char* y;
    double expectedX, expectedY;
  } cases[] = {{"1999.5", "1499.5", 1999.5, 1499.5},
               {"681.385", "1500.25", 681.385, 1500.25},
               {"2000", "1500", 2000, 1500}};
  for (const auto& c : cases) {
    Drive<COpenCVPassportDlg>([&](COpenCVPassportDlg* dialog) {
      Fill(dialog, "0.006", c.x, c.y);
      QTest::mouseClick(Child<QPushButton>(dialog, "m_Select"), Qt::LeftButton);
    });
    COpenCVPassportDlg editor;
    editor.m_PassportsFolder = store.c_str();
    ASSERT_EQ(editor.DoModal(), IDOK) << c.x;
    std::unique_ptr<CCameraPassport> saved(CCameraPassport::New(editor.m_SavedFile));
    ASSERT_NE(saved, nullptr);
    // The comparison is exact, without a tolerance, so any rounding or half-pixel shift between
    // typing and reading back fails here.
    EXPECT_EQ(saved->GetPrincipalPointX(), c.expectedX);
    EXPECT_EQ(saved->GetPrincipalPointY(), c.expectedY);
  }
}

}  // namespace
