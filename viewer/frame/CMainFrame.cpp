/*
 * Builds the main window and offers its progress bar, coordinates pane, sliders and message boxes
 * to the views. The constructor reads the saved look and registers the frame as the views' service
 * object; OnCreate then makes the ribbon, the status bar and, inside its first pane, the progress
 * bar. Closing passes through OnClose, which refuses, postpones or hands on to the base class
 * depending on what the views are doing. The service methods cope with a missing progress bar or
 * slider.
 */
#include "viewer/frame/CMainFrame.h"

#include <QIcon>
#include <QLayout>
#include <QPointer>
#include <QSizePolicy>

#include "platform/mfc-ui/CDockablePane.h"
#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonSlider.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/RibbonLookup.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/tools/GRV_System.h"
#include "platform/tools/GRV_Timer.h"
#include "viewer/frame/CIsmeraApp.h"
#include "viewer/frame/CStatusProgressBar.h"
#include "viewer/frame/ViewerCommands.h"
#include "viewer/frame/ViewerResources.h"
#include "viewer/frame/ViewerRibbon.h"
#include "viewer/frame/ViewerSettings.h"
#include "viewer/view/CIsmeraView.h"

namespace {

// Serves both as the fallback for a profile without a saved look and for an application object
// that is not a CWinAppEx.
constexpr int kDefaultLook = 214;
constexpr int kCoordinatesPaneWidth = 220;
// The order fixes the pane numbers used below: index 0 receives the progress bar and index 1 shows
// the coordinates. Moving an entry means changing those indexes too.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_COORDINATES, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                            ID_INDICATOR_SCRL};

}  // namespace

CMainFrame::CMainFrame() {
  InitViewerResources();
  setObjectName("IsmeraMainFrame");
  setWindowIcon(QIcon(":/ismera/icons/ismera.svg"));
  if (auto* application = dynamic_cast<CWinAppEx*>(AfxGetApp())) {
    // Only read here; OnCreate applies it once the base window exists.
    application->m_nAppLook = application->GetInt("ApplicationLook", kDefaultLook);
  }
  RegisterCommands();
  SetViewerFrameServices(this);
}

CMainFrame::~CMainFrame() {
  // Clears the registration only if it is still this frame's, so another frame that has registered
  // since keeps its own.
  if (GetViewerFrameServices() == this) SetViewerFrameServices(nullptr);
  m_wndStatusBar.setParent(nullptr);  // a member: it leaves the window before it is destroyed
}

void CMainFrame::RegisterCommands() {
  OnCommandRange(ID_VIEW_APPLOOK_FIRST, ID_VIEW_APPLOOK_LAST, [this](UINT id) { OnApplicationLook(id); });
  OnUpdateCommandRange(ID_VIEW_APPLOOK_FIRST, ID_VIEW_APPLOOK_LAST,
                       [this](CCmdUI* ui) { OnUpdateApplicationLook(ui); });
  OnUpdateCommand(ID_INDICATOR_COORDINATES, [](CCmdUI* ui) { ui->Enable(TRUE); });
}

// Returns -1 when the base window or the status bar cannot be created, and 0 on success. A missing
// progress bar does not count as a failure.
int CMainFrame::OnCreate() {
  if (CMDIFrameWndEx::OnCreate() == -1) return -1;
  const auto* application = dynamic_cast<CWinAppEx*>(AfxGetApp());
  OnApplicationLook(static_cast<UINT>(application != nullptr ? application->m_nAppLook : kDefaultLook));

  CMDITabInfo tabs;
  tabs.m_style = CMDITabInfo::STYLE_3D_ONENOTE;
  tabs.m_bActiveTabCloseButton = true;
  tabs.m_bAutoColor = true;
  tabs.m_bDocumentMenu = true;
  tabs.m_bTabIcons = false;
  EnableMDITabbedGroups(TRUE, tabs);

  BuildViewerRibbon(m_RibbonManager, this);
  LoadStandardAccelerators();

  if (!m_wndStatusBar.Create(this, this)) return -1;
  // The panes must exist before CreateProgressBar asks for pane 0 and before the width of pane 1
  // is set.
  m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators)));
  EnableDocking(CBRS_ALIGN_ANY);
  EnableAutoHidePanes(CBRS_ALIGN_ANY);
  EnableWindowsDialog(ID_WINDOW_MANAGER, "&Windows...", TRUE, FALSE);

  CreateProgressBar();
  m_wndStatusBar.SetPaneWidth(1, kCoordinatesPaneWidth);

  CString version, product;
  GRV_GetVersionInfo(nullptr, version, product);
  CString title;
  title.Format("Ismera ver. %s - Tavrel Software - %s", version.GetString(), kMakerWebAddress);
  SetTitle(title);
  GRV_StartTimer();
  return 0;
}

