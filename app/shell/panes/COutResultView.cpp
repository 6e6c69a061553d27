/*
 * Shows a project document as a tree of nodes, some with check boxes, and turns clicks, menu
 * commands and box changes on it into calls on that document. Handlers take the current node, find
 * its area by name through SelectedArea, and then change the document or start a product run; many
 * end by saving and calling Refresh. Refresh deletes all tree items and builds new ones, so item
 * pointers do not survive it and nodes have to be looked up again. While code rather than the user
 * changes the tree, m_Updating is set so that the signal handlers ignore it. The tree exists from
 * OnCreate on, whereas commands are registered in the constructor.
 */
#include "app/shell/panes/COutResultView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>
#include <system_error>

#include "app/common/SessionLog.h"
#include "app/common/dialogs/CInputValueDlg.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/OpenWithDesktop.h"
#include "app/shell/exports/GridExport.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/frame/ProductRuns.h"
#include "app/shell/panes/CTemplateSelectorDlg.h"
#include "app/shell/panes/ProjectTree.h"
#include "app/shell/panes/ProjectTreeActions.h"
#include "app/shell/panes/TemplateRules.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CContextMenuManager.h"
#include "platform/mfc-ui/CFileDialog.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/CMenu.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_Strings.h"

namespace fs = std::filesystem;
using namespace ladrimo;

namespace {

// The item data slot where Refresh stores a node's kind and KindOf reads it. Roles from
// Qt::UserRole upwards are left to applications, so it cannot collide with the text, icon or check
// state.
constexpr int kKindRole = Qt::UserRole + 1;
// With these flags the dialog itself asks before an existing file is replaced; the export handlers
// add no question of their own.
constexpr DWORD kSaveFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_PATHMUSTEXIST;

// Indexed by a node's icon number, so the order must match those numbers. Entry 0, for instance,
// becomes ":/ladrimo/icons/tree/overview.svg". A name too many fails to compile, but one too few
// leaves a null pointer at the end.
const char* const kTreeIcons[kProjectTreeIconCount] = {
    "overview", "overview-missing",   "areas",    "holes",    "area",         "hole",         "dsm", "cloud",
    "dtm",      "area-reconstructed", "area-dsm", "area-dtm", "area-dsm-dtm", "area-complete"};

void Inform(const char* text) { AfxMessageBox(text, MB_OK | MB_ICONINFORMATION); }
void Warn(const char* text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }
bool Ask(const char* text) { return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }

// Null when the main window is absent or is not a CMainFrame; the exports are handed that null as
// it is.
CProgressCtrl* MainProgressBar() {
  auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  return frame ? frame->GetProgressBar() : nullptr;
}

// The names the context-menu manager knows the menus by.
const std::map<int, const char*>& MenuNames() {
  // Built on the first call and shared afterwards. A kind left out of this table has no context
  // menu, because MenuOfKind returns null for it.
  static const std::map<int, const char*> names = {
      {kTreeAreasRoot, "OutputRoot"},   {kTreeRasterOverview, "OutputOverview"}, {kTreeArea, "OutputArea"},
      {kTreeHole, "OutputHoleNode"},    {kTreeHolesRoot, "OutputHoleRoot"},      {kTreeDSM, "OutputDSMNode"},
      {kTreePointCloud, "OutputCloud"}, {kTreeDTM, "OutputGroundNode"}};
  return names;
}

// A node's place in the tree, which a rebuild gives the same node again: the kinds and texts
// from its top-level node down.
QString NodePath(const QTreeWidgetItem* item) {
  // Climbs from the node to its root and puts each step in front, so a hole H1 gives "/<root
  // kind>:Holes/<hole kind>:H1". A renamed node gets another path and so loses its open or chosen
  // state on a rebuild. A null item gives an empty path.
  QString path;
  for (; item; item = item->parent()) {
    path.prepend(QString("/%1:%2").arg(item->data(0, kKindRole).toInt()).arg(item->text(0)));
  }
  return path;
}

}  // namespace

COutResultView::COutResultView() {
  // The handlers capture this pane and run later. A command may come before OnCreate has made the
  // tree, which is why Refresh, FindNode and SelectedArea test m_pTree.
  RegisterCommands();
  RegisterUpdateHandlers();
}

COutResultView::~COutResultView() = default;

