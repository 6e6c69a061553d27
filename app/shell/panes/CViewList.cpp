#include "app/shell/panes/CViewList.h"

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CReconstructionTemplate.h"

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
  CLadrimoAppModel* app = CLadrimoAppModel::GetCurrent();
  if (!item || !app) return nullptr;
  const QVariant name = item->data(kTemplateRole);
  return name.isValid() ? app->FindTemplate(name.toByteArray().constData()) : nullptr;
}

void CViewList::SetTemplate(QListWidgetItem* item, const CReconstructionTemplate& item_template) {
  item->setData(kTemplateRole, QByteArray(item_template.m_Name.GetString()));
}
