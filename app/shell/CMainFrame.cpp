/*
 * Builds the main window around a ribbon, a docked output log and a status bar with a progress bar
 * inside it. The constructor only registers command handlers, while OnCreate makes the parts in
 * the order they depend on each other. Once the log pane exists, a sink sends session messages to
 * it, and the destructor takes that sink away before the pane goes. The status bar's widths come
 * from fixed constants, corrected by the measured width of the coordinates text.
 */
#include "app/shell/CMainFrame.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/common/SessionLog.h"
#include "app/project/creation/CSRTMSourceDlg.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/LadrimoResources.h"
#include "app/shell/LadrimoSettings.h"
#include "app/shell/OpenWithDesktop.h"
#include "app/shell/frame/ProductHooks.h"
#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_System.h"
#include "platform/tools/GRV_Timer.h"

using namespace ladrimo;

namespace {

const QColor kProgressPaneColor(0x5A, 0x5A, 0x5A);
const QColor kCoordinatesPaneColor(0x1E, 0x1E, 0x1E);
const QColor kProgressBarColor(0, 120, 215);  // the Windows highlight colour
// The least width of the coordinates pane; CreateStatusBar may make it wider but not narrower.
constexpr int kCoordinatesPaneWidth = 220;
// The longest coordinates the pane must show whole: projected metres and a height.
const char kWidestCoordinates[] = "9999999.999, 9999999.999, 9999.999";
constexpr int kCoordinatesPadding = 16;
constexpr int kOutputPaneHeight = 170;

// The order fixes the pane numbers used throughout this code: 0 holds the progress bar, 1 the
// coordinates, and 2 to 4 the Caps, Num and Scroll keys. Moving an entry means changing those
// numbers too.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_COORDS, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                            ID_INDICATOR_SCRL};

}  // namespace

CMainFrame::CMainFrame() {
  InitLadrimoResources();
  setObjectName("MainFrame");
  setWindowIcon(QIcon(":/ladrimo/icons/ladrimo.svg"));
  if (auto* application = dynamic_cast<CWinAppEx*>(AfxGetApp())) {
    // Only loads the stored look into the application object; OnCreate applies it later. The
    // default is used when nothing has been stored.
    application->m_nAppLook = application->GetInt("ApplicationLook", kDefaultApplicationLook);
  }
  RegisterCommands();
}

CMainFrame::~CMainFrame() {
  // The sink captures this frame and writes to m_wndOutput, so it must go first: a message logged
  // during the teardown would otherwise reach a pane that is being destroyed.
  SetSessionLogSink(nullptr);
  // The members leave the window's layout before they are destroyed.
  removeDockWidget(&m_wndOutput);
  m_wndOutput.setParent(nullptr);
  m_wndStatusBar.setParent(nullptr);
}

TProgressTimeToComplete* CMainFrame::GetProgressBar() const { return m_pProgressBar; }

void CMainFrame::RegisterCommands() {
  OnCommandRange(ID_VIEW_APPLOOK_WIN_2000, ID_VIEW_APPLOOK_OFF_2007_AQUA,
                 [this](UINT id) { OnApplicationLook(id); });
  OnUpdateCommandRange(ID_VIEW_APPLOOK_WIN_2000, ID_VIEW_APPLOOK_OFF_2007_AQUA,
                       [this](CCmdUI* ui) { OnUpdateApplicationLook(ui); });
  OnCommand(ID_OUTPUT_LOG, [this] { ShowPane(&m_wndOutput, !m_wndOutput.IsVisible(), FALSE, TRUE); });
  OnUpdateCommand(ID_OUTPUT_LOG, [this](CCmdUI* ui) { ui->SetCheck(m_wndOutput.IsVisible()); });
  OnCommand(ID_VIEW_STATUS_BAR, [this] { m_wndStatusBar.setVisible(!m_wndStatusBar.isVisible()); });
  OnUpdateCommand(ID_VIEW_STATUS_BAR, [this](CCmdUI* ui) { ui->SetCheck(m_wndStatusBar.isVisible()); });
  OnCommand(ID_TUTORIAL, [this] { OpenTutorial(); });
  OnCommand(ID_OPEN_GAMREL_PROJECT, [this] {
    // The hook is fetched when the command runs and not when it is registered, so one installed
    // later is still found. It is called only if IsAvailable accepts it.
    const auto& importProject = GetProductHooks().importGamrelProject;
    if (IsAvailable(importProject, "Importing a Gamrel project")) importProject(*this);
  });
  OnCommand(ID_REFERENCE_DATASET_SOURCE, [this] {
    CSRTMSourceDlg dialog(this);  // it stores the choice itself
    dialog.DoModal();
  });
  // Only while no project is open.
  OnUpdateCommand(ID_REFERENCE_DATASET_SOURCE, [](CCmdUI* ui) {
    CWinApp* application = AfxGetApp();
    int documents = 0;
    // Adds up the open documents of all templates: one template with 1 document and another with 0
    // give 1, which disables the command. Without an application the sum stays 0 and the command
    // is enabled.
    for (int i = 0; application && i < application->GetDocTemplateCount(); ++i) {
      documents += application->GetDocTemplate(i)->GetDocumentCount();
    }
    ui->Enable(documents == 0);
  });
}

