/*
 * Holds range, position and clock in its own base-class state and, after each change, passes a
 * full snapshot to the real control. Each override updates the base first and then calls Forward,
 * which applies the snapshot directly on the user-interface thread or queues it from another one.
 */
#include "app/products/common/CGuiThreadProgress.h"

#include <QObject>

#include "app/products/common/OffGuiThread.h"

CGuiThreadProgress::CGuiThreadProgress(CProgressCtrl* target, QObject* context)
    : m_pTarget(target), m_pContext(context) {
  if (!target) return;
  int lower = 0, upper = 0;
  target->GetRange(lower, upper);
  // The base versions are named so that taking over the target's state does not forward it
  // straight back.
  TProgressTimeToComplete::SetRange32(lower, upper);
  TProgressTimeToComplete::SetPos(target->GetPos());
  if (auto* timed = dynamic_cast<TProgressTimeToComplete*>(target)) {
    m_startTime = timed->m_startTime;
    m_showRemainingTime = timed->m_showRemainingTime;
  }
}

void CGuiThreadProgress::SetRange32(int lower, int upper) {
  TProgressTimeToComplete::SetRange32(lower, upper);
  Forward();
}

int CGuiThreadProgress::SetPos(int position) {
  const int previous = TProgressTimeToComplete::SetPos(position);
  Forward();
  return previous;
}

int CGuiThreadProgress::OffsetPos(int delta) {
  const int previous = TProgressTimeToComplete::OffsetPos(delta);
  Forward();
  return previous;
}

int CGuiThreadProgress::StepIt() {
  const int previous = TProgressTimeToComplete::StepIt();
  Forward();
  return previous;
}

void CGuiThreadProgress::Forward() {
  if (!m_pTarget || !m_pContext) return;
  int lower = 0, upper = 0;
  GetRange(lower, upper);
  const int position = GetPos();
  const int startTime = m_startTime;
  const BOOL showRemaining = m_showRemainingTime;
  CProgressCtrl* target = m_pTarget;
  // Captures copies and not this object: when a queued call runs, the worker may have moved on and
  // this object may already be gone.
  auto apply = [target, lower, upper, position, startTime, showRemaining] {
    if (auto* timed = dynamic_cast<TProgressTimeToComplete*>(target)) {
      timed->m_startTime = startTime;
      timed->m_showRemainingTime = showRemaining;
    }
    int oldLower = 0, oldUpper = 0;
    target->GetRange(oldLower, oldUpper);
    // Between steps the range is mostly unchanged; with 0 to 100 on both sides, only the position
    // is set.
    if (oldLower != lower || oldUpper != upper) target->SetRange32(lower, upper);
    target->SetPos(position);
  };
  if (IsGuiThread()) {
    apply();
    return;
  }
  // With the context as receiver, Qt drops calls still queued when that object is destroyed, so
  // they do not reach a target that goes with it.
  QMetaObject::invokeMethod(m_pContext.data(), apply, Qt::QueuedConnection);
}
