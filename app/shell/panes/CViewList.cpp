/*
 * Keeps the cells of an icon list as wide as its longest text and ties items to templates by name.
 * The model's change signals and every resize lead to FitGrid, which measures all the texts again.
 * SetTemplate stores a name under a private role, and TemplateOf reads it back and asks the
 * current application model for the template.
 */
#include "app/shell/panes/CViewList.h"

#include <algorithm>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CReconstructionTemplate.h"

namespace {

constexpr int kTemplateRole = Qt::UserRole + 1;
constexpr int kLeastCellWidth = 96;
constexpr int kCellHeight = 64;
constexpr int kCellPadding = 16;

}  // namespace

CViewList::CViewList(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setIconSize(QSize(32, 32));
  setGridSize(QSize(kLeastCellWidth, kCellHeight));
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  // A name on one line under its icon: wrapped, it would be cut to the icon's width ("Def...").
  setWordWrap(false);
  setTextElideMode(Qt::ElideMiddle);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(model(), &QAbstractItemModel::rowsInserted, this, &CViewList::FitGrid);
  connect(model(), &QAbstractItemModel::rowsRemoved, this, &CViewList::FitGrid);
  connect(model(), &QAbstractItemModel::dataChanged, this, &CViewList::FitGrid);
}

void CViewList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  FitGrid();
}

void CViewList::FitGrid() {
  int widest = 0;
  for (int i = 0; i < count(); ++i)
    widest = std::max(widest, fontMetrics().horizontalAdvance(item(i)->text()));
  // The limit never drops below kLeastCellWidth, because std::clamp needs its bounds in order. In
  // a viewport 300 wide, a text of 150 gives cells of 166 and a text of 400 gives 298.
  const int most = std::max(kLeastCellWidth, viewport()->width() - 2);
  const int width = std::clamp(widest + kCellPadding, kLeastCellWidth, most);
  // Setting the grid size lays the items out again, so an unchanged width is left alone.
  if (gridSize().width() != width) setGridSize(QSize(width, kCellHeight));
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