// Returns -1 as soon as the base class, the ribbon, the status bar or the log pane fails, and 0 at
// the end. The status bar must exist before CreateProgressBar, which puts its widget into pane 0,
// and the log pane before it can be docked and receive the log.
int CMainFrame::OnCreate() {
  if (CMDIFrameWndEx::OnCreate() == -1) return -1;
  const auto* application = dynamic_cast<CWinAppEx*>(AfxGetApp());
  OnApplicationLook(static_cast<UINT>(application ? application->m_nAppLook : kDefaultApplicationLook));

  CMDITabInfo tabs;
  tabs.m_style = CMDITabInfo::STYLE_3D_ONENOTE;
  tabs.m_bActiveTabCloseButton = true;
  tabs.m_bAutoColor = true;
  tabs.m_bDocumentMenu = true;
  EnableMDITabbedGroups(TRUE, tabs);

  if (!m_RibbonManager.Create(this)) return -1;
  if (!CreateStatusBar()) return -1;
  EnableDocking(CBRS_ALIGN_ANY);
  EnableAutoHidePanes(CBRS_ALIGN_ANY);
  if (!CreateDockingWindows()) return -1;
  m_wndOutput.EnableDocking(CBRS_ALIGN_ANY);
  DockPane(&m_wndOutput);
  // Comes after DockPane, since a dock's height can be set only once it is in the window's layout.
  resizeDocks({&m_wndOutput}, {kOutputPaneHeight}, Qt::Vertical);
  EnableWindowsDialog(ID_WINDOW_MANAGER, "&Windows...", TRUE, FALSE);
  LoadStandardAccelerators();

  CreateProgressBar();

  CString version;
  CString product;
  GRV_GetVersionInfo(nullptr, version, product);
  CString title;
  title.Format("Ladrimo ver. %s - %s - %s ", version.GetString(), kMakerName, kMakerWebAddress);
  SetTitle(title);

  // Set only after the steps that can fail, so "Session started" below is the first line that
  // OnCreate itself sends to the pane.
  SetSessionLogSink([this](const CString& line) { m_wndOutput.AddLine(line); });
  GRV_StartTimer();
  GRV_PumpMessages();
  LogSessionMessage("Session started");
  return 0;
}

BOOL CMainFrame::CreateStatusBar() {
  if (!m_wndStatusBar.Create(this, this)) return FALSE;
  m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators)));
  m_wndStatusBar.SetPaneBackgroundColor(0, kProgressPaneColor);
  m_wndStatusBar.SetPaneBackgroundColor(1, kCoordinatesPaneColor);
  // Measured in the pane's own text, whose style sheet may give it another font than the bar's.
  QWidget* pane = m_wndStatusBar.GetPaneWidget(1);
  // Falls back to the bar's own font when the pane or its label is missing. ensurePolished applies
  // the style sheet now; without it the label could still report the font it had before styling.
  auto* label = pane ? pane->findChild<QLabel*>() : nullptr;
  if (label) label->ensurePolished();
  const QFontMetrics metrics = label ? label->fontMetrics() : m_wndStatusBar.fontMetrics();
  // Takes the larger of the fixed width and the measured text with its padding. Text 190 pixels
  // wide needs 206, so 220 is kept; text of 230 needs 246, and the pane becomes 246 wide.
  m_CoordinatesPaneWidth =
      std::max(kCoordinatesPaneWidth, metrics.horizontalAdvance(kWidestCoordinates) + kCoordinatesPadding);
  m_wndStatusBar.SetPaneWidth(1, m_CoordinatesPaneWidth);
  LayoutStatusPanes();
  return TRUE;
}

