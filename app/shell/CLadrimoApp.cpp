/*
 * Takes the program from a bare process to an open main window, in an order where later steps rely
 * on earlier ones. The constructor does what needs no window: it publishes the colour table
 * through a global pointer and registers the About command. InitInstance does the rest, and a
 * failure of the crash reporter, the coordinate test or the frame's loading stops it with FALSE.
 * An unreadable template file does not: its name is kept and logged after the frame has loaded.
 */
#include "app/shell/CLadrimoApp.h"

#include <gdal.h>
#include <ogr_api.h>

#include <QApplication>
#include <cstdio>

#include "app/common/SessionLog.h"
#include "app/shell/CAboutDlg.h"
#include "app/shell/CCoordinateDataCheck.h"
#include "app/shell/CGdalCleanup.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/HeightColorTable.h"
#include "app/shell/LadrimoResources.h"
#include "app/shell/LadrimoSettings.h"
#include "app/shell/ProjectCreationHook.h"
#include "app/shell/ProjectPaneMenus.h"
#include "app/shell/frame/ProjectDocumentTemplate.h"
#include "app/shell/imports/ImportHooks.h"
#include "platform/crash/CCrashReporter.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/tools/GRV_System.h"
#include "platform/tools/NetworkAccess.h"
#include "platform/tools/qt/GRV_Dialogs.h"
#include "platform/tools/qt/GRV_Screen.h"

namespace {

// GDAL's tables are released when the process ends, after the application object is gone.
CGdalCleanup g_gdalCleanup;

constexpr UINT kSplashBitmap = 327;
constexpr UINT kSplashMilliseconds = 1000;
constexpr UINT kMainFrameResource = 128;

}  // namespace

CLadrimoApp::CLadrimoApp() : CWinAppEx(ladrimo::kProgramName), m_heightColors(BuildHeightColorTable()) {
  // The global points into the vector's own storage, so m_heightColors must not be resized or
  // reassigned while the pointer is in use.
  HeightColorTable = m_heightColors.data();
  InitLadrimoResources();
  m_nAppLook = ladrimo::kDefaultApplicationLook;
  m_bHiColorIcons = TRUE;
  OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
}

CLadrimoApp::~CLadrimoApp() {
  // Clears the global only while it still points at this object's table; a table set by other code
  // is left alone.
  if (HeightColorTable == m_heightColors.data()) HeightColorTable = nullptr;
}

// Runs first in InitInstance, before any window exists. Extensions that differ only in spelling,
// such as "jpg" and "jpeg", are registered separately with the same reader. Each menu is cleared
// before it is filled, so its entries are exactly those listed here; "-" with command 0 is a
// separator.
void CLadrimoApp::SetUpDrawingKit() {
  CadPluginImageRead("jpg", "image", "ImgReadJPEG", 1);
  CadPluginImageRead("jpeg", "image", "ImgReadJPEG", 1);
  CadPluginImageRead("tif", "image", "ImgReadTIFF", 1);
  CadPluginImageRead("tiff", "image", "ImgReadTIFF", 1);
  CadPluginImageRead("gif", "image", "ImgReadGIF", 1);
  CadSetParam(kCadParamCoordinatePanel, 0);
  CadSetParam(kCadParamPanWithMiddle, 1);
  CadSetParam(kCadParamPickBox, 5);

  CadMenuClear(kCadMenuCommand);
  CadMenuAdd(kCadMenuCommand, "Enter", kCadCmdEnter);
  CadMenuAdd(kCadMenuCommand, "-", 0);
  CadMenuAdd(kCadMenuCommand, "Undo", kCadCmdUndo);
  CadMenuAdd(kCadMenuCommand, "-", 0);
  CadMenuAdd(kCadMenuCommand, "Cancel", kCadCmdCancel);

  CadMenuClear(kCadMenuView);
  CadMenuAdd(kCadMenuView, "Zoom Extents", kCadCmdZoomExtents);
  CadMenuAdd(kCadMenuView, "Zoom Window", kCadCmdZoomWindow);
  CadMenuAdd(kCadMenuView, "Zoom Previous", kCadCmdZoomPrevious);
  CadMenuAdd(kCadMenuView, "-", 0);
  CadMenuAdd(kCadMenuView, "Options...", kCadCmdOptions);
}

// Null before InitInstance has made the frame, after its loading has failed, or when the main
// window is of another class; callers must check.
CMainFrame* CLadrimoApp::GetMainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

