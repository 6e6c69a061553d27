// A tree of items with texts, icons, check boxes and data, MFC's CTreeCtrl, on QTreeWidget.
// Items are HTREEITEM handles (valid until deleted). The owner reacts through the handlers:
// selection changed, check box changed, double click, and the context menu request (right click).
// User-interface thread only.
#pragma once

#include <QTreeWidget>
#include <functional>

#include "platform/mfc-ui/CMFCToolBarImages.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/CString.h"

using HTREEITEM = QTreeWidgetItem*;

// Positions for InsertItem and the styles and expand codes of the Windows control.
inline HTREEITEM const TVI_ROOT = nullptr;
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-2));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-1));
enum : DWORD {
  TVS_HASBUTTONS = 0x0001u,
  TVS_HASLINES = 0x0002u,
  TVS_LINESATROOT = 0x0004u,
  TVS_SHOWSELALWAYS = 0x0020u,
  TVS_CHECKBOXES = 0x0100u,
};
enum : UINT { TVE_COLLAPSE = 0x0001u, TVE_EXPAND = 0x0002u, TVE_TOGGLE = 0x0003u };

class CTreeCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CTreeCtrl(QWidget* parent = nullptr);

  void ModifyStyle(DWORD remove, DWORD add);
  DWORD GetStyle() const { return m_style; }
  void SetImageList(const CMFCToolBarImages& images) { m_images = images; }

  HTREEITEM InsertItem(const char* text, int image = -1, int selectedImage = -1, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();

  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, const char* text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);
  BOOL GetCheck(HTREEITEM item) const;

  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetSelectedItem() const;
  BOOL SelectItem(HTREEITEM item);
  BOOL Expand(HTREEITEM item, UINT code);
  BOOL ItemHasChildren(HTREEITEM item) const { return item && item->childCount() > 0; }
  UINT GetCount() const;

  std::function<void(HTREEITEM item)> m_onSelectionChanged;
  std::function<void(HTREEITEM item)> m_onCheckChanged;
  std::function<void(HTREEITEM item)> m_onDoubleClick;
  // The item under the mouse (null on empty space) and the screen position.
  std::function<void(HTREEITEM item, const QPoint& screenPosition)> m_onContextMenu;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ShowImage(HTREEITEM item);

  DWORD m_style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
  CMFCToolBarImages m_images;
  bool m_filling = false;
};