int COutResultView::OnCreate() {
  SetWindowText("Vorl Manager");
  QWidget* client = GetClientWidget();
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(1, 1, 1, 1);
  m_pTree = new QTreeWidget(client);
  m_pTree->setObjectName("ProjectTree");
  m_pTree->setHeaderHidden(true);
  m_pTree->setColumnCount(1);
  m_pTree->setIconSize(QSize(16, 16));
  m_pTree->setRootIsDecorated(true);
  m_pTree->setDragDropMode(QAbstractItemView::NoDragDrop);
  m_pTree->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(m_pTree);
  // Qt delivers the context menu events of an item view to its viewport, not to the view. Their
  // positions are then already in the coordinates that itemAt expects.
  m_pTree->viewport()->installEventFilter(this);
  // Qt emits this signal for changes of text, icon or data as well as for check boxes, so
  // OnItemChanged has to sort out the ones that matter.
  connect(m_pTree, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { OnItemChanged(item, column); });
  connect(m_pTree, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int) { OnItemClicked(item); });
  // An area chosen by the keys or by the right click of its menu shows as a clicked one does.
  connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // The current item can become null, for example when the tree is cleared; KindOf turns that
    // into -1 and the test below ends the call before item is used.
    const int kind = KindOf(item);
    if (m_Updating || !m_pDocument || (kind != kTreeArea && kind != kTreeHole)) return;
    if (CReconstructionArea* area = FindArea(m_pDocument, item->text(0).toUtf8().constData()))
      HighlightArea(area);
  });
  connect(m_pTree, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { OnItemDoubleClicked(item); });
  // Single expand: opening a node closes its open siblings.
  connect(m_pTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    // Top-level nodes have no parent item, so their siblings come from the tree itself. Collapsing
    // a sibling does not emit itemExpanded, so this handler does not call itself. During a Refresh
    // nothing is collapsed, which lets the saved state come back unchanged.
    QTreeWidgetItem* parent = item->parent();
    const int count = parent ? parent->childCount() : m_pTree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
      QTreeWidgetItem* sibling = parent ? parent->child(i) : m_pTree->topLevelItem(i);
      if (sibling != item && sibling->isExpanded() && !m_Updating) sibling->setExpanded(false);
    }
  });
  // The first fill comes after the signals are connected; m_Updating keeps their handlers quiet.
  // SetDocument does not refresh, so a document set later needs its own Refresh call.
  Refresh();
  return 0;
}

// Show and hide pairs share one handler that takes a flag. Handlers that work on a node check the
// selection themselves, so a command sent with an unsuitable node selected ends without effect.
void COutResultView::RegisterCommands() {
  OnCommand(ID_DRAW_AREA, [this] { OnDrawArea(); });
  OnCommand(ID_DRAW_HOLE, [this] { OnDrawHole(); });
  OnCommand(ID_SHOW_ALL_ITEMS, [this] { OnShowAllItems(true); });
  OnCommand(ID_HIDE_ALL_ITEMS, [this] { OnShowAllItems(false); });
  OnCommand(ID_SHOW_ALL_HOLES, [this] { OnShowAllHoles(true); });
  OnCommand(ID_HIDE_ALL_HOLES, [this] { OnShowAllHoles(false); });
  OnCommand(ID_BUILD_AREA, [this] { OnReconstruct(); });
  OnCommand(ID_BUILD_ONE_AREA, [this] { OnBuildArea(); });
  OnCommand(ID_BUILD_DSM, [this] { OnBuildDSM(); });
  OnCommand(ID_BUILD_DTM, [this] { OnBuildDTM(); });
  OnCommand(ID_GENERATE_DSM, [this] { OnGenerateDSM(); });
  OnCommand(ID_GENERATE_DTM, [this] { OnGenerateDTM(); });
  OnCommand(ID_EXTRACT_GROUND, [this] { OnExtractGround(); });
  OnCommand(ID_CHANGE_TEMPLATE, [this] { OnChangeTemplate(); });
  OnCommand(ID_RESET_AREA, [this] { OnResetArea(); });
  OnCommand(ID_REMOVE_AREA, [this] { OnRemoveArea(); });
  OnCommand(ID_REMOVE_HOLE, [this] { OnRemoveHole(); });
  OnCommand(ID_VIEW_AREA_BUILD_REPORT, [this] { OnViewAreaBuildReport(); });
  OnCommand(ID_VIEW_REPORT, [this] { OnViewReport(); });
  OnCommand(ID_BUILD_RASTER_OVERVIEW, [this] { OnBuildRasterOverview(); });
  OnCommand(ID_BUILD_POINT_CLOUD, [this] { OnBuildPointCloud(); });
  OnCommand(ID_REMOVE_DSM, [this] { OnRemoveDSM(); });
  OnCommand(ID_REMOVE_DTM, [this] { OnRemoveDTM(); });
  OnCommand(ID_VIEW_POINT_CLOUD, [this] { OnViewPointCloud(); });
  OnCommand(ID_REMOVE_POINT_CLOUD, [this] { OnRemovePointCloud(); });
  OnCommand(ID_VIEW_CLOUD_BUILD_REPORT, [this] { OnViewBuildReport(); });
  OnCommand(ID_TRUE_ORTHOPHOTO, [this] { OnTrueOrthoPhoto(); });
  // The selected DSM node is just the condition here: the whole project is saved and the tree
  // rebuilt, and no grid build is started.
  OnCommand(ID_DSM_SAVE_AND_REBUILD, [this] {
    if (SelectedArea({kTreeDSM})) SaveAndRefresh();
  });
  OnCommand(ID_EXPORT_XYZ, [this] { OnExportPoints(PointListFormat::XYZ); });
  OnCommand(ID_EXPORT_XYZRGB, [this] { OnExportPoints(PointListFormat::XYZRGB); });
  OnCommand(ID_EXPORT_GTIFF, [this] { OnExportGTiff(); });
  OnCommand(ID_EXPORT_ASCII_GRID, [this] { OnExportAsciiGrid(); });
}

