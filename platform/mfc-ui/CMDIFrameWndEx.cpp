/*
 * Hosts document frames in a QMdiArea and ties them to commands, titles, shortcuts and the closing
 * of the program. LoadFrame creates the area, and the tab options and AddChildFrame have no effect
 * without it, so it comes first. Activation signals drive m_lastActive, the window title and the
 * document menu's position; MDIGetActive turns the same state into the child that OnCmdMsg asks
 * before the frame and the application. Once OnClose has agreed to a close, m_closing lets
 * repeated close events pass.
 */
#include "platform/mfc-ui/CMDIFrameWndEx.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "platform/mfc-ui/CDockablePane.h"
#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/mfc-ui/CMFCVisualManager.h"
#include "platform/mfc-ui/CMFCWindowsManagerDialog.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/KeyboardLocks.h"
#include "platform/mfc-ui/core/WindowConstants.h"

CMDIFrameWndEx::CMDIFrameWndEx() : QMainWindow(nullptr) {
  setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
  setDocumentMode(false);
  OnUpdateCommand(ID_INDICATOR_CAPS, [](CCmdUI* ui) { ui->Enable(IsKeyboardLockOn(KeyboardLock::Caps)); });
  OnUpdateCommand(ID_INDICATOR_NUM, [](CCmdUI* ui) { ui->Enable(IsKeyboardLockOn(KeyboardLock::Num)); });
  OnUpdateCommand(ID_INDICATOR_SCRL, [](CCmdUI* ui) { ui->Enable(IsKeyboardLockOn(KeyboardLock::Scroll)); });
}

CMDIFrameWndEx::~CMDIFrameWndEx() {
  // QWidget's destructor hides the sub-windows, and the area then announces a newly active one;
  // by then this object is no frame any more, so the area and its tab row must not reach it.
  if (!m_mdiArea) return;
  disconnect(m_mdiArea, nullptr, this, nullptr);
  for (QTabBar* tabs : m_mdiArea->findChildren<QTabBar*>()) disconnect(tabs, nullptr, this, nullptr);
}

BOOL CMDIFrameWndEx::LoadFrame(UINT /*resourceId*/) {
  // The area exists before PreLoadState and OnCreate run, since EnableMDITabbedGroups and
  // AddChildFrame return early without one.
  m_mdiArea = new QMdiArea(this);
  m_mdiArea->setObjectName("MdiArea");
  m_mdiArea->setBackground(CMFCVisualManager::Instance().Colors().mdiBackground);
  setCentralWidget(m_mdiArea);
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CMDIFrameWndEx::OnSubWindowActivated);
  connect(&CMFCVisualManager::Instance(), &CMFCVisualManager::LookChanged, this,
          [this] { m_mdiArea->setBackground(CMFCVisualManager::Instance().Colors().mdiBackground); });
  if (CWinAppEx* application = dynamic_cast<CWinAppEx*>(AfxGetApp())) application->PreLoadState();
  return OnCreate() == -1 ? FALSE : TRUE;
}

void CMDIFrameWndEx::EnableMDITabbedGroups(BOOL enable, const CMDITabInfo& info) {
  if (!m_mdiArea) return;
  if (!enable) {
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    return;
  }
  m_mdiArea->setViewMode(QMdiArea::TabbedView);
  m_mdiArea->setDocumentMode(true);
  m_mdiArea->setTabsMovable(info.m_bEnableTabSwap);
  m_mdiArea->setTabsClosable(info.m_bActiveTabCloseButton);
  // QMdiArea makes its tab bar on entering TabbedView, so the search comes after setViewMode.
  QTabBar* tabs = m_mdiArea->findChild<QTabBar*>();
  if (!tabs) return;
  tabs->setObjectName("MdiTabs");
  tabs->setExpanding(false);
  tabs->setElideMode(Qt::ElideRight);
  if (info.m_bActiveTabCloseButton) {
    // The close button shows on the active tab only.
    const auto showActiveCloseButton = [tabs] {
      // With three tabs and index 1 current, the buttons of 0 and 2 hide and that of 1 shows. A
      // tab with no button on its right side is skipped.
      for (int i = 0; i < tabs->count(); ++i) {
        if (QWidget* button = tabs->tabButton(i, QTabBar::RightSide))
          button->setVisible(i == tabs->currentIndex());
      }
    };
    connect(tabs, &QTabBar::currentChanged, this, showActiveCloseButton);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, showActiveCloseButton);
  }
  if (info.m_bDocumentMenu) CreateDocumentMenu();
}

