/*
 * Builds a menu as a tree of items and searches it depth first. A submenu is copied when it is
 * appended, so fill it before that.
 */
#include "platform/mfc-ui/core/CMenu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
  Item item;
  item.flags = flags;
  item.id = (flags & MF_SEPARATOR) ? 0 : id;
  item.text = text;
  m_items.push_back(std::move(item));
  return TRUE;
}

BOOL CMenu::AppendSubMenu(const CMenu& submenu, const char* text) {
  Item item;
  item.flags = MF_POPUP;
  item.text = text;
  // Items added to the caller's menu later do not show up in this copy.
  item.submenu = std::make_shared<CMenu>(submenu);
  m_items.push_back(std::move(item));
  return TRUE;
}

const CMenu* CMenu::GetSubMenu(int index) const {
  if (index < 0 || index >= GetMenuItemCount()) return nullptr;
  return m_items[static_cast<std::size_t>(index)].submenu.get();
}

const CMenu::Item* CMenu::FindItem(UINT id) const {
  for (const Item& item : m_items) {
    // A popup is searched but never matched itself, so its id 0 cannot answer a search for 0.
    if (item.submenu) {
      if (const Item* found = item.submenu->FindItem(id)) return found;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}
