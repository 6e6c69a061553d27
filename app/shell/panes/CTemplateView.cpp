/*
 * Lists the application's templates and turns the user's selection and commands into changes to
 * the shared template map, the project and the neighbouring panes. Selecting an item highlights
 * its areas and loads the template into the properties pane. After a template is added or removed,
 * FollowApplicationTemplates brings the panes of the open projects into line, since they all show
 * the same map. The list, the application model and the document can each be absent, so the
 * methods check for what they need or rely on a caller that has checked.
 */
#include "app/shell/panes/CTemplateView.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CPropertiesWnd.h"
#include "app/shell/panes/CTemplatePropertyGrid.h"
#include "app/shell/panes/TemplateRules.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"

using namespace ladrimo;

namespace {

const char* const kTemplateIcon = ":/ladrimo/icons/template.svg";
const char* const kFixedTemplateIcon = ":/ladrimo/icons/template-fixed.svg";

// Asked afresh on each use and possibly null, so callers test it first.
CLadrimoAppModel* App() { return CLadrimoAppModel::GetCurrent(); }

}  // namespace

CTemplateView::CTemplateView() {
  OnCommand(ID_ADD_TEMPLATE, [this] { AddTemplate(); });
  OnCommand(ID_REMOVE_TEMPLATES, [this] { RemoveTemplates(); });
  OnCommand(ID_REMOVE_TEMPLATES_TO_DEFAULT, [this] { RemoveTemplatesToDefault(); });
  OnUpdateCommand(ID_REMOVE_TEMPLATES, [this](CCmdUI* ui) { ui->Enable(CanRemoveSelection()); });
  OnUpdateCommand(ID_REMOVE_TEMPLATES_TO_DEFAULT, [this](CCmdUI* ui) { ui->Enable(CanRemoveSelection()); });
}

CTemplateView::~CTemplateView() = default;

int CTemplateView::OnCreate() {
  QWidget* client = GetClientWidget();
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  m_pList = new CViewList(client);
  m_pList->setObjectName("TemplateList");
  CreateToolBar();
  layout->addWidget(m_pToolBar);
  layout->addWidget(m_pList, 1);
  // Several items can be selected, so the topmost selected row stands for the selection. An empty
  // selection passes null, which still lets OnItemChanged update the remove buttons.
  connect(m_pList, &QListWidget::itemSelectionChanged, this, [this] {
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < m_pList->count() && !first; ++i) {
      if (m_pList->item(i)->isSelected()) first = m_pList->item(i);
    }
    OnItemChanged(first);
  });
  // Clicking an item that is already selected changes no selection, so this connection is what
  // shows its template again, for example after an area was shown in the properties pane.
  connect(m_pList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OnItemChanged(item); });
  FillList();
  EnsureDefaultTemplate();
  EnsureHolesTemplate();
  return 0;
}

void CTemplateView::CreateToolBar() {
  m_pToolBar = new QToolBar(GetClientWidget());
  m_pToolBar->setObjectName("TemplateToolBar");
  m_pToolBar->setIconSize(QSize(16, 16));
  const struct {
    UINT id;
    const char* icon;
    const char* tip;
  } buttons[] = {
      {ID_ADD_TEMPLATE, ":/ladrimo/icons/template-add.svg", "Add new template"},
      {ID_REMOVE_TEMPLATES, ":/ladrimo/icons/template-remove.svg", "Remove selected template"},
      {ID_REMOVE_TEMPLATES_TO_DEFAULT, ":/ladrimo/icons/template-to-default.svg",
       "Remove selected templates and assign related area to Default"},
  };
  for (const auto& button : buttons) {
    QAction* action = m_pToolBar->addAction(QIcon(button.icon), button.tip);
    action->setToolTip(button.tip);
    // The button table is local to this function, so the handler captures a copy of the id and not
    // a reference to the entry.
    const UINT id = button.id;
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    // Both remove actions are kept so that OnItemChanged can enable them along with the selection;
    // they start disabled because nothing is selected yet.
    if (id != ID_ADD_TEMPLATE) m_RemoveActions.push_back(action);
  }
  for (QAction* action : m_RemoveActions) action->setEnabled(false);
}

