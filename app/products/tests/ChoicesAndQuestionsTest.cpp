// The choices and questions before a run: the algorithm of the tile loop, the thread prompt, and
// "Previous Data Found" over the listed areas.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/products/common/CPreviousReconstructionDlg.h"
#include "app/products/common/PreviousResults.h"
#include "app/products/reconstruction/ReconstructionChoices.h"
#include "app/project/CReconstructionArea.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"

namespace {

// Without a passport the partial flag has no effect, so both such cases give kRpc; with one,
// partial 0 gives kCensus and partial 1 gives kSgbm.
TEST(ReconstructionChoices, TheAlgorithmFollowsThePassportsAndThePartialRun) {
  struct Case {
    bool passport;
    int partial;
    TileAlgorithm algorithm;
    int number;  // what the template then hands to the library
  };
  for (const Case& c : {Case{true, 0, TileAlgorithm::kCensus, 8}, Case{true, 1, TileAlgorithm::kSgbm, 5},
                        Case{false, 0, TileAlgorithm::kRpc, 9}, Case{false, 1, TileAlgorithm::kRpc, 9}}) {
    const TileAlgorithm chosen = ChooseReconstructionAlgorithm(c.passport, c.partial);
    EXPECT_EQ(chosen, c.algorithm) << "passport " << c.passport << ", partial " << c.partial;
    // Pins the numeric values as well: renumbering the enum would still pass the check above but
    // fail here.
    EXPECT_EQ(static_cast<int>(chosen), c.number) << "passport " << c.passport << ", partial " << c.partial;
  }
}

// Types each answer into the thread prompt in turn and presses OK (or Cancel for "").
void AnswerThreadPrompts(std::vector<std::string> answers, std::vector<QString>* captions,
                         std::vector<QString>* presets) {
  // Ends the recursion: once the last answer is typed, no further driver is armed.
  if (answers.empty()) return;
  // The answers are captured by value because the callback runs after this call has returned; the
  // two vectors are captured as pointers and must outlive every prompt.
  WhenModal<CInputValueDlg>([answers, captions, presets](CInputValueDlg* dialog) {
    captions->push_back(dialog->windowTitle());
    auto* edit = dialog->findChild<QLineEdit*>();
    presets->push_back(edit->text());
    if (answers.front().empty()) {
      static_cast<QDialog*>(dialog)->reject();
      return;
    }
    // Typing over the selection replaces the preset; without it, "3" would be added to the "4"
    // already there.
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(answers.front()));
    // The driver for the next prompt is armed before this one is accepted, because a rejected
    // number makes AskThreadCount prompt again without returning to the test.
    AnswerThreadPrompts(std::vector<std::string>(answers.begin() + 1, answers.end()), captions, presets);
    static_cast<QDialog*>(dialog)->accept();
  });
}

TEST(ReconstructionChoices, TheThreadPromptAsksAgainUntilANumberInRange) {
  struct Case {
    std::vector<std::string> answers;
    int threads;     // the result
    int complaints;  // "Invalid nbumber of threads..." boxes
  };
  // With a limit of 4, {"-1", "1.5", "1"} is refused twice, hence two boxes, and then returns 1.
  // An empty answer cancels and gives -1 with no box of its own, so {"9", ""} counts only the box
  // for 9.
  const std::vector<Case> cases = {
      {{"3"}, 3, 0}, {{"0", "2"}, 2, 1}, {{"abc", "4"}, 4, 1}, {{"5", "4"}, 4, 1}, {{"-1", "1.5", "1"}, 1, 2},
      {{""}, -1, 0}, {{"9", ""}, -1, 1},
  };
  for (const Case& c : cases) {
    CMessageBoxAnswers boxes;
    std::vector<QString> captions, presets;
    // Armed before AskThreadCount, which does not return until its prompts have been answered.
    AnswerThreadPrompts(c.answers, &captions, &presets);
    EXPECT_EQ(AskThreadCount(4, nullptr), c.threads) << c.answers.front();
    ASSERT_EQ(static_cast<int>(boxes.Questions().size()), c.complaints) << c.answers.front();
    for (const auto& question : boxes.Questions()) {
      EXPECT_EQ(question.text, CString("Invalid nbumber of threads.\nIt must be set between 1 and 4"));
      // The mask isolates the icon bits, so the box's buttons do not affect the comparison.
      EXPECT_EQ(question.type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    }
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.front(), "Number of working CPU threads");
    EXPECT_EQ(presets.front(), "4");
  }
}

// Areas with or without earlier results; the question is answered by a button.
struct AskCase {
  const char* name;
  std::vector<bool> hasResults;
  int button;  // kDeleteAndProceed, kSkipIfPresent or IDCANCEL
  BOOL proceeds;
  // Expected erasures, index by index with hasResults.
  std::vector<bool> erased;
  int questions;
};

TEST(PreviousResults, TheFirstAreaWithResultsAsksOnceForAll) {
  // In "delete cascades" the question comes at index 1, and that one answer also erases areas 3
  // and 4. Skipping proceeds too but erases nothing.
  const std::vector<AskCase> cases = {
      {"delete cascades",
       {false, true, false, true, true},
       CPreviousReconstructionDlg::kDeleteAndProceed,
       TRUE,
       {false, true, false, true, true},
       1},
      {"skip stops the checks",
       {false, true, true},
       CPreviousReconstructionDlg::kSkipIfPresent,
       TRUE,
       {false, false, false},
       1},
      {"cancel ends the run", {true, true}, IDCANCEL, FALSE, {false, false}, 1},
      {"nothing to ask", {false, false}, IDCANCEL, TRUE, {false, false}, 0},
  };
  for (const AskCase& c : cases) {
    // Sized once and never grown, since the listed pointers and the index lambda rely on the
    // elements staying in place.
    std::vector<CReconstructionArea> areas(c.hasResults.size());
    std::vector<CReconstructionArea*> listed;
    for (auto& area : areas) listed.push_back(&area);
    std::vector<bool> erased(areas.size(), false);
    auto index = [&areas](CReconstructionArea& area) { return static_cast<size_t>(&area - areas.data()); };
    const PreviousResults results{
        [&](CReconstructionArea& area) { return c.hasResults[index(area)] && !erased[index(area)]; },
        [&](CReconstructionArea& area) { erased[index(area)] = true; }};
    int questions = 0;
    // No driver is armed when no question is expected, so the IDCANCEL of "nothing to ask" is
    // never clicked.
    if (c.questions > 0) {
      WhenModal<CPreviousReconstructionDlg>([&c, &questions](CPreviousReconstructionDlg* dialog) {
        ++questions;
        EXPECT_EQ(dialog->windowTitle(), "Previous Data Found");
        QAbstractButton* button =
            c.button == CPreviousReconstructionDlg::kDeleteAndProceed ? dialog->DeleteButton()
            : c.button == CPreviousReconstructionDlg::kSkipIfPresent  ? dialog->SkipButton()
                                                                      : dialog->CancelButton();
        QTest::mouseClick(button, Qt::LeftButton);
      });
    }
    BOOL deleted = FALSE;
    EXPECT_EQ(ResolvePreviousResults(listed, results, nullptr, &deleted), c.proceeds) << c.name;
    EXPECT_EQ(erased, c.erased) << c.name;
    // Proceeding alone does not set the flag: skipping returns TRUE yet leaves it FALSE.
    EXPECT_EQ(deleted, c.button == CPreviousReconstructionDlg::kDeleteAndProceed ? TRUE : FALSE) << c.name;
    EXPECT_EQ(questions, c.questions) << c.name;
  }
}

}  // namespace
