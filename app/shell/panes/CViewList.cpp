#include "app/shell/panes/CViewList.h"

namespace {

constexpr int kTemplateRole = Qt::UserRole + 1;

}  // namespace

CViewList::CViewList(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setIconSize(QSize(32, 32));
  setGridSize(QSize(96, 64));
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setWordWrap(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
}

CReconstructionTemplate* CViewList::TemplateOf(const QListWidgetItem* item) {
  return item ? reinterpret_cast<CReconstructionTemplate*>(item->data(kTemplateRole).value<quintptr>()) : nullptr;
}

void CViewList::SetTemplate(QListWidgetItem* item, CReconstructionTemplate* item_template) {
  item->setData(kTemplateRole, QVariant::fromValue(reinterpret_cast<quintptr>(item_template)));
}
