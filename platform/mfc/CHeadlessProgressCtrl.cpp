/*
 * Counts each position request before passing it to m_state, so one that changes nothing counts
 * too.
 */
#include "platform/mfc/CHeadlessProgressCtrl.h"

int CHeadlessProgressCtrl::SetPos(int position) {
  ++m_positionUpdates;
  return m_state.SetPos(position);
}

int CHeadlessProgressCtrl::OffsetPos(int delta) {
  ++m_positionUpdates;
  return m_state.OffsetPos(delta);
}

int CHeadlessProgressCtrl::StepIt() {
  ++m_positionUpdates;
  return m_state.StepIt();
}