void CTemplateView::FillList() {
  if (!m_pList) return;
  m_pList->clear();
  if (CLadrimoAppModel* app = App()) {
    for (auto* pair = app->m_Templates.PGetFirstAssoc(); pair; pair = app->m_Templates.PGetNextAssoc(pair)) {
      AppendItem(pair->value);
    }
  }
}

// Needs the list to exist already and does not look for duplicates; callers append only templates
// that are not listed.
void CTemplateView::AppendItem(CReconstructionTemplate* item) {
  const bool fixed = item->m_Name == kDefaultTemplate || item->m_Name == kHolesTemplate;
  auto* entry =
      new QListWidgetItem(QIcon(fixed ? kFixedTemplateIcon : kTemplateIcon), QString::fromUtf8(item->m_Name));
  // Ties the item to its template, so that TemplateOf can later find it or report that it is gone.
  CViewList::SetTemplate(entry, *item);
  m_pList->addItem(entry);
}

void CTemplateView::FollowTemplates() {
  CLadrimoAppModel* app = App();
  if (!m_pList || !app) return;
  std::vector<CString> listed;
  // Runs backwards because taking a row out moves the later ones up. With rows 0 to 2, removing
  // row 1 turns row 2 into row 1, which has already been checked.
  for (int i = m_pList->count() - 1; i >= 0; --i) {
    if (const CReconstructionTemplate* item = CViewList::TemplateOf(m_pList->item(i))) {
      listed.push_back(item->m_Name);
    } else {
      // takeItem hands the item over to the caller, so it must be deleted here.
      delete m_pList->takeItem(i);
    }
  }
  for (auto* pair = app->m_Templates.PGetFirstAssoc(); pair; pair = app->m_Templates.PGetNextAssoc(pair)) {
    // Surviving items keep their place and selection; only names not yet listed are appended.
    if (std::find(listed.begin(), listed.end(), pair->key) == listed.end()) AppendItem(pair->value);
  }
}

void CTemplateView::FollowApplicationTemplates() {
  for (CProjectDocument* document : CProjectDocument::OpenDocuments()) {
    // Layers are made even for a document that has no frame; only the pane updates need one.
    if (App()) ::CreateTemplateLayers(*App(), *document);
    if (CLadrimoFrame* frame = document->GetFrame()) {
      frame->GetTemplateView().FollowTemplates();
      frame->GetPropertiesWnd().GetTemplateGrid().FollowApplicationTemplates();
    }
  }
}

void CTemplateView::CreateTemplateLayers() {
  if (m_pDocument && App()) ::CreateTemplateLayers(*App(), *m_pDocument);
}

// Appends an item only when EnsureFixedTemplate returns a template. OnCreate calls this after
// filling the list, so a default template that already exists is listed by then.
void CTemplateView::EnsureDefaultTemplate() {
  if (!App()) return;
  if (CReconstructionTemplate* added = EnsureFixedTemplate(*App(), m_pDocument, kDefaultTemplate))
    AppendItem(added);
}

void CTemplateView::EnsureHolesTemplate() {
  if (!App()) return;
  if (CReconstructionTemplate* added = EnsureFixedTemplate(*App(), m_pDocument, kHolesTemplate))
    AppendItem(added);
}

void CTemplateView::AddTemplate() {
  if (!App()) return;
  CInputValueDlg dialog(CString(""), this);
  dialog.m_Caption = "Enter new template name";
  if (dialog.DoModal() != IDOK) return;
  // A null result leaves the list and the other panes untouched.
  if (CReconstructionTemplate* added = AddNewTemplate(*App(), m_pDocument, dialog.GetValue())) {
    // The item is appended here first, so the call below finds it already listed in this pane and
    // does not add it twice.
    AppendItem(added);
    FollowApplicationTemplates();
  }
}

CReconstructionTemplate* CTemplateView::GetSelectedTemplate() const {
  if (!m_pList) return nullptr;
  for (int i = 0; i < m_pList->count(); ++i) {
    if (m_pList->item(i)->isSelected()) return CViewList::TemplateOf(m_pList->item(i));
  }
  return nullptr;
}