void CMDIFrameWndEx::CreateDocumentMenu() {
  if (m_documentMenu) return;
  m_documentMenu = new QToolButton(m_mdiArea);
  m_documentMenu->setObjectName("MdiDocumentMenu");
  m_documentMenu->setArrowType(Qt::DownArrow);
  m_documentMenu->setAutoRaise(true);
  m_documentMenu->setToolTip("Active Documents");
  m_documentMenu->setPopupMode(QToolButton::InstantPopup);
  // The arrow says that a menu opens; the style's own small menu mark beside it would repeat it.
  m_documentMenu->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0px; }");
  auto* menu = new QMenu(m_documentMenu);
  connect(menu, &QMenu::aboutToShow, this, &CMDIFrameWndEx::FillDocumentMenu);
  m_documentMenu->setMenu(menu);
  // Neither a resized area nor a moved tab row sends a signal, so eventFilter watches both and
  // places the button again.
  m_mdiArea->installEventFilter(this);
  // Activation follows every opened and every last closed document (then to none).
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CMDIFrameWndEx::PlaceDocumentMenu);
  if (QTabBar* tabs = m_mdiArea->findChild<QTabBar*>()) tabs->installEventFilter(this);
  PlaceDocumentMenu();
}

void CMDIFrameWndEx::FillDocumentMenu() {
  QMenu* menu = m_documentMenu->menu();
  menu->clear();
  const CMDIChildWndEx* active = MDIGetActive();
  for (CMDIChildWndEx* child : GetChildFrames()) {
    QAction* action = menu->addAction(child->windowTitle(), this, [this, child] { MDIActivate(child); });
    // A check mark on the document shown.
    action->setCheckable(child == active);
    action->setChecked(child == active);
  }
  if (m_windowsDialogId != 0) {
    menu->addSeparator();
    const UINT id = m_windowsDialogId;
    menu->addAction(QString::fromUtf8(m_windowsDialogText.GetString()), this,
                    [this, id] { ExecuteCommand(id); });
  }
}

void CMDIFrameWndEx::PlaceDocumentMenu() {
  if (!m_documentMenu) return;
  QTabBar* tabs = m_mdiArea ? m_mdiArea->findChild<QTabBar*>() : nullptr;
  // The menu belongs to the tab row: without a document there is none.
  if (!tabs || m_mdiArea->subWindowList().isEmpty()) {
    m_documentMenu->hide();
    return;
  }
  // The button is a square as tall as the tab row, at least 16 pixels. In an area 800 wide with a
  // row hint of 24, the tabs may reach 776 and the button starts there; a hint of 10 gives 16 and
  // 784.
  const int side = std::max(tabs->sizeHint().height(), 16);
  // Capping the width can resize the tab bar and bring eventFilter back here; the nested pass sets
  // the same values, so it ends there. The lower bound of 0 covers an area narrower than the
  // button.
  tabs->setMaximumWidth(std::max(0, m_mdiArea->width() - side));
  m_documentMenu->setGeometry(m_mdiArea->width() - side, tabs->y(), side, side);
  m_documentMenu->setVisible(tabs->isVisible());
  m_documentMenu->raise();
}

bool CMDIFrameWndEx::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (m_documentMenu &&
      (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide)) {
    if (watched == m_mdiArea || watched == m_mdiArea->findChild<QTabBar*>()) PlaceDocumentMenu();
  }
  // Events are only observed; the base class's answer decides whether they go on.
  return QMainWindow::eventFilter(watched, event);
}

void CMDIFrameWndEx::ShowMaximizedOnScreen() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
  showMaximized();
}

void CMDIFrameWndEx::AddAccelerator(const QKeySequence& keys, UINT id) {
  // Qt reports two shortcuts with the same keys in one window as ambiguous and activates neither,
  // so a key may be added once only; the same holds for a repeated LoadStandardAccelerators.
  auto* shortcut = new QShortcut(keys, this);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this, [this, id] {
    // Keys run only what the route enables, as MFC's accelerators do.
    CCmdUI ui(id);
    ui.DoUpdate(this);
    if (ui.IsEnabled()) ExecuteCommand(id);
  });
}