// Decides when commands are greyed out. A command without an entry here depends on the checks in
// its own handler, so a new precondition belongs in the handler first.
void COutResultView::RegisterUpdateHandlers() {
  OnUpdateCommand(ID_BUILD_AREA, [this](CCmdUI* ui) { ui->Enable(HasAreas(m_pDocument)); });
  OnUpdateCommand(ID_BUILD_DSM, [this](CCmdUI* ui) {
    ui->Enable(HasAreas(m_pDocument) && HasReconstructedArea(m_pDocument));
  });
  // Shared by three commands. It does not look for a DSM, so generating a DTM can be enabled for
  // an area without one; OnGenerateDTM then answers with a message.
  const auto areaWithResults = [this](CCmdUI* ui) {
    const CReconstructionArea* area = SelectedArea({kTreeArea});
    ui->Enable(area && area->HasReconstruction());
  };
  OnUpdateCommand(ID_GENERATE_DSM, areaWithResults);
  OnUpdateCommand(ID_GENERATE_DTM, areaWithResults);
  OnUpdateCommand(ID_RESET_AREA, areaWithResults);
  OnUpdateCommand(ID_VIEW_AREA_BUILD_REPORT, [this](CCmdUI* ui) {
    const CReconstructionArea* area = SelectedArea({kTreeArea});
    ui->Enable(area && area->HasReport());
  });
  OnUpdateCommand(ID_VIEW_REPORT, [this](CCmdUI* ui) { ui->Enable(HasRunReport(m_pDocument)); });
}

// --- The tree ---

int COutResultView::KindOf(const QTreeWidgetItem* item) {
  // The -1 for a null item stands for no node, so callers can compare kinds without testing the
  // pointer first.
  return item ? item->data(0, kKindRole).toInt() : -1;
}

const CMenu* COutResultView::MenuOfKind(int kind) {
  const auto name = MenuNames().find(kind);
  return name == MenuNames().end() ? nullptr : CContextMenuManager::Instance().GetMenuByName(name->second);
}

// Does nothing before OnCreate. It clears m_Updating at its end whatever the value was before, so
// do not call it from code that still needs the flag set.
void COutResultView::Refresh() {
  if (!m_pTree) return;
  m_Updating = true;
  // A rebuild of the same project keeps the nodes open and chosen as the user left them.
  const bool rebuild = m_pTree->topLevelItemCount() > 0;
  // Open and chosen nodes are remembered as paths, not pointers, because clear() below deletes the
  // items.
  QSet<QString> expanded;
  for (QTreeWidgetItemIterator it(m_pTree); *it; ++it) {
    if ((*it)->isExpanded()) expanded.insert(NodePath(*it));
  }
  const QString chosen = m_pTree->currentItem() ? NodePath(m_pTree->currentItem()) : QString();
  m_pTree->clear();
  // Both pointers referred to items just deleted. They stay null if the new tree has no such root,
  // so users of them must test for null.
  m_hAreasRoot = m_hHolesRoot = nullptr;
  // Runs parallel to the node list: entry i is the item of node i. A node names its parent by
  // index, so a parent has to come before its children; a node with parent 1 is added under
  // items[1], and a negative index makes it top-level.
  std::vector<QTreeWidgetItem*> items;
  for (const ProjectTreeNode& node : BuildProjectTree(m_pDocument)) {
    auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(node.text)));
    item->setData(0, kKindRole, node.kind);
    item->setIcon(0, QIcon(QString(":/ladrimo/icons/tree/%1.svg").arg(kTreeIcons[node.icon])));
    if (node.hasCheckBox) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, node.checked ? Qt::Checked : Qt::Unchecked);
    }
    if (node.parent < 0) {
      m_pTree->addTopLevelItem(item);
    } else {
      items[static_cast<size_t>(node.parent)]->addChild(item);
    }
    if (node.kind == kTreeAreasRoot) m_hAreasRoot = item;
    if (node.kind == kTreeHolesRoot) m_hHolesRoot = item;
    items.push_back(item);
  }
  // Done after the loop because a path needs the parents linked, and because an item can only be
  // expanded once it is in the tree. A first fill has nothing to restore and just opens the areas
  // root.
  if (rebuild) {
    for (QTreeWidgetItem* item : items) {
      const QString path = NodePath(item);
      if (expanded.contains(path)) item->setExpanded(true);
      if (path == chosen) m_pTree->setCurrentItem(item);
    }
  } else if (m_hAreasRoot) {
    m_hAreasRoot->setExpanded(true);
  }
  m_Updating = false;
}

// Changes the box alone: through SetChecked the handler stays silent, so the overview's visibility
// is not touched and nothing is saved. Any nonzero value checks it.
void COutResultView::SetOverviewCheck(int check) {
  if (QTreeWidgetItem* overview = FindNode(kTreeRasterOverview, "Raster Overview"))
    SetChecked(overview, check != 0);
}

