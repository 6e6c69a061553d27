// Answers to the message boxes that code asks while the object lives, for tests.
//
//   CMessageBoxAnswers answers{IDYES, IDNO};
//   document.Reset();                         // asks two questions
//   ASSERT_EQ(answers.Questions().size(), 2u);
//   EXPECT_EQ(answers.Questions()[0].text, "Delete the results?");
//
// Each question takes the next queued answer; once the queue is empty, or for an answer given as
// a callback that returns 0, the box's default button answers and the question counts as
// unanswered. Nested objects stack: the newest answers. Create and destroy on one thread; the
// questions may come from any thread (they are recorded under a lock).
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CMessageBoxAnswers {
 public:
  struct Question {
    CString text;
    UINT type = 0;  // with the icon that AfxMessageBox added
    int answer = 0;
  };

  explicit CMessageBoxAnswers(std::initializer_list<int> answers = {});
  // Answers every question with what the callback returns (0: the default button).
  explicit CMessageBoxAnswers(std::function<int(const CString& text, UINT type)> callback);
  ~CMessageBoxAnswers();
  CMessageBoxAnswers(const CMessageBoxAnswers&) = delete;
  CMessageBoxAnswers& operator=(const CMessageBoxAnswers&) = delete;

  // Queues one more answer.
  void Push(int answer);

  std::vector<Question> Questions() const;
  // The texts asked, in order.
  std::vector<CString> Texts() const;
  // Questions answered by the default button because no answer was queued.
  int Unanswered() const;

  // Called by AfxMessageBox: records the question and returns the answer.
  int Answer(const CString& text, UINT type);

 private:
  mutable std::mutex m_mutex;
  std::deque<int> m_queue;
  std::function<int(const CString&, UINT)> m_callback;
  std::vector<Question> m_questions;
  int m_unanswered = 0;
  CMessageBoxAnswers* m_previous = nullptr;
};
