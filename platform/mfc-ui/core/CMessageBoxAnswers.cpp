/*
 * Scripts the replies to message boxes through a stack of live objects, linked by the pointer each
 * one keeps to the object it hid. Construction pushes an object and destruction uncovers the
 * previous one. Answer picks the reply and records the question with it. One global lock guards
 * the top of the stack, and a lock in each object guards its queue and records.
 */
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"

#include <cassert>

#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/MessageBoxRegistry.h"

namespace {

std::mutex g_stackMutex;
CMessageBoxAnswers* g_newest = nullptr;

}  // namespace

CMessageBoxAnswers* CurrentMessageBoxAnswers() {
  const std::lock_guard<std::mutex> lock(g_stackMutex);
  // The lock covers only the read of the pointer; the object must outlive the caller's use of it.
  return g_newest;
}

CMessageBoxAnswers* PushMessageBoxAnswers(CMessageBoxAnswers* answers) {
  const std::lock_guard<std::mutex> lock(g_stackMutex);
  CMessageBoxAnswers* previous = g_newest;
  g_newest = answers;
  return previous;
}

void PopMessageBoxAnswers(CMessageBoxAnswers* answers, CMessageBoxAnswers* previous) {
  const std::lock_guard<std::mutex> lock(g_stackMutex);
  assert(g_newest == answers && "CMessageBoxAnswers objects must be destroyed in reverse order");
  (void)answers;
  g_newest = previous;
}

// m_previous is the last member, so the push happens once the queue and records exist and another
// thread can already ask.
CMessageBoxAnswers::CMessageBoxAnswers(std::initializer_list<int> answers)
    : m_queue(answers), m_previous(PushMessageBoxAnswers(this)) {}

CMessageBoxAnswers::CMessageBoxAnswers(std::function<int(const CString& text, UINT type)> callback)
    : m_callback(std::move(callback)), m_previous(PushMessageBoxAnswers(this)) {}

CMessageBoxAnswers::~CMessageBoxAnswers() { PopMessageBoxAnswers(this, m_previous); }

void CMessageBoxAnswers::Push(int answer) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_queue.push_back(answer);
}

std::vector<CMessageBoxAnswers::Question> CMessageBoxAnswers::Questions() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_questions;
}

std::vector<CString> CMessageBoxAnswers::Texts() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<CString> texts;
  texts.reserve(m_questions.size());
  for (const Question& question : m_questions) texts.push_back(question.text);
  return texts;
}

int CMessageBoxAnswers::Unanswered() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_unanswered;
}

int CMessageBoxAnswers::Answer(const CString& text, UINT type) {
  int answer = 0;
  if (m_callback) {
    answer = m_callback(text, type);  // outside the lock: the callback may read Questions()
  }
  const std::lock_guard<std::mutex> lock(m_mutex);
  // With a callback the queue is never read, so answers given to Push have no effect.
  if (!m_callback && !m_queue.empty()) {
    answer = m_queue.front();
    m_queue.pop_front();
  }
  // A queued 0 counts as no answer too. With {IDYES} and two questions, the second gets the
  // default button and Unanswered() returns 1.
  if (answer == 0) {
    answer = MessageBoxDefaultAnswer(type);
    ++m_unanswered;
  }
  m_questions.push_back({text, type, answer});
  return answer;
}