BOOL CMainFrame::CreateDockingWindows() {
  const DWORD style =
      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_BOTTOM | CBRS_FLOAT_MULTI;
  if (!m_wndOutput.Create("Output log", this, QRect(0, 0, 100, 100), TRUE, ID_VIEW_OUTPUTWND, style))
    return FALSE;
  const auto* application = dynamic_cast<CWinAppEx*>(AfxGetApp());
  SetDockingWindowIcons(application ? application->m_bHiColorIcons : TRUE);
  return TRUE;
}

// The flag has no effect: one scalable icon serves both settings.
void CMainFrame::SetDockingWindowIcons(BOOL /*hiColorIcons*/) {
  m_wndOutput.SetIcon(QIcon(":/mfc-ui/icons/output-log.svg"));
}

void CMainFrame::CreateProgressBar() {
  QWidget* pane = m_wndStatusBar.GetPaneWidget(0);
  m_pProgressBar = new CTimeToCompleteBar(pane, "Please wait", PBS_SMOOTH);
  m_pProgressBar->setObjectName("StatusProgressBar");
  m_pProgressBar->SetBarColor(kProgressBarColor);
  m_pProgressBar->SetBackgroundColor(kProgressPaneColor);
  // Adding the bar to the layout makes the pane its Qt parent, so the pane deletes it and
  // m_pProgressBar must not be deleted by hand.
  pane->layout()->addWidget(m_pProgressBar);
  LayoutStatusPanes();
}

// Adds only what the coordinates pane has gained over its fixed width: at 246 pixels the result is
// kPanesRightOfProgress + 26, and at 220 exactly kPanesRightOfProgress.
int CMainFrame::GetPanesRightOfProgress() const {
  return kPanesRightOfProgress + m_CoordinatesPaneWidth - kCoordinatesPaneWidth;
}

// Pane 0 (with the progress bar) ends GetPanesRightOfProgress() pixels before the bar's right end;
// the coordinates pane and the three key panes share that room. A font wider than the one the
// layout was made for widens the coordinates pane and moves the progress bar's end with it.
void CMainFrame::LayoutStatusPanes() {
  // Uses the fixed width and not the measured one, so the key panes keep their size when the
  // coordinates pane grows.
  const int keyRoom = kPanesRightOfProgress - kCoordinatesPaneWidth - 4;  // 4: the gaps between panes
  const int keyPanes = keyRoom / 3;
  // The last pane takes what the division leaves over, so the three fill the room exactly: a room
  // of 100 gives 33, 33 and 34.
  const int lastPane = keyRoom - 2 * keyPanes;
  m_wndStatusBar.SetPaneWidth(2, keyPanes);
  m_wndStatusBar.SetPaneWidth(3, keyPanes);
  m_wndStatusBar.SetPaneWidth(4, lastPane);
}

void CMainFrame::OpenTutorial() {
  const std::filesystem::path program(QApplication::applicationFilePath().toStdString());
  // The tutorial is named after the executable and sits in a folder beside it: /opt/app/viewer.exe
  // looks for /opt/app/tutorial/viewer.chm. Renaming the program therefore means renaming the
  // tutorial as well.
  const std::filesystem::path tutorial =
      program.parent_path() / "tutorial" / (program.stem().string() + ".chm");
  if (std::filesystem::exists(tutorial)) {
    OpenWithDesktop(tutorial, "open", SW_SHOWMAXIMIZED);
    return;
  }
  AfxMessageBox("The tutorial is not present. Please contact Tavrel Software to get the tutorial.",
                MB_OK | MB_ICONWARNING);
}