void CMDIFrameWndEx::LoadStandardAccelerators() {
  const struct {
    const char* keys;
    UINT id;
  } table[] = {
      {"Ctrl+N", ID_FILE_NEW},    {"Ctrl+O", ID_FILE_OPEN},   {"Ctrl+S", ID_FILE_SAVE},
      {"Ctrl+P", ID_FILE_PRINT},  {"Ctrl+Z", ID_EDIT_UNDO},   {"Alt+Backspace", ID_EDIT_UNDO},
      {"Ctrl+X", ID_EDIT_CUT},    {"Shift+Del", ID_EDIT_CUT}, {"Ctrl+C", ID_EDIT_COPY},
      {"Ctrl+Ins", ID_EDIT_COPY}, {"Ctrl+V", ID_EDIT_PASTE},  {"Shift+Ins", ID_EDIT_PASTE},
      {"F6", ID_NEXT_PANE},       {"Shift+F6", ID_PREV_PANE},
  };
  for (const auto& entry : table) AddAccelerator(QKeySequence(entry.keys), entry.id);
}

void CMDIFrameWndEx::EnableDocking(DWORD /*alignment*/) {}

void CMDIFrameWndEx::EnableAutoHidePanes(DWORD /*alignment*/) {}

void CMDIFrameWndEx::DockPane(CDockablePane* pane) {
  // A pane gets the bottom area only if it is this frame's child and has no area yet, so a
  // repeated call leaves a placed pane where it is.
  if (pane && pane->parentWidget() == this && dockWidgetArea(pane) == Qt::NoDockWidgetArea) {
    addDockWidget(Qt::BottomDockWidgetArea, pane);
  }
}

void CMDIFrameWndEx::ShowPane(CDockablePane* pane, BOOL show, BOOL delay, BOOL activate) {
  if (pane) pane->ShowPane(show, delay, activate);
}

void CMDIFrameWndEx::EnableWindowsDialog(UINT id, const char* text, BOOL /*showAlways*/,
                                         BOOL /*showHelpButton*/) {
  m_windowsDialogId = id;
  m_windowsDialogText = text ? text : "";
  OnCommand(id, [this] { ShowWindowsDialog(); });
}

void CMDIFrameWndEx::ShowWindowsDialog() {
  CMFCWindowsManagerDialog dialog(this);
  dialog.DoModal();
}

void CMDIFrameWndEx::AddChildFrame(CMDIChildWndEx* child) {
  if (!m_mdiArea || !child) return;
  // addSubWindow wraps the child in a new QMdiSubWindow, so from here GetSubWindow finds it. A
  // title set earlier reached the child alone and is copied.
  QMdiSubWindow* sub = m_mdiArea->addSubWindow(child);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle(child->windowTitle());
  sub->setWindowIcon(windowIcon());
  child->show();
  sub->showMaximized();
  m_mdiArea->setActiveSubWindow(sub);
  m_lastActive = sub;
}

CMDIChildWndEx* CMDIFrameWndEx::MDIGetActive() const {
  if (!m_mdiArea) return nullptr;
  QMdiSubWindow* sub = m_mdiArea->activeSubWindow();
  if (!sub) sub = m_mdiArea->currentSubWindow();
  // Each fallback serves a moment when Qt names no window. m_lastActive turns null on deletion,
  // but a window taken out by DestroyFrame lives until its deleteLater runs, so it must also still
  // be in the list. The last entry in activation order is the one activated most recently.
  if (!sub && m_lastActive && m_mdiArea->subWindowList().contains(m_lastActive)) sub = m_lastActive;
  if (!sub && !m_mdiArea->subWindowList().isEmpty()) {
    sub = m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder).last();
  }
  return sub ? dynamic_cast<CMDIChildWndEx*>(sub->widget()) : nullptr;
}

void CMDIFrameWndEx::MDIActivate(CMDIChildWndEx* child) {
  if (child && child->GetSubWindow() && m_mdiArea) m_mdiArea->setActiveSubWindow(child->GetSubWindow());
}

