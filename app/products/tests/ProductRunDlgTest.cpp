// The product run window's own behaviour, on a window whose run is a script.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/products/common/CProductRunDlg.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"

namespace {

class CScriptedRunDlg : public CProductRunDlg {
 public:
  explicit CScriptedRunDlg(bool prepares) : CProductRunDlg(nullptr, 1), m_Prepares(prepares) {}
  explicit CScriptedRunDlg(int* callersAbortFlag) : CProductRunDlg(nullptr, 1, callersAbortFlag) {}

  using CProductRunDlg::AbortFlag;
  using CProductRunDlg::ConfirmAbort;
  using CProductRunDlg::FindPrepared;
  using CProductRunDlg::RequestAbort;

  int runs = 0;
  bool openAfterClose = false;  // the close box pressed while the run works
  bool foundWhileRunning = false;

 protected:
  bool PrepareRun() override { return m_Prepares; }
  int Run() override {
    ++runs;
    const CRunScope running(this, false);
    reject();
    openAfterClose = isVisible() && IsRunning();
    foundWhileRunning = FindPrepared(CProductRunDlg::staticMetaObject) == this;
    return 42;
  }

 private:
  bool m_Prepares = true;
};

TEST(ProductRunDlg, RunsOnceFromItsTimerRefusesToCloseWhileRunningAndEndsWithTheRunsResult) {
  CScriptedRunDlg dialog(true);
  EXPECT_EQ(42, dialog.DoModal());
  EXPECT_EQ(1, dialog.runs);
  EXPECT_TRUE(dialog.openAfterClose);
  EXPECT_TRUE(dialog.foundWhileRunning);
  EXPECT_FALSE(dialog.IsRunning());

  // Unprepared: ended with IDCANCEL before it is shown, never run, never found.
  CScriptedRunDlg refused(false);
  EXPECT_EQ(IDCANCEL, refused.DoModal());
  EXPECT_EQ(0, refused.runs);
  EXPECT_FALSE(refused.IsPrepared());
  EXPECT_EQ(&dialog, CScriptedRunDlg::FindPrepared(CProductRunDlg::staticMetaObject));
}

TEST(ProductRunDlg, AbortIsAskedOnceAndSetsTheFlagOnlyOnYes) {
  int flag = 0;
  CScriptedRunDlg dialog(&flag);
  QPushButton abort;
  {
    CMessageBoxAnswers answers{IDNO, IDYES};
    EXPECT_FALSE(dialog.ConfirmAbort(&abort));
    EXPECT_EQ(0, flag);
    EXPECT_TRUE(abort.isEnabled());
    EXPECT_TRUE(dialog.ConfirmAbort(&abort));
    EXPECT_EQ(1, flag);
    EXPECT_FALSE(abort.isEnabled());
    ASSERT_EQ(2u, answers.Questions().size());
    EXPECT_EQ(CString("Abort process?"), answers.Questions()[0].text);
  }
  // Without a flag an abort has nothing to set.
  CScriptedRunDlg flagless(static_cast<int*>(nullptr));
  flagless.RequestAbort();
  EXPECT_EQ(nullptr, flagless.AbortFlag());
  EXPECT_EQ(0, flagless.GetAbortFlag());
}

}  // namespace
