/*
 * Keeps an MFC-style report list in a QTreeWidget whose top-level items are the rows. The item
 * accessors look their row up by index through Row and answer FALSE, 0 or an empty text when there
 * is none. Item data and check states live on column 0. m_filling is set while code here changes
 * check states or adds a row, so that the itemChanged handler does not report those changes to the
 * check callback.
 */
#include "platform/mfc-ui/CListCtrl.h"

#include <QHeaderView>
#include <algorithm>

#include "platform/mfc-ui/ItemCheckState.h"

namespace {

constexpr int kDataRole = Qt::UserRole + 1;

}  // namespace

CListCtrl::CListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  // A QTreeWidget starts with one column; InsertColumn counts on from columnCount, so that one has
  // to go first.
  setColumnCount(0);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
    // itemChanged comes for other changes of an item too, its text or data included, so only a
    // changed check state in column 0 goes on to the callback.
    if (m_filling || column != 0 || !(m_style & LVS_EX_CHECKBOXES) || !item_check_state::Changed(row)) return;
    if (m_onCheckChanged) m_onCheckChanged(indexOfTopLevelItem(row));
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row, int) {
    if (m_onDoubleClick) m_onDoubleClick(indexOfTopLevelItem(row));
  });
}

void CListCtrl::SetExtendedStyle(DWORD style) {
  m_style = style;
  setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                      : QAbstractItemView::SelectItems);
  setAlternatingRowColors((style & LVS_EX_GRIDLINES) != 0);
  m_filling = true;
  for (int i = 0; i < GetItemCount(); ++i) {
    if (style & LVS_EX_CHECKBOXES) {
      // Rows that already have a box keep their check; the null check state set below takes the
      // box away.
      if (topLevelItem(i)->data(0, Qt::CheckStateRole).isNull())
        topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    } else {
      topLevelItem(i)->setData(0, Qt::CheckStateRole, QVariant());
    }
  }
  m_filling = false;
}

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width) {
  const int count = columnCount();
  // An out-of-range position moves to the nearest end: 5 in a list of two columns becomes 2, which
  // is also the value returned.
  column = std::clamp(column, 0, count);
  QStringList labels;
  for (int i = 0; i < count; ++i) labels << headerItem()->text(i);
  labels.insert(column, QString::fromUtf8(heading ? heading : ""));
  setColumnCount(count + 1);
  setHeaderLabels(labels);
  const Qt::Alignment alignment = format == LVCFMT_RIGHT    ? Qt::AlignRight
                                  : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                            : Qt::AlignLeft;
  headerItem()->setTextAlignment(column, static_cast<int>(alignment | Qt::AlignVCenter));
  // A negative width leaves the column at Qt's own width.
  if (width >= 0) setColumnWidth(column, width);
  return column;
}

int CListCtrl::InsertItem(int index, const char* text, int image) {
  m_filling = true;
  index = std::clamp(index, 0, GetItemCount());
  auto* row = new QTreeWidgetItem;
  row->setText(0, QString::fromUtf8(text ? text : ""));
  if (image >= 0) row->setIcon(0, m_images.GetIcon(image));
  if (m_style & LVS_EX_CHECKBOXES) {
    row->setCheckState(0, Qt::Unchecked);
    item_check_state::Remember(row);
  }
  insertTopLevelItem(index, row);
  m_filling = false;
  return index;
}

BOOL CListCtrl::SetItemText(int item, int subItem, const char* text) {
  QTreeWidgetItem* row = Row(item);
  if (!row || subItem < 0 || subItem >= columnCount()) return FALSE;
  row->setText(subItem, QString::fromUtf8(text ? text : ""));
  // Alignment belongs to each cell in Qt, so the cell takes over what InsertColumn set on its
  // heading.
  row->setTextAlignment(subItem, headerItem()->textAlignment(subItem));
  return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  const QTreeWidgetItem* row = Row(item);
  return row ? CString(row->text(subItem).toUtf8().constData()) : CString();
}

BOOL CListCtrl::DeleteItem(int item) {
  QTreeWidgetItem* row = Row(item);
  if (!row) return FALSE;
  // Deleting the item also takes it out of the tree, and the rows after it move up one index.
  delete row;
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  clear();
  return TRUE;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  QTreeWidgetItem* row = Row(item);
  if (!row) return FALSE;
  row->setData(0, kDataRole, static_cast<qulonglong>(data));
  return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  const QTreeWidgetItem* row = Row(item);
  // 0 stands both for a missing row and for one whose data was never set.
  return row ? static_cast<DWORD_PTR>(row->data(0, kDataRole).toULongLong()) : 0;
}

BOOL CListCtrl::SetCheck(int item, BOOL check) {
  QTreeWidgetItem* row = Row(item);
  if (!row || !(m_style & LVS_EX_CHECKBOXES)) return FALSE;
  m_filling = true;
  row->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
  item_check_state::Remember(row);
  m_filling = false;
  return TRUE;
}

BOOL CListCtrl::GetCheck(int item) const {
  const QTreeWidgetItem* row = Row(item);
  return row && row->checkState(0) == Qt::Checked;
}

int CListCtrl::GetNextItem(int start, UINT flags) const {
  // Passing -1 starts at row 0; with rows 2 and 5 selected, LVNI_SELECTED gives 2, then 5 from 2,
  // then -1 from 5.
  for (int i = start + 1; i < GetItemCount(); ++i) {
    if (!(flags & LVNI_SELECTED) || topLevelItem(i)->isSelected()) return i;
  }
  return -1;
}

BOOL CListCtrl::SetItemSelected(int item, BOOL selected) {
  QTreeWidgetItem* row = Row(item);
  if (!row) return FALSE;
  row->setSelected(selected != FALSE);
  return TRUE;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL /*partialOk*/) {
  QTreeWidgetItem* row = Row(item);
  if (!row) return FALSE;
  scrollToItem(row);
  return TRUE;
}
