/*
 * Holds the state that an update handler sets on a command's element, and fills it by sending the
 * command through the target's OnCmdMsg.
 */
#include "platform/mfc-ui/core/CCmdUI.h"

#include "platform/mfc-ui/core/CCmdTarget.h"

void CCmdUI::Enable(BOOL on) { m_enabled = on ? TRUE : FALSE; }

void CCmdUI::SetCheck(int check) {
  m_check = check;
  m_radio = false;
}

void CCmdUI::SetRadio(BOOL on) {
  m_check = on ? 1 : 0;
  m_radio = true;
}

void CCmdUI::SetText(const char* text) {
  m_text = text;
  m_textSet = true;
}

void CCmdUI::DoUpdate(CCmdTarget* target) {
  if (!target) {
    Enable(FALSE);
    return;
  }
  // A handler that never calls Enable leaves the element enabled, its initial state.
  if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this)) return;
  Enable(target->OnCmdMsg(m_nID, CN_PROBE_COMMAND, nullptr));
}