// Walks the tree from the top, each node before its children, and returns the first exact,
// case-sensitive match. The parent text tells apart nodes of equal kind and text under different
// areas.
QTreeWidgetItem* COutResultView::FindNode(int kind, const char* text, const char* parentText) const {
  if (!m_pTree) return nullptr;
  for (QTreeWidgetItemIterator it(m_pTree); *it; ++it) {
    QTreeWidgetItem* item = *it;
    if (KindOf(item) != kind || item->text(0) != QString::fromUtf8(text)) continue;
    if (parentText && (!item->parent() || item->parent()->text(0) != QString::fromUtf8(parentText))) continue;
    return item;
  }
  return nullptr;
}

void COutResultView::SelectNode(QTreeWidgetItem* item) {
  if (item) m_pTree->setCurrentItem(item);
}

// Puts the flag back to its earlier value instead of false, so it can be used inside a section
// that already holds it. Without the flag, each box set here would run OnItemChanged, which saves
// the project and regenerates the drawing.
void COutResultView::SetChecked(QTreeWidgetItem* item, bool checked) {
  if (!item) return;
  const bool updating = m_Updating;
  m_Updating = true;
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  m_Updating = updating;
}

// Climbs from the current node to its area node: no step for an area or hole, one for a DSM or
// DTM, two for a point cloud. The name found there is then looked up in the document. A result
// other than null also proves that m_pDocument is set, which is why handlers use it afterwards
// without another test.
CReconstructionArea* COutResultView::SelectedArea(std::initializer_list<int> kinds) const {
  QTreeWidgetItem* item = m_pTree ? m_pTree->currentItem() : nullptr;
  const int kind = KindOf(item);
  if (!m_pDocument || std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return nullptr;
  QTreeWidgetItem* areaItem = item;
  if (kind == kTreeDSM || kind == kTreeDTM) areaItem = item->parent();
  if (kind == kTreePointCloud) areaItem = item->parent() ? item->parent()->parent() : nullptr;
  if (!areaItem) return nullptr;
  return FindArea(m_pDocument, areaItem->text(0).toUtf8().constData());
}

void COutResultView::SaveAndRefresh() {
  if (!m_pDocument) return;
  m_pDocument->DoFileSave();
  Refresh();
}

// Callers pass their own copy of the name, taken before the run or deletion, so it does not depend
// on the area object afterwards. An area is preferred to a hole of the same name. Expanding the
// node also closes its open siblings, since m_Updating is false again by then.
void COutResultView::SaveRefreshAndExpand(const CString& areaName) {
  SaveAndRefresh();
  if (areaName.IsEmpty()) return;
  QTreeWidgetItem* node = FindNode(kTreeArea, areaName);
  if (!node) node = FindNode(kTreeHole, areaName);
  if (node) node->setExpanded(true);
}

void COutResultView::HighlightArea(CReconstructionArea* area) {
  // Has no effect while the pane's parent widget is not a CLadrimoFrame.
  if (auto* frame = dynamic_cast<CLadrimoFrame*>(parentWidget())) frame->HighlightArea(area);
}

// --- Check boxes and clicks ---

void COutResultView::OnItemChanged(QTreeWidgetItem* item, int column) {
  // Lets through only changes made by the user to the first column of a node with a check box.
  // Without the m_Updating test, boxes set by code would be saved as if the user had clicked them.
  if (m_Updating || column != 0 || !m_pDocument || !(item->flags() & Qt::ItemIsUserCheckable)) return;
  const bool checked = item->checkState(0) == Qt::Checked;
  const int kind = KindOf(item);
  if (kind == kTreeRasterOverview) {
    SetOverviewVisible(*m_pDocument, checked);
  } else if (kind == kTreeArea || kind == kTreeHole) {
    CReconstructionArea* area = FindArea(m_pDocument, item->text(0).toUtf8().constData());
    if (!area) return;
    SetAreaChecked(*area, checked);
    HighlightArea(area);
    // Brings the DSM and DTM boxes below in line with the area's box. Their own handler is
    // silenced here, so SetDSMChecked and SetDTMChecked are not called; whatever the document
    // needs for them has to come from SetAreaChecked above.
    for (int i = 0; i < item->childCount(); ++i) {
      const int childKind = KindOf(item->child(i));
      if (childKind == kTreeDSM || childKind == kTreeDTM) SetChecked(item->child(i), checked);
    }
  } else if (kind == kTreeDSM || kind == kTreeDTM) {
    CReconstructionArea* area =
        item->parent() ? FindArea(m_pDocument, item->parent()->text(0).toUtf8().constData()) : nullptr;
    if (!area) return;
    if (kind == kTreeDSM) {
      SetDSMChecked(*area, checked);
    } else {
      SetDTMChecked(*area, checked);
    }
  } else {
    return;
  }
  // Reached once per box the user changes, however many child boxes followed it. Kinds not handled
  // above, and nodes whose area is not found, have already returned without saving.
  m_pDocument->DoFileSave();
  CadRegen(m_pDocument->m_hDrawing);
}

void COutResultView::OnItemClicked(QTreeWidgetItem* item) {
  // A click on a check box arrives here as well as in OnItemChanged. The drawing is regenerated
  // for a click on any kind of node, not just an area or hole.
  if (!m_pDocument) return;
  const int kind = KindOf(item);
  if (kind == kTreeArea || kind == kTreeHole) {
    if (CReconstructionArea* area = FindArea(m_pDocument, item->text(0).toUtf8().constData()))
      HighlightArea(area);
  }
  CadRegen(m_pDocument->m_hDrawing);
}

void COutResultView::OnItemDoubleClicked(QTreeWidgetItem* item) {
  if (!m_pDocument || KindOf(item) != kTreePointCloud) return;
  // OnViewPointCloud works on the current item, so the node must be selected before the call.
  SelectNode(item);
  OnViewPointCloud();
}

bool COutResultView::eventFilter(QObject* watched, QEvent* event) {
  if (m_pTree && watched == m_pTree->viewport() && event->type() == QEvent::ContextMenu) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    // A request from the keyboard shows nothing; a click shows the menu of the node under it.
    if (menuEvent->reason() != QContextMenuEvent::Keyboard)
      ShowContextMenu(menuEvent->pos(), menuEvent->globalPos());
    // Keyboard and mouse requests are both consumed, so the tree's own context menu handling does
    // not see them.
    return true;
  }
  return CDockablePane::eventFilter(watched, event);
}

