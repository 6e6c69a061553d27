/*
 * Tests the rules that turn message box flags into buttons, default and escape answers and icons,
 * and then who answers a box. The newest live CMessageBoxAnswers comes first, then the installed
 * presenter, and the default button when neither is there. A scope also records the questions it
 * gets, including those it leaves to the default.
 */
#include <gtest/gtest.h>

#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"

TEST(AfxMessageBox, ButtonSetsDefaultsAndEscape) {
  // An escape answer of 0 means that the box has none: Yes/No and Abort/Retry/Ignore have no
  // Cancel button, while a lone OK also serves as the escape answer.
  const struct {
    UINT type;
    std::vector<int> buttons;
    int defaultAnswer;
    int escapeAnswer;
  } cases[] = {
      {MB_OK, {IDOK}, IDOK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
      {MB_YESNO, {IDYES, IDNO}, IDYES, 0},
      {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, 0},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, 0},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON4, {IDYES, IDNO}, IDYES, 0},  // no fourth button: the first
  };
  for (const auto& item : cases) {
    EXPECT_EQ(MessageBoxButtons(item.type), item.buttons) << item.type;
    EXPECT_EQ(MessageBoxDefaultAnswer(item.type), item.defaultAnswer) << item.type;
    EXPECT_EQ(MessageBoxEscapeAnswer(item.type), item.escapeAnswer) << item.type;
  }
}

TEST(AfxMessageBox, AddsMfcDefaultIconOnlyWhenNoneIsGiven) {
  EXPECT_EQ(MessageBoxTypeWithIcon(MB_OK), MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(MessageBoxTypeWithIcon(MB_OKCANCEL), MB_OKCANCEL | MB_ICONEXCLAMATION);
  EXPECT_EQ(MessageBoxTypeWithIcon(MB_YESNO), MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(MessageBoxTypeWithIcon(MB_YESNOCANCEL), MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(MessageBoxTypeWithIcon(MB_OK | MB_ICONINFORMATION), MB_OK | MB_ICONINFORMATION);
  // Retry/Cancel gets no icon added, unlike the OK and Yes/No sets.
  EXPECT_EQ(MessageBoxTypeWithIcon(MB_RETRYCANCEL), MB_RETRYCANCEL);
}

TEST(CMessageBoxAnswers, AnswersInOrderAndRecordsEveryQuestion) {
  CMessageBoxAnswers answers{IDNO, IDCANCEL};
  EXPECT_EQ(AfxMessageBox("Run full process?", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(AfxMessageBox("Close Gaps?", MB_YESNOCANCEL), IDCANCEL);
  // The queue is empty: the default button answers and the question is counted.
  EXPECT_EQ(AfxMessageBox("Process aborted", MB_OK | MB_ICONWARNING), IDOK);
  EXPECT_EQ(AfxMessageBox("Delete?", MB_YESNO | MB_DEFBUTTON2), IDNO);

  const auto questions = answers.Questions();
  ASSERT_EQ(questions.size(), 4u);
  EXPECT_EQ(questions[0].text, "Run full process?");
  // The recorded type already includes the added icon, not just the flags passed by the caller.
  EXPECT_EQ(questions[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(questions[2].type, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(questions[3].answer, IDNO);
  // Four questions met two queued answers, so two fell to the default button.
  EXPECT_EQ(answers.Unanswered(), 2);
}

TEST(CMessageBoxAnswers, NewestScopeAnswersAndOuterResumes) {
  CMessageBoxAnswers outer{IDYES};
  {
    CMessageBoxAnswers inner([](const CString& text, UINT) { return text == "Skip?" ? IDNO : 0; });
    EXPECT_EQ(AfxMessageBox("Skip?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox("Other", MB_YESNO | MB_DEFBUTTON2), IDNO);  // callback gave 0: default
    EXPECT_EQ(inner.Unanswered(), 1);
  }
  EXPECT_EQ(AfxMessageBox("Outer?", MB_YESNO), IDYES);
  // The two questions inside the block were recorded by the inner scope alone, so the outer one
  // lists just its own.
  EXPECT_EQ(outer.Texts(), std::vector<CString>{"Outer?"});
}

TEST(AfxMessageBox, PresenterAnswersWhenNoTestScopeIsLive) {
  std::vector<UINT> seen;
  // The presenter is shared by the whole process and this one refers to the local seen, so the
  // previous one is put back before the test ends.
  const MessageBoxPresenter previous = SetMessageBoxPresenter([&seen](const CString&, UINT type) {
    seen.push_back(type);
    return IDRETRY;
  });
  EXPECT_EQ(AfxMessageBox("Retry?", MB_RETRYCANCEL), IDRETRY);
  {
    CMessageBoxAnswers answers{IDCANCEL};
    EXPECT_EQ(AfxMessageBox("Retry?", MB_RETRYCANCEL), IDCANCEL);
  }
  SetMessageBoxPresenter(previous);
  // One entry for two boxes: the live scope answered the second before the presenter was reached.
  EXPECT_EQ(seen, std::vector<UINT>{MB_RETRYCANCEL});
  // Nobody to ask: the default button.
  if (!previous) {
    EXPECT_EQ(AfxMessageBox("Nobody", MB_YESNO | MB_DEFBUTTON2), IDNO);
  }
}
