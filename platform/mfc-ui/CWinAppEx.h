// The application object of a program, MFC's CWinApp and CWinAppEx.
//
// The one object of the program is a global; its constructor runs before main, which calls
// Run(argc, argv). Run makes the QApplication, installs the message pump and the message boxes,
// calls InitInstance (the program's start-up), runs the message loop while the main window is up
// and ends with ExitInstance. Settings that Windows keeps in the registry go to the program's
// profile (GRV_GetUserProfileString): GetProfileInt/String by section, GetInt/WriteInt in the
// section "Workspace" (the feature pack's own), and the recent files (LoadStdProfileSettings).
// Commands that reach the application: ID_FILE_NEW, ID_FILE_OPEN, the recent files, ID_APP_EXIT.
// User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc-ui/core/CCmdTarget.h"
#include "platform/mfc-ui/core/CCommandLineInfo.h"
#include "platform/mfc-ui/core/CRecentFileList.h"
#include "platform/mfc/CString.h"

class CDocTemplate;
class CDocument;
class QApplication;
class QWidget;

class CWinApp : public CCmdTarget {
 public:
  // appName: the program's name as the windows show it (null: the executable's name).
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The program's life: QApplication, InitInstance, message loop, ExitInstance. Returns the exit
  // code (the ExitInstance result; 1 when InitInstance failed).
  int Run(int argc, char** argv);
  // Run in two halves, for tests that drive the windows between them: Start makes the
  // QApplication when there is none and runs InitInstance (its result); Finish runs
  // ExitInstance and returns its result.
  BOOL Start(int argc, char** argv);
  int Finish();

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();

  // Settings.
  void SetRegistryKey(const char* key) { m_pszRegistryKey = key; }
  void LoadStdProfileSettings(UINT maxRecentFiles = 4);
  UINT GetProfileInt(const char* section, const char* entry, int defaultValue) const;
  BOOL WriteProfileInt(const char* section, const char* entry, int value);
  CString GetProfileString(const char* section, const char* entry, const char* defaultValue = "") const;
  BOOL WriteProfileString(const char* section, const char* entry, const char* value);

  // Documents.
  void AddDocTemplate(CDocTemplate* docTemplate);  // taken over
  int GetDocTemplateCount() const { return static_cast<int>(m_templates.size()); }
  CDocTemplate* GetDocTemplate(int index) const;
  // Opens the file with the first template, or activates the document already open with it.
  virtual CDocument* OpenDocumentFile(const char* path);
  virtual void AddToRecentFileList(const char* path);
  CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
  BOOL SaveAllModified();
  void CloseAllDocuments(BOOL endSession);

  void ParseCommandLine(CCommandLineInfo& info) const;
  // Carries out the shell command: FileNew makes a new document, FileOpen opens the file,
  // FileNothing and the rest do nothing. FALSE when that failed.
  BOOL ProcessShellCommand(CCommandLineInfo& info);

  // Parses the command line and carries out its command, unless it asks only for a new document
  // (no argument, or switches alone such as the crash reporter's "/restart"): the programs then
  // start with an empty MDI area. FALSE when the command failed (a file that cannot be opened).
  BOOL OpenCommandLineFile();

  void OnFileNew();
  void OnFileOpen();
  BOOL OnOpenRecentFile(UINT id);

  // The program's name ("Ladrimo"), its executable's name and its registry key.
  CString m_pszAppName;
  CString m_pszExeName;
  CString m_pszRegistryKey;
  QWidget* m_pMainWnd = nullptr;

 protected:
  int m_argc = 0;
  char** m_argv = nullptr;

 private:
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  std::unique_ptr<CRecentFileList> m_pRecentFileList;
  std::unique_ptr<QApplication> m_application;
};

class CWinAppEx : public CWinApp {
 public:
  using CWinApp::CWinApp;

  // Integers of the feature pack's "Workspace" section ("ApplicationLook").
  int GetInt(const char* entry, int defaultValue) const;
  BOOL WriteInt(const char* entry, int value);

  // The managers of the feature pack: menus and tooltips of this windows layer need no set-up.
  void InitContextMenuManager() {}
  void InitKeyboardManager() {}
  void InitTooltipManager() {}
  // Runs while the main frame is created, before its OnCreate (registers context menus).
  virtual void PreLoadState() {}

  // The command id (210-218) of the visual style.
  int m_nAppLook = 0;
  BOOL m_bHiColorIcons = TRUE;
};

// The application object and its main window (null before they exist).
CWinApp* AfxGetApp();
QWidget* AfxGetMainWnd();