void COutResultView::ShowContextMenu(const QPoint& viewportPosition, const QPoint& globalPosition) {
  QTreeWidgetItem* item = m_pTree->itemAt(viewportPosition);
  if (!item) return;
  // Has to come before the popup, because the menu's commands act on the current node. A right
  // click on empty space has already returned and leaves the selection as it was.
  SelectNode(item);
  if (const CMenu* menu = MenuOfKind(KindOf(item)))
    CContextMenuManager::ShowPopupMenu(*menu, globalPosition, this);
}

// --- Drawing and visibility ---

void COutResultView::StartPolyline(bool holes) {
  // Areas and holes are drawn with the same polyline command, so the mode is what tells them apart
  // and must be set before the command starts. The caller has to make sure there is a document.
  m_pDocument->m_HolesMode = holes ? 1 : 0;
  CadExecute(m_pDocument->m_hDrawing, CadGetWindow(m_pDocument->m_hDrawing), kCadCmdPolyline);
}

void COutResultView::OnDrawArea() {
  if (!m_pDocument) return;
  StartPolyline(false);
  SaveAndRefresh();
}

void COutResultView::OnDrawHole() {
  if (m_pDocument) StartPolyline(true);
}

void COutResultView::OnShowAllItems(bool show) {
  if (!m_pDocument) return;
  // The document changes first, then the tree is rebuilt, and then the boxes are set on the new
  // items. m_hAreasRoot must be read after Refresh, which replaces it.
  ShowAllAreas(*m_pDocument, show);
  Refresh();
  for (int i = 0; m_hAreasRoot && i < m_hAreasRoot->childCount(); ++i)
    SetChecked(m_hAreasRoot->child(i), show);
  CadRegen(m_pDocument->m_hDrawing);
}

void COutResultView::OnShowAllHoles(bool show) {
  if (!m_pDocument) return;
  ShowAllHoles(*m_pDocument, show);
  Refresh();
  if (m_hHolesRoot) {
    // Opening the holes root makes the boxes visible and, by the single-expand rule, closes the
    // areas root if it was open.
    m_hHolesRoot->setExpanded(true);
    for (int i = 0; i < m_hHolesRoot->childCount(); ++i) SetChecked(m_hHolesRoot->child(i), show);
  }
  CadRegen(m_pDocument->m_hDrawing);
}

// --- Product runs ---

void COutResultView::OnReconstruct() {
  if (!m_pDocument || !HasAreas(m_pDocument)) return;
  // No does not cancel: the run starts either way, and the answer only selects full or not. The
  // null area stands for a run that is not tied to one area.
  const bool fullRun = Ask("Run full process?");
  RunReconstruction(parentWidget(), *m_pDocument, nullptr, fullRun ? TRUE : FALSE, nullptr);
}

void COutResultView::OnBuildArea() {
  CReconstructionArea* area = SelectedArea({kTreeArea});
  if (!area) return;
  auto* frame = dynamic_cast<CLadrimoFrame*>(parentWidget());
  const CString name = area->m_Name;
  // One area is run in full without asking. Only a run that reports success is followed by the
  // save and the rebuild.
  if (RunReconstruction(parentWidget(), *m_pDocument, area, TRUE,
                        frame ? frame->GetScreenShotManager() : nullptr)) {
    SaveRefreshAndExpand(name);
  }
}

void COutResultView::OnBuildDSM() {
  if (!m_pDocument || !HasReconstructedArea(m_pDocument)) return;
  if (RunGridBuild(this, *m_pDocument, nullptr, kGridModeDsm)) SaveAndRefresh();
}

void COutResultView::OnBuildDTM() {
  // Uses the grid build in DTM mode, while the commands for a single area derive the DTM with
  // RunGroundFilter and insist on an existing DSM.
  if (m_pDocument && RunGridBuild(this, *m_pDocument, nullptr, kGridModeDtm)) SaveAndRefresh();
}

