/*
 * Runs real modal loops of CDialog and checks their results, the timer and the init and cancel
 * handlers. Two small dialogs record which handlers ran; they are ended from a timer, from
 * OnInitDialog or from outside through WhenModal.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc-ui/testing/ModalDriver.h"

namespace {

// A job dialog as the product dialogs have it: a one-shot timer 100 starts the job.
class CJobDialog : public CDialog {
 public:
  std::vector<CString> events;
  bool endAtInit = false;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    events.push_back("init");
    // Leaves before SetTimer, so the job is never scheduled.
    if (endAtInit) {
      EndDialog(IDABORT);
      return TRUE;
    }
    SetTimer(100, 20);
    return TRUE;
  }
  void OnTimer(UINT_PTR id) override {
    if (id != 100) return;
    // A timer repeats until killed; stopping it first keeps the job to one run.
    KillTimer(100);
    events.push_back("job");
    EndDialog(IDOK);
  }
};

class CCountingDialog : public CDialog {
 public:
  int initCount = 0;
  int cancelCount = 0;

 protected:
  BOOL OnInitDialog() override {
    ++initCount;
    return TRUE;
  }
  void OnCancel() override {
    ++cancelCount;
    CDialog::OnCancel();
  }
};

}  // namespace

TEST(CDialog, TimerRunsTheJobOnceAndEndsTheModalLoop) {
  CJobDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.events, (std::vector<CString>{"init", "job"}));
  // OnTimer has already killed timer 100, so there is none left to kill.
  EXPECT_FALSE(dialog.KillTimer(100));
}

TEST(CDialog, EndDialogInOnInitDialogReturnsWithoutShowing) {
  CJobDialog dialog;
  dialog.endAtInit = true;
  EXPECT_EQ(dialog.DoModal(), IDABORT);
  EXPECT_FALSE(dialog.isVisible());
}

TEST(CDialog, EscapeGoesThroughOnCancelAndInitRunsAtEachDoModal) {
  CCountingDialog dialog;
  // Must be set up before DoModal, which blocks until the dialog ends; the polling timer then
  // fires inside the modal loop.
  WhenModal<CCountingDialog>([](CCountingDialog* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  WhenModal<CCountingDialog>([](CCountingDialog* shown) { shown->EndDialog(IDYES); });
  EXPECT_EQ(dialog.DoModal(), IDYES);
  EXPECT_EQ(dialog.initCount, 2);
  // The second run ends through EndDialog directly, so OnCancel is counted only for the Escape
  // key.
  EXPECT_EQ(dialog.cancelCount, 1);
}

// A period beyond the longest timer runs at the longest, as MFC's SetTimer does, never fails.
TEST(CDialog, ATimerLongerThanTheLongestRunsAtTheLongest) {
  CCountingDialog dialog;
  EXPECT_EQ(dialog.SetTimer(7, 0xFFFFFFFFu), 7u);
  EXPECT_TRUE(dialog.KillTimer(7));
}
