#include "viewer/frame/CIsmeraApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>

#include "platform/crash/CCrashReporter.h"
#include "platform/mfc-ui/CMultiDocTemplate.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/CDocument.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_System.h"
#include "platform/tools/qt/GRV_Dialogs.h"
#include "viewer/frame/CAboutDlg.h"
#include "viewer/frame/CIsmeraDoc.h"
#include "viewer/frame/CIsmeraFrame.h"
#include "viewer/frame/CMainFrame.h"
#include "viewer/frame/ViewerResources.h"
#include "viewer/frame/ViewerSettings.h"
#include "viewer/view/CIsmeraView.h"

namespace {

constexpr UINT kSplashBitmap = 316;
constexpr UINT kSplashMilliseconds = 1000;
constexpr UINT kMainFrameResource = 128;
constexpr UINT kDocumentResource = 130;
// The open dialog's filter shows both kinds of tile: ".cld" is what the processing library writes
// into a Grid folder.
const char* const kDocumentString =
    "\nIsmera\nIsmera\nIsmera Files (*.cloud *.cld)\n.cloud\nIsmera.Document\nIsmera.Document";

// The view keeps itself consistent (m_Busy, deferred closes), so the pump at the end of its
// rebuilds dispatches everything that arrived meanwhile, input included.
void DispatchPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace

CIsmeraApp::CIsmeraApp() : CWinAppEx(kProgramName) {
  OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
}

void CIsmeraApp::PreLoadState() {}  // the context menu "Edit" (Cut, Copy, Paste) has no use here

BOOL CIsmeraApp::InstallCrashReporter(const CString& version) {
  CrashInstallInfo info;
  info.appName = m_pszExeName.IsEmpty() ? CString(kProgramName) : m_pszExeName;
  info.appVersion = version;
  info.emailSubject.Format("%s (ver. %s) Error report", info.appName.GetString(), version.GetString());
  info.emailTo = kMakerMailAddress;
  info.flags = CR_INST_ALL_POSSIBLE_HANDLERS | CR_INST_APP_RESTART;
  info.restartCmdLine = "/restart";
  if (CCrashReporter::Install(info) != 0) {
    const CString error = CCrashReporter::GetLastErrorText();
    std::printf("%s\n", error.GetString());
    AfxMessageBox(error);
    return FALSE;
  }
  CCrashReporter::AddProperty("ExceptionTypeMeaning", CCrashReporter::ExceptionTypeLegend());
  return TRUE;
}

BOOL CIsmeraApp::InitInstance() {
  InitViewerResources();
  GRV_SetPumpMessagesHook(DispatchPendingEvents);
  CString version, product;
  GRV_GetVersionInfo(nullptr, version, product);
  if (!InstallCrashReporter(version)) return FALSE;
  GRV_ShowSplashScreen(kSplashBitmap, kSplashMilliseconds);
  SetRegistryKey(kProgramName);
  LoadStdProfileSettings(0);
  InitContextMenuManager();
  InitKeyboardManager();
  InitTooltipManager();

  m_pDocTemplate = new CMultiDocTemplate(
      kDocumentResource, kDocumentString, [] { return new CIsmeraDoc; }, [] { return new CIsmeraFrame; },
      [] { return new CIsmeraView; });
  AddDocTemplate(m_pDocTemplate);

  auto* frame = new CMainFrame;
  m_pMainWnd = frame;
  if (!frame->LoadFrame(kMainFrameResource)) {
    m_pMainWnd = nullptr;
    delete frame;
    return FALSE;
  }
  frame->DragAcceptFiles();
  CCommandLineInfo commandLine;
  ParseCommandLine(commandLine);
  // No file (and the crash reporter's "/restart") asks for a new document: the viewer then starts
  // with an empty main window, not with the folder picker.
  if (commandLine.m_nShellCommand != CCommandLineInfo::FileNew && !ProcessShellCommand(commandLine))
    return FALSE;
  // The whole screen, as a maximised window (also where no window manager maximises it).
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    frame->setGeometry(screen->availableGeometry());
  frame->showMaximized();
  return TRUE;
}

void CIsmeraApp::OnAppAbout() {
  CAboutDlg about(m_pMainWnd);
  about.DoModal();
}

template <class Test>
CIsmeraView* CIsmeraApp::FindFirstView(Test test) const {
  if (m_pDocTemplate == nullptr) return nullptr;
  POSITION position = m_pDocTemplate->GetFirstDocPosition();
  while (position != nullptr) {
    CDocument* document = m_pDocTemplate->GetNextDoc(position);
    auto* view = document != nullptr && document->GetViewCount() > 0
                     ? dynamic_cast<CIsmeraView*>(document->GetView(0))
                     : nullptr;
    if (view != nullptr && test(*view)) return view;
  }
  return nullptr;
}

int CIsmeraApp::IsAnyViewBusy() const {
  return FindFirstView([](const CIsmeraView& view) { return view.IsBusy(); }) != nullptr ? 1 : 0;
}

CIsmeraView* CIsmeraApp::FindViewInOperation() const {
  return FindFirstView([](const CIsmeraView& view) { return view.IsInOperation(); });
}