void COutResultView::OnGenerateDSM() {
  CReconstructionArea* area = SelectedArea({kTreeArea});
  // An area without a reconstruction ends silently, as its command is greyed out anyway; a
  // switched-off area gets a message, because the command is still enabled for it.
  if (!area || !area->HasReconstruction()) return;
  if (!area->m_Enabled) return Inform("Cannot generate DSM on a invisible area");
  const CString name = area->m_Name;
  if (RunGridBuild(this, *m_pDocument, area, kGridModeDsm)) SaveRefreshAndExpand(name);
}

void COutResultView::OnGenerateDTM() {
  CReconstructionArea* area = SelectedArea({kTreeArea});
  if (!area) return;
  // Tested before visibility, so an invisible area without a DSM is told about the DSM first.
  if (!area->m_hDSMImage) return Inform("Build DSM before");
  if (!area->m_Enabled) return Inform("Cannot generate DTM on a invisible area");
  const CString name = area->m_Name;
  if (RunGroundFilter(parentWidget(), *m_pDocument, *area)) SaveRefreshAndExpand(name);
}

void COutResultView::OnExtractGround() {
  // Starts the same ground filter as OnGenerateDTM, but from the DSM node and also for an area
  // that is switched off.
  CReconstructionArea* area = SelectedArea({kTreeDSM});
  if (!area) return;
  if (!area->m_hDSMImage) return Inform("Build DSM before");
  RunGroundFilter(parentWidget(), *m_pDocument, *area);
}

void COutResultView::OnBuildRasterOverview() {
  if (m_pDocument && RunOverviewMosaic(parentWidget(), *m_pDocument)) SaveAndRefresh();
}

void COutResultView::OnBuildPointCloud() {
  CReconstructionArea* area = SelectedArea({kTreeDSM});
  if (!area || !area->m_hDSMImage) return;
  // The step is reached through a product hook, so it must pass IsAvailable before it is called;
  // the text names the step for that check.
  const auto& buildPointCloud = GetProductHooks().buildPointCloud;
  if (!IsAvailable(buildPointCloud, "Building the point cloud")) return;
  auto* frame = dynamic_cast<CLadrimoFrame*>(parentWidget());
  const CString name = area->m_Name;
  // The call's outcome is not examined: the project is saved and the tree rebuilt whatever
  // happened.
  buildPointCloud(parentWidget(), *m_pDocument, area, frame ? frame->GetScreenShotManager() : nullptr);
  SaveRefreshAndExpand(name);
}

void COutResultView::OnTrueOrthoPhoto() {
  CReconstructionArea* area = SelectedArea({kTreeDSM});
  if (!area || !area->m_hDSMImage) return;
  const auto& trueOrthoPhoto = GetProductHooks().trueOrthoPhoto;
  if (!IsAvailable(trueOrthoPhoto, "The true orthophoto")) return;
  const CString name = area->m_Name;
  // A run the user aborted was confirmed in its own window: no box after it.
  const int result = trueOrthoPhoto(*m_pDocument, area, kTrueOrthoResolution);
  if (result == kTrueOrthoPhotoBuilt) {
    Inform("TrueOrthoPhoto process completed.");
  } else if (result == kTrueOrthoPhotoFailed) {
    Warn("TrueOrthoPhoto process error.");
  }
  // Runs after all outcomes, so a failed or aborted run also ends with a save and a fresh tree.
  SaveRefreshAndExpand(name);
}

// --- Templates, resets and removals ---

void COutResultView::OnChangeTemplate() {
  CReconstructionArea* area = SelectedArea({kTreeArea});
  if (!area) return;
  CTemplateSelectorDlg selector(this);
  if (selector.DoModal() != IDOK) return;
  CLadrimoAppModel* app = CLadrimoAppModel::GetCurrent();
  // The dialog hands back just a name, which is looked up again in the application model. Without
  // a model or a match the area keeps its old template.
  const CReconstructionTemplate* chosen = app ? app->FindTemplate(selector.GetTemplateName()) : nullptr;
  if (!chosen) return Warn("Template not found!");
  // Name and colour have to change together. The outline in the drawing is recoloured separately
  // from the new m_Color, so that assignment must come first, and CadUpdate at the end brings the
  // drawing up to date.
  area->m_TemplateName = chosen->m_Name;
  area->m_Color = chosen->m_Color;
  RecolourOutline(area->m_hOutline, area->m_Color);
  const CString name = area->m_Name;
  SaveRefreshAndExpand(name);
  CadUpdate(m_pDocument->m_hDrawing);
}

void COutResultView::OnResetArea() {
  CReconstructionArea* area = SelectedArea({kTreeArea});
  if (!area || !area->HasReconstruction()) return;
  if (!Ask(ResetAreaQuestion(*area))) return;
  // Deletes the area's data but not the area, which stays in the project; OnRemoveArea takes the
  // area itself out.
  area->DeleteAllData();
  SaveAndRefresh();
}

