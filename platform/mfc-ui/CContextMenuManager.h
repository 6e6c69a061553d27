// Menus on screen, MFC's CContextMenuManager: named menus registered at start-up (PreLoadState),
// shown as popups whose items take their enabled and check state from the command route when the
// menu opens, and whose chosen command runs on the route's target.
// User-interface thread only.
#pragma once

#include <QPoint>
#include <map>
#include <string>

#include "platform/mfc-ui/core/CMenu.h"

class CCmdTarget;
class QMenu;
class QWidget;

class CContextMenuManager {
 public:
  static CContextMenuManager& Instance();

  // Registers the menu under the name (a later menu of the same name replaces it).
  BOOL AddMenu(const char* name, const CMenu& menu);
  // The registered menu; null when none has the name.
  const CMenu* GetMenuByName(const char* name) const;

  // Shows the menu at the global position and waits for the choice. The chosen command runs on
  // target when runCommand is set. Returns the id chosen, 0 when the menu was dismissed.
  static UINT ShowPopupMenu(const CMenu& menu, const QPoint& globalPosition, CCmdTarget* target,
                            bool runCommand = true);

  // A QMenu of the menu (owned by parent) whose items update through target when it opens and
  // run their command on target.
  static QMenu* BuildMenu(const CMenu& menu, CCmdTarget* target, QWidget* parent);

  // Opens the menu so that its right edge meets the anchor's right edge.
  static void AlignMenuRight(QMenu* menu, QWidget* anchor);

 private:
  std::map<std::string, CMenu> m_menus;
};