// Needs m_VersionText, which goes into the report's version and mail subject, so InitInstance
// reads the version first. The program name stands in when the executable's name is empty. A
// result other than 0 from Install is a failure, which is both printed and shown before FALSE ends
// the start.
BOOL CLadrimoApp::InstallCrashReporter() {
  CrashInstallInfo info;
  info.appName = m_pszExeName.IsEmpty() ? CString(ladrimo::kProgramName) : m_pszExeName;
  info.appVersion = m_VersionText;
  info.emailSubject.Format("%s (ver. %s) Error report", info.appName.GetString(), m_VersionText.GetString());
  info.emailTo = ladrimo::kSupportMailAddress;
  info.flags = CR_INST_ALL_POSSIBLE_HANDLERS | CR_INST_APP_RESTART;
  info.restartCmdLine = "/restart";
  if (CCrashReporter::Install(info) != 0) {
    const CString error = CCrashReporter::GetLastErrorText();
    std::printf("%s\n", error.GetString());
    AfxMessageBox(error);
    return FALSE;
  }
  CCrashReporter::AddProperty("ExceptionTypeMeaning", CCrashReporter::ExceptionTypeLegend());
  CCrashReporter::AddProperty("OS_Info", GRV_GetOSInfo());
  CCrashReporter::AddProperty("Screen_Pixel_Depth", GRV_GetPixelDepth());
  CCrashReporter::AddProperty("Screen_Resolution", GRV_GetResolution());
  CCrashReporter::AddProperty("RAM_Info", GRV_GetRAMInfo());
  CStringArray adapters;
  const int count = GRV_GetDisplayAdaptersList(adapters);
  // Adapters are numbered from 0, so each has its own property: two of them give Graphic_Adapter_0
  // and Graphic_Adapter_1.
  for (int i = 0; i < count; ++i) {
    CString name;
    name.Format("Graphic_Adapter_%d", i);
    CCrashReporter::AddProperty(name, adapters[i]);
  }
  return TRUE;
}

BOOL CLadrimoApp::InitInstance() {
  SetUpDrawingKit();
  GDALAllRegister();
  OGRRegisterAll();
  // Projects and imports come from other people: nothing they name may reach a server.
  TurnOffNetworkAccess();

  CString product;
  GRV_GetVersionInfo(nullptr, m_VersionText, product);
  if (!InstallCrashReporter()) return FALSE;

  // The key comes before the settings are loaded, because it decides where they are stored. The
  // main frame's constructor also reads a stored setting, so both steps must stay ahead of it.
  SetRegistryKey(ladrimo::kProgramName);
  LoadStdProfileSettings(4);

  CCoordinateDataCheck coordinates([this](const char* title, const char* folder) {
    return GRV_PickFolderPath(title, folder, m_pMainWnd);
  });
  // Runs before the main frame is made, so the folder question cannot have that frame as its
  // parent. It also precedes the templates and the project documents, so nothing is loaded when
  // the user gives no folder.
  if (!coordinates.Run()) return FALSE;

  InitContextMenuManager();
  InitKeyboardManager();
  InitTooltipManager();

  // The list is emptied first, so it holds only the files skipped by this load.
  m_SkippedTemplateFiles.RemoveAll();
  LoadTemplates(&m_SkippedTemplateFiles);

  // The document types and hooks are in place before the frame appears and before the command
  // line's file is opened.
  RegisterProjectDocuments(*this);
  RegisterImportHooks();
  InstallProjectCreation();
  GRV_ShowSplashScreen(kSplashBitmap, kSplashMilliseconds);

  auto* frame = new CMainFrame;
  // Set before LoadFrame, so code that runs during the frame's creation can already reach it
  // through the application.
  m_pMainWnd = frame;
  if (!frame->LoadFrame(kMainFrameResource)) {
    // The pointer is cleared before the frame is deleted, so nothing called from the frame's
    // destructor finds a half-destroyed main window through it.
    m_pMainWnd = nullptr;
    delete frame;
    return FALSE;
  }
  frame->DragAcceptFiles();
  for (INT_PTR i = 0; i < m_SkippedTemplateFiles.GetSize(); ++i) {
    CString line;
    line.Format("Template file %s cannot be read: skipped", m_SkippedTemplateFiles[i].GetString());
    LogSessionMessage(line);
  }

  // No argument (and the crash reporter's "/restart") asks for a new document: the program starts
  // with an empty MDI area instead. A project that does not open has said why; the program still
  // starts, as after a failed File > Open.
  OpenCommandLineFile();
  frame->ShowMaximizedOnScreen();
  return TRUE;
}

// The crash reporter is removed before the base class's shutdown; the exit code is the one the
// base returns.
int CLadrimoApp::ExitInstance() {
  CCrashReporter::Uninstall();
  return CWinAppEx::ExitInstance();
}

void CLadrimoApp::PreLoadState() { RegisterProjectPaneMenus(); }

void CLadrimoApp::OnAppAbout() {
  CAboutDlg about(m_pMainWnd);
  about.DoModal();
}
