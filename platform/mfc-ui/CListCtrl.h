// A list in report view (rows of columns) with icons, check boxes and data, MFC's CListCtrl and
// the sortable report list of the Windows design, on QTreeWidget. Rows are addressed by index.
// User-interface thread only.
#pragma once

#include <QTreeWidget>
#include <functional>

#include "platform/mfc-ui/CMFCToolBarImages.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/CString.h"

enum : DWORD {
  LVS_EX_GRIDLINES = 0x0001u,
  LVS_EX_CHECKBOXES = 0x0004u,
  LVS_EX_FULLROWSELECT = 0x0020u,
};
enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
enum : UINT { LVNI_ALL = 0, LVNI_SELECTED = 2 };

class CListCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CListCtrl(QWidget* parent = nullptr);

  void SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const { return m_style; }
  void SetImageList(const CMFCToolBarImages& images) { m_images = images; }
  // Sorting by a column when its header is clicked.
  void EnableSorting(BOOL enable = TRUE) { setSortingEnabled(enable != FALSE); }

  int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1);
  int GetColumnCount() const { return columnCount(); }
  // Inserts a row at the index (clamped) with the first column's text; returns its index.
  int InsertItem(int index, const char* text, int image = -1);
  BOOL SetItemText(int item, int subItem, const char* text);
  CString GetItemText(int item, int subItem) const;
  int GetItemCount() const { return topLevelItemCount(); }
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();

  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL SetCheck(int item, BOOL check = TRUE);
  BOOL GetCheck(int item) const;
  // The next row after start (-1: from the first) that has the flags (LVNI_SELECTED); -1 when none.
  int GetNextItem(int start, UINT flags) const;
  UINT GetSelectedCount() const { return static_cast<UINT>(selectedItems().size()); }
  BOOL SetItemSelected(int item, BOOL selected = TRUE);
  BOOL EnsureVisible(int item, BOOL partialOk = FALSE);

  std::function<void(int item)> m_onCheckChanged;
  std::function<void(int item)> m_onDoubleClick;

 private:
  QTreeWidgetItem* Row(int item) const {
    return item >= 0 && item < GetItemCount() ? topLevelItem(item) : nullptr;
  }

  DWORD m_style = 0;
  CMFCToolBarImages m_images;
  bool m_filling = false;
};
