// A menu of the Windows design as data (MFC's CMenu built with AppendMenu): items with command
// ids and texts, separators and submenus. The windows layer shows it (context menus, the drop-down
// menus of ribbon buttons) and routes the chosen command; the items' enabled and check states
// come from the command route's update handlers when the menu opens.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

// AppendMenu flags.
enum : UINT {
  MF_STRING = 0x0000u,
  MF_GRAYED = 0x0001u,
  MF_DISABLED = 0x0002u,
  MF_CHECKED = 0x0008u,
  MF_POPUP = 0x0010u,
  MF_SEPARATOR = 0x0800u,
};

class CMenu {
 public:
  struct Item {
    UINT flags = MF_STRING;
    UINT id = 0;
    CString text;                    // may hold '&' before the access key and "\t" + a key name
    std::shared_ptr<CMenu> submenu;  // MF_POPUP items only
  };

  // Appends an item (MF_STRING), a separator (MF_SEPARATOR) or, with AppendSubMenu, a submenu.
  BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
  BOOL AppendSubMenu(const CMenu& submenu, const char* text);

  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  const Item& GetItem(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
  // The submenu at the index (GetSubMenu); null when that item has none.
  const CMenu* GetSubMenu(int index) const;
  // The item with the command id, searched through the submenus too; null when absent.
  const Item* FindItem(UINT id) const;

 private:
  std::vector<Item> m_items;
};
