/*
 * Hosts one grid control shared by two property grids and keeps a pointer to the grid in use.
 * OnCreate builds the toolbar and the control, registers both grids by id and makes the template
 * grid current; until then the control pointer is null and no grid is current. The toolbar buttons
 * only send command ids, whose handlers are bound in the constructor, so a command sent from
 * elsewhere takes the same path. A value change reported by the control goes to whichever grid is
 * current at that moment.
 */
#include "app/shell/panes/CPropertiesWnd.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/panes/TemplateRules.h"
#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"

using namespace ladrimo;

namespace {

constexpr WPARAM kGridControlId = 2;

}  // namespace

CPropertiesWnd::CPropertiesWnd() {
  OnCommand(ID_PROPERTIES_EXPAND_ALL, [this] { m_pGridCtrl->ExpandAll(); });
  OnCommand(ID_PROPERTIES_SORT, [this] { OnSort(); });
  OnUpdateCommand(ID_PROPERTIES_SORT, [this](CCmdUI* ui) { ui->SetCheck(m_pGridCtrl->IsAlphabeticMode()); });
  OnCommand(ID_PROPERTIES_RESET_TO_DEFAULTS, [this] {
    // No grid is current before OnCreate or once destruction has begun.
    if (m_pCurrentGrid) m_pCurrentGrid->ResetToDefaults();
  });
}

CPropertiesWnd::~CPropertiesWnd() {
  // The grid objects go before the control that holds their properties.
  m_pCurrentGrid = nullptr;
}

int CPropertiesWnd::OnCreate() {
  QWidget* client = GetClientWidget();
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  CreateToolBar();
  layout->addWidget(m_pToolBar);
  m_pGridCtrl = new CMFCPropertyGridCtrl(client);
  m_pGridCtrl->setObjectName("PropertyGrid");
  m_pGridCtrl->EnableToolBar(FALSE);  // the pane has its own, with the reset to defaults
  layout->addWidget(m_pGridCtrl, 1);
  m_pGridCtrl->SetPropertyChangedHandler([this](CMFCPropertyGridProperty* property) -> LRESULT {
    return m_pCurrentGrid ? m_pCurrentGrid->OnPropertyChanged(kGridControlId, property) : 0;
  });

  // The map must be filled before SelectGrid, which finds its grid there and does nothing for an
  // id that is not registered.
  m_Grids[TemplateGrid] = &m_TemplateGrid;
  m_Grids[AreaGrid] = &m_AreaGrid;
  for (auto& [id, grid] : m_Grids) grid->SetOwner(this);
  SelectGrid(TemplateGrid);

  m_pGridCtrl->EnableHeaderCtrl(FALSE);
  m_pGridCtrl->EnableDescriptionArea();
  m_pGridCtrl->SetVSDotNetLook();
  m_pGridCtrl->MarkModifiedProperties();
  if (CLadrimoAppModel* app = CLadrimoAppModel::GetCurrent()) {
    if (CReconstructionTemplate* fallback = app->FindTemplate(kDefaultTemplate)) {
      // SelectGrid has just set the current grid, so the pointer is valid here.
      m_pCurrentGrid->LoadFromObject(fallback);
      UpdateData(FALSE);
    }
  }
  return 0;
}

void CPropertiesWnd::CreateToolBar() {
  m_pToolBar = new QToolBar(GetClientWidget());
  m_pToolBar->setIconSize(QSize(16, 16));
  m_pToolBar->setObjectName("PropertiesToolBar");
  QAction* expand = m_pToolBar->addAction(QIcon(":/mfc-ui/icons/property-expand.svg"), "Expand All");
  connect(expand, &QAction::triggered, this, [this] { ExecuteCommand(ID_PROPERTIES_EXPAND_ALL); });
  m_pSortAction = m_pToolBar->addAction(QIcon(":/mfc-ui/icons/property-sort.svg"), "Sort Alphabetically");
  m_pSortAction->setCheckable(true);
  connect(m_pSortAction, &QAction::triggered, this, [this] { ExecuteCommand(ID_PROPERTIES_SORT); });
  QAction* reset = m_pToolBar->addAction(QIcon(":/ladrimo/icons/reset-defaults.svg"), "Reset to Defaults");
  connect(reset, &QAction::triggered, this, [this] { ExecuteCommand(ID_PROPERTIES_RESET_TO_DEFAULTS); });
}

void CPropertiesWnd::OnSort() {
  m_pGridCtrl->SetAlphabeticMode(!m_pGridCtrl->IsAlphabeticMode());
  // A click has already toggled the checkable action, but a command from elsewhere has not, so the
  // mark is set from the control's real mode. setChecked does not emit triggered, so the command
  // is not sent again.
  m_pSortAction->setChecked(m_pGridCtrl->IsAlphabeticMode() != FALSE);
}

void CPropertiesWnd::SelectGrid(PropertyGridId id) {
  IBasePropertyGrid* grid = GetGrid(id);
  // Selecting the current grid again leaves its values alone; the caller loads the object itself.
  if (!grid || grid == m_pCurrentGrid) return;
  // Hiding every grid first leaves exactly one shown, whichever was current before.
  for (auto& entry : m_Grids) entry.second->Show(FALSE);
  m_pCurrentGrid = grid;
  m_pCurrentGrid->Show(TRUE);
}

IBasePropertyGrid* CPropertiesWnd::GetGrid(PropertyGridId id) const {
  const auto found = m_Grids.find(id);
  return found == m_Grids.end() ? nullptr : found->second;
}

QWidget* CPropertiesWnd::GetFrame() const { return parentWidget(); }

BOOL CPropertiesWnd::UpdateData(BOOL /*saveAndValidate*/) {
  // The properties show their values as soon as they are set; only the layout is refreshed.
  if (m_pGridCtrl) m_pGridCtrl->update();
  return TRUE;
}
