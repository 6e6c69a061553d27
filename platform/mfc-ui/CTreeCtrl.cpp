/*
 * Gives QTreeWidget the calls and handles of the MFC control. A handle is the item pointer itself,
 * and each item carries its data value and two image numbers in private roles of column 0. The
 * constructor forwards Qt's signals to the owner's handlers. Because itemChanged also fires for
 * icons, texts and data, m_filling and the remembered check state together keep the check handler
 * to real changes of a box by the user.
 */
#include "platform/mfc-ui/CTreeCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>

#include "platform/mfc-ui/ItemCheckState.h"

namespace {

constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kSelectedImageRole = Qt::UserRole + 3;

}  // namespace

CTreeCtrl::CTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  // The icon depends on which item is current, so both the new and the former current item are
  // redrawn before the owner hears of the change.
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            if (current) ShowImage(current);
            if (previous) ShowImage(previous);
            if (m_onSelectionChanged) m_onSelectionChanged(current);
          });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    // ShowImage, SetItemText and SetItemData raise this signal too; these tests drop such changes
    // and the ones made under m_filling.
    if (m_filling || !(m_style & TVS_CHECKBOXES) || !item_check_state::Changed(item)) return;
    if (m_onCheckChanged) m_onCheckChanged(item);
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (m_onDoubleClick) m_onDoubleClick(item);
  });
}

void CTreeCtrl::ModifyStyle(DWORD remove, DWORD add) {
  // Removal comes first, so a bit given in both arguments ends up set. TVS_CHECKBOXES adds no
  // boxes to existing items; InsertItem reads it for new ones.
  m_style = (m_style & ~remove) | add;
  setRootIsDecorated((m_style & TVS_LINESATROOT) != 0);
}

void CTreeCtrl::ShowImage(HTREEITEM item) {
  // A negative number means no icon.
  const int image = item->data(0, item == currentItem() ? kSelectedImageRole : kImageRole).toInt();
  item->setIcon(0, image >= 0 ? m_images.GetIcon(image) : QIcon());
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
  // Stays set until the icon is in place, since setIcon on an inserted item raises itemChanged.
  m_filling = true;
  auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(text ? text : "")));
  item->setData(0, kImageRole, image);
  // Image 3 with selectedImage -1 stores 3 for both, so the icon stays the same when the item
  // becomes current.
  item->setData(0, kSelectedImageRole, selectedImage < 0 ? image : selectedImage);
  if (m_style & TVS_CHECKBOXES) {
    item->setCheckState(0, Qt::Unchecked);
    item_check_state::Remember(item);
  }
  if (!parent) {
    // TVI_FIRST and TVI_LAST are marker values, not items, so they are compared before any lookup.
    // A null after, or one that is not at this level, appends; an after at index 2 puts the new
    // item at 3.
    if (after == TVI_FIRST) {
      insertTopLevelItem(0, item);
    } else if (after == TVI_LAST || !after || indexOfTopLevelItem(after) < 0) {
      addTopLevelItem(item);
    } else {
      insertTopLevelItem(indexOfTopLevelItem(after) + 1, item);
    }
  } else if (after == TVI_FIRST) {
    parent->insertChild(0, item);
  } else if (after == TVI_LAST || !after || parent->indexOfChild(after) < 0) {
    parent->addChild(item);
  } else {
    parent->insertChild(parent->indexOfChild(after) + 1, item);
  }
  ShowImage(item);
  m_filling = false;
  return item;
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  if (!item) return FALSE;
  // Qt takes the item out of the tree and deletes its children with it, so handles to the whole
  // subtree become invalid.
  delete item;
  return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
  clear();
  return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  return item ? CString(item->text(0).toUtf8().constData()) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* text) {
  if (!item) return FALSE;
  item->setText(0, QString::fromUtf8(text ? text : ""));
  return TRUE;
}

// Gives 0 for a null item and also for an item whose data was never set.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  return item ? static_cast<DWORD_PTR>(item->data(0, kDataRole).toULongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  if (!item) return FALSE;
  item->setData(0, kDataRole, static_cast<qulonglong>(data));
  return TRUE;
}

// Stores both numbers as given, without InsertItem's fallback: a selectedImage of -1 shows no icon
// while the item is current.
BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  if (!item) return FALSE;
  item->setData(0, kImageRole, image);
  item->setData(0, kSelectedImageRole, selectedImage);
  ShowImage(item);
  return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  if (!item) return FALSE;
  image = item->data(0, kImageRole).toInt();
  selectedImage = item->data(0, kSelectedImageRole).toInt();
  return TRUE;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  if (!item || !(m_style & TVS_CHECKBOXES)) return FALSE;
  m_filling = true;
  item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
  // Remembered before m_filling is cleared, so a later change of text or icon is not taken for a
  // click on the box.
  item_check_state::Remember(item);
  m_filling = false;
  return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM item) const { return item && item->checkState(0) == Qt::Checked; }

HTREEITEM CTreeCtrl::GetRootItem() const { return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr; }

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  // Null stands for the root, so a walk over the tree can start with TVI_ROOT.
  if (!item) return GetRootItem();
  return item->childCount() > 0 ? item->child(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  if (!item) return nullptr;
  // A top-level item has no parent item, so its position comes from the tree instead.
  if (QTreeWidgetItem* parent = item->parent()) {
    const int index = parent->indexOfChild(item) + 1;
    return index < parent->childCount() ? parent->child(index) : nullptr;
  }
  const int index = indexOfTopLevelItem(item) + 1;
  return index < topLevelItemCount() ? topLevelItem(index) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
  if (!item) return nullptr;
  if (QTreeWidgetItem* parent = item->parent()) {
    const int index = parent->indexOfChild(item) - 1;
    return index >= 0 ? parent->child(index) : nullptr;
  }
  const int index = indexOfTopLevelItem(item) - 1;
  return index >= 0 ? topLevelItem(index) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return item ? item->parent() : nullptr; }

HTREEITEM CTreeCtrl::GetSelectedItem() const { return currentItem(); }

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  // Not muted by m_filling: a new current item calls m_onSelectionChanged as a click would. Null
  // leaves no current item.
  setCurrentItem(item);
  return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  if (!item) return FALSE;
  // TVE_TOGGLE (3) contains the bits of both other codes, so codes are compared whole; an unknown
  // code collapses.
  if (code == TVE_TOGGLE) {
    item->setExpanded(!item->isExpanded());
  } else {
    item->setExpanded(code == TVE_EXPAND);
  }
  return TRUE;
}

UINT CTreeCtrl::GetCount() const {
  UINT count = 0;
  // Walks all levels, collapsed branches included, so the cost grows with the tree.
  for (QTreeWidgetItemIterator it(const_cast<CTreeCtrl*>(this)); *it; ++it) ++count;
  return count;
}

void CTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_onContextMenu) {
    QTreeWidget::contextMenuEvent(event);
    return;
  }
  // itemAt expects viewport coordinates, while the handler gets the screen position.
  m_onContextMenu(itemAt(viewport()->mapFromGlobal(event->globalPos())), event->globalPos());
}
