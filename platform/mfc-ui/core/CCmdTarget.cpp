/*
 * Keeps commands and updates in two lists of inclusive id ranges, which OnCmdMsg searches in the
 * order of registration. The first match wins, so a range registered earlier hides a later handler
 * for an id inside it.
 */
#include "platform/mfc-ui/core/CCmdTarget.h"

void CCmdTarget::OnCommand(UINT id, CommandHandler handler) {
  // A single id is stored as a range of one, with a wrapper that drops the id argument.
  m_commands.push_back({id, id, [handler = std::move(handler)](UINT) { handler(); }});
}

void CCmdTarget::OnCommandRange(UINT first, UINT last, CommandRangeHandler handler) {
  m_commands.push_back({first, last, std::move(handler)});
}

void CCmdTarget::OnUpdateCommand(UINT id, UpdateHandler handler) {
  m_updates.push_back({id, id, std::move(handler)});
}

void CCmdTarget::OnUpdateCommandRange(UINT first, UINT last, UpdateHandler handler) {
  m_updates.push_back({first, last, std::move(handler)});
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (code == CN_UPDATE_COMMAND_UI) {
    for (const UpdateEntry& entry : m_updates) {
      if (id < entry.first || id > entry.last) continue;
      // Without a ui the handler is not called, but the result is still TRUE.
      if (ui) entry.handler(ui);
      return TRUE;
    }
    return FALSE;
  }
  for (const CommandEntry& entry : m_commands) {
    if (id < entry.first || id > entry.last) continue;
    if (code == CN_COMMAND) {
      // A copy: the handler may register or remove handlers of this target.
      const CommandRangeHandler handler = entry.handler;
      handler(id);
    }
    return TRUE;
  }
  return FALSE;
}