// Returns copies of the names, which stay valid while templates are removed and the list is
// rebuilt.
std::vector<CString> CTemplateView::SelectedNames() const {
  std::vector<CString> names;
  for (int i = 0; m_pList && i < m_pList->count(); ++i) {
    if (m_pList->item(i)->isSelected()) names.emplace_back(m_pList->item(i)->text().toUtf8().constData());
  }
  return names;
}

// One removable template is enough: "Default" selected alone gives FALSE, while "Default" together
// with an ordinary template gives TRUE.
BOOL CTemplateView::CanRemoveSelection() const {
  for (const CString& name : SelectedNames()) {
    if (!IsFixedTemplate(name)) return TRUE;
  }
  return FALSE;
}

void CTemplateView::ShowTemplate(CReconstructionTemplate* item) {
  auto* frame = dynamic_cast<CLadrimoFrame*>(parentWidget());
  if (!m_pDocument || !frame || !item) return;
  frame->HighlightTemplateAreas(item->m_Name);
  CadUpdate(m_pDocument->m_hDrawing);
  CPropertiesWnd& properties = frame->GetPropertiesWnd();
  // Must come before GetCurrentGrid, which could otherwise still return the area grid.
  properties.SelectGrid(CPropertiesWnd::TemplateGrid);
  properties.GetCurrentGrid()->LoadFromObject(item);
  properties.UpdateData(FALSE);
}

void CTemplateView::OnItemChanged(QListWidgetItem* item) {
  // Done before the early return, so that clearing the selection also disables the buttons.
  for (QAction* action : m_RemoveActions) action->setEnabled(CanRemoveSelection() != FALSE);
  auto* frame = dynamic_cast<CLadrimoFrame*>(parentWidget());
  if (!item || !m_pDocument || !frame) return;
  if (CReconstructionTemplate* selected = CViewList::TemplateOf(item)) {
    m_pToolBar->update();
    ShowTemplate(selected);
  } else if (IBasePropertyGrid* grid = frame->GetPropertiesWnd().GetCurrentGrid()) {
    // The item's template is gone, so the current grid is locked instead of loading anything.
    grid->Enable(FALSE);
  }
}

void CTemplateView::RemoveTemplates() {
  const std::vector<CString> names = SelectedNames();
  // Checked before the question is asked, so the user never confirms a removal that cannot start.
  if (!m_pDocument || names.empty() || !App()) return;
  if (AfxMessageBox("Do you want to remove selected templates? All related area will be removed too",
                    MB_YESNO | MB_ICONINFORMATION) != IDYES) {
    return;
  }
  RemoveTemplatesWithAreas(*App(), *m_pDocument, names);
  AfterRemoval(true);
}

void CTemplateView::RemoveTemplatesToDefault() {
  const std::vector<CString> names = SelectedNames();
  // The default template must exist as well, because it takes over the areas.
  if (!m_pDocument || names.empty() || !App() || !App()->FindTemplate(kDefaultTemplate)) return;
  if (AfxMessageBox(
          "Do you want to remove selected templates? All related area will assigned to default template",
          MB_YESNO | MB_ICONINFORMATION) != IDYES) {
    return;
  }
  ::RemoveTemplatesToDefault(*App(), *m_pDocument, names);
  // The areas stay and only change template, so no purge is requested.
  AfterRemoval(false);
}

// Finishes both kinds of removal. It uses the document without a check, since both callers have
// returned early when there is none.
void CTemplateView::AfterRemoval(bool purge) {
  // This pane's list is rebuilt from the map first, which drops the removed items and the
  // selection and restores the map's order; the call below then updates the other open projects.
  FillList();
  FollowApplicationTemplates();
  if (auto* frame = dynamic_cast<CLadrimoFrame*>(parentWidget())) {
    frame->GetOutResultView().SetDocument(m_pDocument);
    frame->GetOutResultView().Refresh();
  }
  // The purge comes before the update, so the drawing is refreshed once in its final state.
  if (purge) CadPurge(m_pDocument->m_hDrawing, kCadPurgeEntities | kCadPurgeLayers);
  CadUpdate(m_pDocument->m_hDrawing);
  // The project is saved at once, without waiting for the user to do it.
  m_pDocument->DoFileSave();
}