std::vector<CMDIChildWndEx*> CMDIFrameWndEx::GetChildFrames() const {
  std::vector<CMDIChildWndEx*> children;
  if (!m_mdiArea) return children;
  // Creation order keeps the document menu's order steady whatever tab was used last.
  const auto windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
  for (QMdiSubWindow* sub : windows) {
    if (auto* child = dynamic_cast<CMDIChildWndEx*>(sub->widget())) children.push_back(child);
  }
  return children;
}

void CMDIFrameWndEx::SetTitle(const char* title) {
  m_strTitle = title;
  OnUpdateFrameTitle();
}

void CMDIFrameWndEx::OnUpdateFrameTitle() {
  QString title = QString::fromUtf8(m_strTitle.GetString());
  if (CMDIChildWndEx* child = MDIGetActive()) {
    // A frame title "Editor " with a child titled Doc1 gives "Editor - Doc1"; without a titled
    // child the frame's title shows untrimmed. Both texts go into one arg call, so a percent mark
    // in the first is not taken for a place.
    if (!child->windowTitle().isEmpty())
      title = QString("%1 - %2").arg(title.trimmed(), child->windowTitle());
  }
  setWindowTitle(title);
}

void CMDIFrameWndEx::OnSubWindowActivated(QMdiSubWindow* window) {
  // A null window leaves the former child recorded, so that MDIGetActive can still fall back on
  // it.
  if (window) m_lastActive = window;
  // A tab fills the area: Qt restores the next sub-window to its normal size when one closes.
  if (window && m_mdiArea->viewMode() == QMdiArea::TabbedView && !window->isMaximized())
    window->showMaximized();
  OnUpdateFrameTitle();
}

void CMDIFrameWndEx::OnApplicationLook(UINT id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CWinAppEx* application = dynamic_cast<CWinAppEx*>(AfxGetApp());
  // The number is stored before SetLook, so that whatever reacts during the switch reads the new
  // one.
  if (application) application->m_nAppLook = static_cast<int>(id);
  CMFCVisualManager::Instance().SetLook(static_cast<int>(id));
  update();
  // The id itself is kept, also an unknown one (its look is the Office 2007 style in use).
  if (application) application->WriteInt("ApplicationLook", static_cast<int>(id));
  QApplication::restoreOverrideCursor();
}

void CMDIFrameWndEx::OnUpdateApplicationLook(CCmdUI* ui) {
  const CWinAppEx* application = dynamic_cast<CWinAppEx*>(AfxGetApp());
  // One handler serves all looks by comparing the command's own id: with m_nAppLook 212, id 212
  // gets the mark and 213 none.
  ui->SetRadio(application && application->m_nAppLook == static_cast<int>(ui->m_nID));
}

BOOL CMDIFrameWndEx::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  // TRUE ends the search, so a command the child handles never reaches a handler of the same id in
  // the frame or the application.
  if (CMDIChildWndEx* child = MDIGetActive()) {
    if (child->OnCmdMsg(id, code, ui)) return TRUE;
  }
  if (CCmdTarget::OnCmdMsg(id, code, ui)) return TRUE;
  CWinApp* application = AfxGetApp();
  return application ? application->OnCmdMsg(id, code, ui) : FALSE;
}

BOOL CMDIFrameWndEx::OnClose() {
  CWinApp* application = AfxGetApp();
  // Saving is settled before CloseAllDocuments runs, so a refusal returns with that step not
  // begun.
  if (application && !application->SaveAllModified()) return FALSE;
  if (application) application->CloseAllDocuments(FALSE);
  return TRUE;
}

void CMDIFrameWndEx::closeEvent(QCloseEvent* event) {
  if (m_closing) {
    event->accept();
    return;
  }
  if (!OnClose()) {
    event->ignore();
    return;
  }
  // Set only after OnClose agreed: a refused close asks again next time, while a further event
  // after agreement passes without asking.
  m_closing = true;
  event->accept();
}

void CMDIFrameWndEx::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMDIFrameWndEx::dropEvent(QDropEvent* event) {
  CWinApp* application = AfxGetApp();
  if (!application) return;
  const auto urls = event->mimeData()->urls();
  for (const QUrl& url : urls) {
    // URLs that are not local files are skipped. The UTF-8 bytes live until the call returns, so
    // the pointer is valid only during OpenDocumentFile.
    if (url.isLocalFile()) application->OpenDocumentFile(url.toLocalFile().toUtf8().constData());
  }
  event->acceptProposedAction();
}
