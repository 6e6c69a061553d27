/*
 * Drives both input and list dialogs with simulated mouse and key events while DoModal blocks.
 * Each test first registers a callback with WhenModal and only then opens the dialog; the callback
 * checks the widgets and ends the dialog. The result code and the value are checked after DoModal
 * has returned, so a callback has to close its dialog on the path it tests.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/common/dialogs/CMessageListDlg.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/mfc-ui/testing/WidgetScreenshot.h"

namespace {

// Searches all descendants by Qt object name and gives null when none matches, so the names used
// in the tests must stay equal to those in the form.
QPushButton* ButtonNamed(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(name); }

void ClickDialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  // Takes the first button box found, which suits dialogs that have just one.
  auto* box = dialog->findChild<QDialogButtonBox*>();
  QTest::mouseClick(box->button(which), Qt::LeftButton);
}

}  // namespace

// The double is shown through "%f", so 0.5 appears with six decimals, but the typed "0.25" comes
// back as it stands and is not reformatted to "0.250000".
TEST(CInputValueDlg, ShowsTheValueAndReturnsWhatWasTyped) {
  CInputValueDlg dialog(0.5);
  dialog.m_Caption = "Enter new area name";
  WhenModal<CInputValueDlg>([](CInputValueDlg* shown) {
    EXPECT_EQ(shown->windowTitle(), "Enter new area name");
    auto* edit = shown->findChild<QLineEdit*>();
    EXPECT_EQ(edit->text(), "0.500000");
    EXPECT_EQ(shown->focusWidget(), edit);
    // Makes the result independent of the selection: without it, typing into an unselected field
    // would add to "0.500000".
    edit->clear();
    QTest::keyClicks(edit, "0.25");
    Screenshot(*shown, "input-value-dialog");
    ClickDialogButton(shown, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetValue(), "0.25");
}

// The question is shown in the dialog, not only in its title, and the value's unit after it.
TEST(CInputValueDlg, ShowsTheQuestionAndTheUnitInTheDialog) {
  const struct {
    const char* caption;
    const char* unit;
  } cases[] = {
      {"Target GSD", "m"},
      {"Starting screen capturing: please insert time (<sec>.<msec>) between each frame", "s"},
      {"Enter new template name", ""},
      {"", ""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.caption);
    CInputValueDlg dialog(1.5);
    dialog.m_Caption = item.caption;
    dialog.m_Unit = item.unit;
    WhenModal<CInputValueDlg>([&item](CInputValueDlg* shown) {
      QStringList texts;
      for (const QLabel* label : shown->findChildren<QLabel*>()) {
        // The dialog hides an unused label instead of removing it, so findChildren still returns
        // it and only its visibility tells whether the user sees it.
        if (label->isVisible()) texts << label->text();
      }
      QStringList expected;
      if (*item.caption) expected << item.caption;
      if (*item.unit) expected << item.unit;
      // The order of findChildren follows the widget tree, not the screen, so both lists are
      // sorted before they are joined. For the first case both give "Target GSD|m", as capitals
      // sort before small letters; for the last case both are empty.
      texts.sort();
      expected.sort();
      EXPECT_EQ(texts.join("|").toStdString(), expected.join("|").toStdString());
      if (*item.unit) Screenshot(*shown, "input-value-dialog-with-unit");
      ClickDialogButton(shown, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
}

TEST(CInputValueDlg, CancelKeepsTheInitialValue) {
  // An int selects the "%d" constructor, which gives "8"; the double 8.0 would give "8.000000".
  CInputValueDlg dialog(8);
  WhenModal<CInputValueDlg>([](CInputValueDlg* shown) {
    EXPECT_TRUE(shown->windowTitle().isEmpty());
    auto* edit = shown->findChild<QLineEdit*>();
    edit->clear();
    QTest::keyClicks(edit, "12");
    ClickDialogButton(shown, QDialogButtonBox::Cancel);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.GetValue(), "8");
  EXPECT_EQ(dialog.GetInitialValue(), "8");

  // Leading zeros survive because the value stays text; passed as the number 1 it would read "1".
  CInputValueDlg name(CString("001"));
  // The key goes to the dialog and not to a button, which covers accepting the value by keyboard
  // without editing it.
  WhenModal<CInputValueDlg>([](CInputValueDlg* shown) { QTest::keyClick(shown, Qt::Key_Return); });
  EXPECT_EQ(name.DoModal(), IDOK);
  EXPECT_EQ(name.GetValue(), "001");
}

TEST(CMessageListDlg, ListsTheLinesAndAnswersYesNoCancel) {
  const std::vector<CString> missing = {"IMG_0001", "IMG_0002"};
  // The last row has no Cancel button to click and closes the window instead, yet expects the same
  // IDCANCEL as the row that clicks Cancel.
  const struct {
    int showCancel;
    const char* button;  // clicked; null closes the window
    int result;
  } cases[] = {
      {1, "m_Yes", IDYES},
      {1, "m_No", IDNO},
      {1, "m_Cancel", IDCANCEL},
      {0, nullptr, IDCANCEL},
  };
  for (const auto& item : cases) {
    CMessageListDlg dialog(
        "Unable to find following images.\nWould you like to select additional images folder?", missing,
        item.showCancel);
    WhenModal<CMessageListDlg>([&item](CMessageListDlg* shown) {
      EXPECT_EQ(shown->windowTitle(), "Ladrimo");
      auto* list = shown->findChild<QListWidget*>();
      // Must hold before the next line, because QListWidget::item gives null for a row that does
      // not exist.
      ASSERT_EQ(list->count(), 2);
      EXPECT_EQ(list->item(1)->text(), "IMG_0002");
      EXPECT_EQ(ButtonNamed(shown, "m_Cancel")->isVisible(), item.showCancel != 0);
      EXPECT_TRUE(ButtonNamed(shown, "m_Yes")->isVisible());
      if (item.showCancel) Screenshot(*shown, "message-list-dialog");
      if (item.button) {
        QTest::mouseClick(ButtonNamed(shown, item.button), Qt::LeftButton);
      } else {
        shown->close();  // the close box
      }
    });
    EXPECT_EQ(dialog.DoModal(), item.result) << (item.button ? item.button : "close box");
  }
}