void COutResultView::OnRemoveArea() {
  CReconstructionArea* area = SelectedArea({kTreeArea});
  if (!area) return;
  if (!Ask(RemoveAreaQuestion(*area))) return;
  // Treat the area pointer as gone after this call. No node is left to reopen, so the plain
  // SaveAndRefresh is enough.
  RemoveArea(*m_pDocument, area->m_Name);
  SaveAndRefresh();
}

void COutResultView::OnRemoveHole() {
  CReconstructionArea* area = SelectedArea({kTreeHole});
  if (!area) return;
  if (!Ask("Do you want to remove selected hole?")) return;
  RemoveHole(*m_pDocument, area->m_Name);
  SaveAndRefresh();
  // SaveAndRefresh has just replaced this pointer, so it refers to the new holes root, or is null
  // when there is none.
  if (m_hHolesRoot) m_hHolesRoot->setExpanded(true);
}

void COutResultView::OnRemoveDSM() {
  CReconstructionArea* area = SelectedArea({kTreeDSM});
  if (!area || !area->m_hDSMImage) return;
  if (!Ask("Do you want to remove selected DSM?")) return;
  const CString name = area->m_Name;
  // The area remains, so its name is kept to reopen its node in the rebuilt tree; OnRemoveDTM
  // follows the same pattern.
  area->DeleteDSM();
  SaveRefreshAndExpand(name);
}

void COutResultView::OnRemoveDTM() {
  CReconstructionArea* area = SelectedArea({kTreeDTM});
  if (!area || !area->m_hDTMImage) return;
  if (!Ask("Do you want to remove selected DTM?")) return;
  const CString name = area->m_Name;
  area->DeleteDTM();
  SaveRefreshAndExpand(name);
}

void COutResultView::OnRemovePointCloud() {
  CReconstructionArea* area = SelectedArea({kTreePointCloud});
  if (!area) return;
  // The question is asked only when there is a cloud to lose. Without one the grid folder is
  // deleted straight away.
  if (area->HasCloud() && !Ask("Do you want to delete this point cloud?")) return;
  const CString name = area->m_Name;
  area->DeleteGridFolder();
  SaveRefreshAndExpand(name);
}

// --- Viewer and reports ---

void COutResultView::OnViewPointCloud() {
  if (CReconstructionArea* area = SelectedArea({kTreePointCloud})) m_pDocument->LaunchViewerForArea(area);
}

bool COutResultView::OpenReport(const fs::path& path) { return OpenWithDesktop(path); }

void COutResultView::OnViewAreaBuildReport() {
  if (const CReconstructionArea* area = SelectedArea({kTreeArea}))
    OpenReport(area->AreaFolder() / "report.txt");
}

void COutResultView::OnViewBuildReport() {
  if (const CReconstructionArea* area = SelectedArea({kTreePointCloud})) {
    // The cloud's report has the same file name as the area's, but lies in the grid folder rather
    // than the area folder.
    OpenReport(area->GridFolder() / "report.txt");
  }
}

void COutResultView::OnViewReport() {
  if (!m_pDocument) return;
  const fs::path folder = m_pDocument->ProjectFileFolder();
  if (folder.empty()) return;
  // The command is offered when either report exists: the missing one is no failure. One box is
  // enough when the desktop cannot open reports at all.
  bool opened = false;
  // When both reports exist both are opened, the text one first.
  for (const char* name : {"report.txt", "report.html"}) {
    std::error_code error;
    // This overload reports errors through its argument instead of throwing, so a path that cannot
    // be checked counts as missing.
    if (!fs::exists(folder / name, error)) continue;
    if (!OpenReport(folder / name)) return;
    opened = true;
  }
  // Reached when neither file was found, for example because they went away after the command was
  // enabled. Trying the text report leaves the answer to OpenReport.
  if (!opened) OpenReport(folder / "report.txt");
}

// --- Exports ---

void COutResultView::OnExportPoints(PointListFormat format) {
  const CReconstructionArea* area = SelectedArea({kTreePointCloud});
  if (!area || !area->HasCloud()) return;
  CFileDialog dialog(FALSE, "xyz", nullptr, kSaveFlags, "XYZ File (*.xyz)|*.xyz||", this);
  dialog.setDirectory(QString::fromStdString(area->AreaFolder().string()));
  if (dialog.DoModal() != IDOK) return;
  // A negative result is a failure code for PointExportFailureText; zero or more is the number of
  // points written.
  const long long points = ExportCloudPoints(CollectCloudFiles(area->GridFolder()),
                                             dialog.GetPathName().ToStdString(), format, MainProgressBar());
  CString exported;
  exported.Format("Area '%s' point cloud", area->m_Name.GetString());
  if (points < 0) return ReportExport(exported, dialog.GetPathName(), PointExportFailureText(points));
  CString message;
  // Counts whole thousands, rounded down: 1,234,567 points give "1234 K" and 999 give "0 K". The
  // cast makes the argument match %d and holds up to about two million million points.
  message.Format("exported %d K points", static_cast<int>(points / 1000));
  LogExport(exported, dialog.GetPathName(), message);
  Inform(message);
}

