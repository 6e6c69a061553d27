// Command routing of the Windows design (MFC's CCmdTarget with its message map), without a
// toolkit: an object registers handlers for command ids and for the update of their elements,
// and OnCmdMsg finds them.
//
//   OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });                          // ON_COMMAND
//   OnCommandRange(210, 218, [this](UINT id) { OnApplicationLook(id); });        // ON_COMMAND_RANGE
//   OnUpdateCommandRange(210, 218, [this](CCmdUI* ui) { ui->SetRadio(...); });   // ON_UPDATE_COMMAND_UI
//
// A frame overrides OnCmdMsg to pass a command along its route first (the active child frame,
// its view and document, then itself, then the application), as MFC routes commands.
// Not thread-safe: the user-interface thread registers and routes.
#pragma once

#include <functional>
#include <vector>

#include "platform/mfc-ui/core/CCmdUI.h"
#include "platform/mfc/MfcTypes.h"

// The codes of OnCmdMsg: run the command, update its element, or only ask whether a handler
// exists (the last is this layer's own, for the automatic disabling of commands without one).
enum : int {
  CN_COMMAND = 0,
  CN_UPDATE_COMMAND_UI = -1,
  CN_PROBE_COMMAND = -2,
};

class CCmdTarget {
 public:
  using CommandHandler = std::function<void()>;
  using CommandRangeHandler = std::function<void(UINT id)>;
  using UpdateHandler = std::function<void(CCmdUI* ui)>;

  virtual ~CCmdTarget() = default;

  void OnCommand(UINT id, CommandHandler handler);
  void OnCommandRange(UINT first, UINT last, CommandRangeHandler handler);
  void OnUpdateCommand(UINT id, UpdateHandler handler);
  void OnUpdateCommandRange(UINT first, UINT last, UpdateHandler handler);

  // Handles the code for the command: CN_COMMAND runs the handler, CN_UPDATE_COMMAND_UI calls
  // the update handler with ui, CN_PROBE_COMMAND only looks. TRUE when a handler was found.
  // This target's own handlers only; frames override it to route further.
  virtual BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui);

  // Runs the command along the route; FALSE when nothing handles it.
  BOOL ExecuteCommand(UINT id) { return OnCmdMsg(id, CN_COMMAND, nullptr); }

 private:
  struct CommandEntry {
    UINT first;
    UINT last;
    CommandRangeHandler handler;
  };
  struct UpdateEntry {
    UINT first;
    UINT last;
    UpdateHandler handler;
  };

  std::vector<CommandEntry> m_commands;
  std::vector<UpdateEntry> m_updates;
};