void CMainFrame::CreateProgressBar() {
  QWidget* pane = m_wndStatusBar.GetPaneWidget(0);
  // Without the pane m_pProgressBar stays null, which ShowProgressBar and HideProgressBar check
  // and GetProgressBar passes on to its caller.
  if (pane == nullptr) return;
  // The pane is the Qt parent and deletes the bar, so the destructor leaves this pointer alone.
  m_pProgressBar = new CStatusProgressBar(pane);
  m_pProgressBar->setObjectName("StatusProgressBar");
  m_pProgressBar->SetColors(QColor(190, 190, 190), QColor(88, 177, 0));
  // Shown while a view loads, rebuilds or exports. Its room is kept while it is hidden: were the
  // status bar to grow when it shows, the views above would shrink, and a view rebuilds for a
  // new size, which would show the bar again.
  QSizePolicy policy = m_pProgressBar->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  m_pProgressBar->setSizePolicy(policy);
  m_pProgressBar->setVisible(false);
  if (pane->layout() != nullptr) pane->layout()->addWidget(m_pProgressBar);
}

// A busy view refuses the close outright and nothing is remembered, so the user has to ask again.
// An operation on the call stack only delays it. FALSE keeps the window open in both cases.
BOOL CMainFrame::OnClose() {
  auto* application = dynamic_cast<CIsmeraApp*>(AfxGetApp());
  if (application != nullptr) {
    if (application->IsAnyViewBusy()) return FALSE;
    // A close delivered by the message pump of a view operation waits until it has returned.
    if (CIsmeraView* view = application->FindViewInOperation()) {
      if (!m_CloseDeferred) {  // one close, however many requests arrive meanwhile
        m_CloseDeferred = true;
        // Only the first view found in operation is waited for. If views A and B are both running,
        // the close waits for A, and the new attempt then finds B and waits again. The QPointer
        // covers a frame destroyed in the meantime.
        view->DeferUntilIdle([frame = QPointer<CMainFrame>(this)] {
          if (frame == nullptr) return;
          // Reset before close(), as otherwise a new attempt that meets another operation would be
          // refused without being queued.
          frame->m_CloseDeferred = false;
          frame->close();
        });
      }
      return FALSE;
    }
  }
  return CMDIFrameWndEx::OnClose();
}

CMFCRibbonPanel* CMainFrame::FindRibbonPanel(const char* panelName, const char* categoryName) const {
  // The leading :: selects the free function; inside the class the plain name finds this member,
  // which does not take the ribbon bar.
  return ::FindRibbonPanel(GetRibbonBar(), panelName, categoryName);
}

CMFCRibbonBaseElement* CMainFrame::FindRibbonElement(int index, const char* panelName,
                                                     const char* categoryName) const {
  return ::FindRibbonElement(GetRibbonBar(), index, panelName, categoryName);
}

// Null until OnCreate has made the bar, and afterwards if pane 0 was missing.
CProgressCtrl* CMainFrame::GetProgressBar() { return m_pProgressBar; }

void CMainFrame::ShowProgressBar() {
  if (m_pProgressBar != nullptr) m_pProgressBar->setVisible(true);
}

void CMainFrame::HideProgressBar() {
  if (m_pProgressBar != nullptr) m_pProgressBar->setVisible(false);
}

void CMainFrame::SetCoordinatesText(const CString& text) { m_wndStatusBar.SetPaneText(1, text); }

// Returns false and leaves position untouched when the element is absent or is not a slider. The
// index counts within the Cloud Management panel of the main category.
bool CMainFrame::GetSliderPos(int elementIndex, int& position) {
  auto* slider =
      dynamic_cast<CMFCRibbonSlider*>(FindRibbonElement(elementIndex, kCloudManagementPanel, kMainCategory));
  if (slider == nullptr) return false;
  position = slider->GetPos();
  return true;
}

// Uses the same lookup as GetSliderPos, so one index reads and writes the same slider; false means
// that nothing was moved.
bool CMainFrame::SetSliderPos(int elementIndex, int position) {
  auto* slider =
      dynamic_cast<CMFCRibbonSlider*>(FindRibbonElement(elementIndex, kCloudManagementPanel, kMainCategory));
  if (slider == nullptr) return false;
  slider->SetPos(position, TRUE);
  return true;
}

void CMainFrame::ShowInformation(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONINFORMATION); }

void CMainFrame::ShowWarning(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONWARNING); }
