/*
 * Passes progress to a control and a callback independently, so either may be null without
 * silencing the other.
 */
#include "engine/clouds/CGridProgress.h"

#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/TProgressTimeToComplete.h"

namespace quivane::clouds {

void CGridProgress::SetRange(int total) {
  if (m_control == nullptr) return;
  m_control->SetRange32(0, total);
  m_control->SetPos(0);
  // For a control that is not of this type the cast gives null, leaving just the range and
  // position reset.
  if (auto* bar = dynamic_cast<TProgressTimeToComplete*>(m_control)) bar->RestartClock();
}

void CGridProgress::SetPos(int position) {
  if (m_control != nullptr) m_control->SetPos(position);
}

void CGridProgress::Report(int done, int total) {
  if (m_callback != nullptr) m_callback(done, total);
}

}  // namespace quivane::clouds
