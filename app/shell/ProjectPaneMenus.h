// The context menus of the project tree pane ("Vorl Manager"), registered by name with the
// context-menu manager at start-up; the pane shows the one of the node under the cursor and
// handles their commands.
#pragma once

// Registers "OutputRoot", "OutputArea", "OutputCloud", "OutputOverview", "OutputHoleRoot",
// "OutputHoleNode", "OutputDSMNode" and "OutputGroundNode".
void RegisterProjectPaneMenus();