void COutResultView::LogExport(const CString& exported, const CString& target, const char* outcome) {
  CString line;
  line.Format("%s exported to %s (%s)", exported.GetString(), target.GetString(), outcome);
  GRV_PumpMessages();
  LogSessionMessage(line);
}

void COutResultView::ReportExport(const CString& exported, const CString& target, const char* failure) {
  CString line;
  line.Format("%s not exported to %s: %s", exported.GetString(), target.GetString(), failure);
  GRV_PumpMessages();
  // Logged before the message box, which waits for the user, so the line does not depend on the
  // box being closed.
  LogSessionMessage(line);
  Warn(failure);
}

void COutResultView::ReportGridExport(const CString& target, GridExportResult result) {
  // Reads the selection again to name the export, so the exported node must still be the current
  // one. If its area is not found the name is left empty, and any node other than a DTM is called
  // a DSM.
  const CReconstructionArea* area = SelectedArea({kTreeDSM, kTreeDTM});
  CString exported;
  exported.Format("Area '%s' %s", area ? area->m_Name.GetString() : "",
                  KindOf(m_pTree->currentItem()) == kTreeDTM ? "DTM" : "DSM");
  // Done is the one success value. The default branch covers the rest, so a new result value is
  // reported as a failure until it gets its own case.
  switch (result) {
    case GridExportResult::Done:
      LogExport(exported, target, "completed");
      return Inform("Export completed");
    default:
      return ReportExport(exported, target, GridExportFailureText(result));
  }
}

// An empty path tells the caller to stop: silently when no DSM or DTM node is selected, and after
// a message when the product's image is missing.
fs::path COutResultView::GridToExport() {
  const CReconstructionArea* area = SelectedArea({kTreeDSM, kTreeDTM});
  if (!area) return {};
  const bool dtm = KindOf(m_pTree->currentItem()) == kTreeDTM;
  if (dtm && !area->m_hDTMImage) {
    Inform("Cannot export DTM. DTM not found");
    return {};
  }
  if (!dtm && !area->m_hDSMImage) {
    Inform("Cannot export DSM. DSM not found");
    return {};
  }
  // For an area A1 this gives A1_DTM.gtif or A1_DSM.gtif in its folder. The file itself is not
  // looked for here; the image handle above is the only test.
  return area->AreaFolder() / (area->m_Name.ToStdString() + (dtm ? "_DTM.gtif" : "_DSM.gtif"));
}

void COutResultView::OnExportGTiff() {
  const fs::path source = GridToExport();
  if (source.empty()) return;
  CFileDialog dialog(FALSE, "gtif", nullptr, kSaveFlags, "GTiff File (*.gtif)|*.gtif||", this);
  dialog.setDirectory(QString::fromStdString(source.parent_path().string()));  // the area's folder
  if (dialog.DoModal() != IDOK) return;
  int width = 0, height = 0;
  double sourceGsd = 0.0;
  // Read before the GSD is asked for, because the source GSD is the suggested value and the grid
  // size is needed to check the answer.
  if (!ReadGridGeometry(source, width, height, sourceGsd)) return Warn("Unable to read source file!");
  double targetGsd = -1.0;
  for (;;) {
    // A new dialog is made for each round, so after a rejected entry it starts from the source GSD
    // again. Cancelling it ends the whole export.
    CInputValueDlg input(sourceGsd, this);
    input.m_Caption = "Target GSD";
    // With any other unit code the dialog keeps the unit it was constructed with.
    if (m_pDocument->m_UnitCode == 0) input.m_Unit = "m";
    if (input.DoModal() != IDOK) return;
    targetGsd = -1.0;  // stays -1 when the text is no number
    GRV_StringToDouble(input.GetValue().Left(127), &targetGsd);
    int targetWidth = 0, targetHeight = 0;
    // The target size serves only as the test of the entry and is then dropped; the export is
    // given the GSD.
    if (GridExportSize(width, height, sourceGsd, targetGsd, targetWidth, targetHeight)) break;
    Warn("Invalid GSD!");
  }
  // The export runs while the arguments are evaluated, so ReportGridExport receives a finished
  // result.
  ReportGridExport(dialog.GetPathName(),
                   ExportGridToGTiff(source, dialog.GetPathName().ToStdString(), targetGsd,
                                     m_pDocument->BuildCoordinateSystemWkt(), MainProgressBar()));
}

void COutResultView::OnExportAsciiGrid() {
  const fs::path source = GridToExport();
  if (source.empty()) return;
  CFileDialog dialog(FALSE, "asc", nullptr, kSaveFlags, "AAIGrid File (*.asc)|*.asc||", this);
  dialog.setDirectory(QString::fromStdString(source.parent_path().string()));  // the area's folder
  if (dialog.DoModal() != IDOK) return;
  // The source's geometry is not read beforehand and no GSD is asked for. An export that fails
  // comes back as a result other than Done, which is logged and shown.
  ReportGridExport(dialog.GetPathName(),
                   ExportGridToAsciiGrid(source, dialog.GetPathName().ToStdString(), MainProgressBar()));
}
