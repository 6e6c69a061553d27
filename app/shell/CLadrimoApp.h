// Ladrimo's application object: its start-up (InitInstance: the drawing kit, GDAL, the crash
// reporter, the settings and four recent files, the coordinate-data self-test, the templates,
// the splash screen, the main frame, the file named on the command line), its stop
// (ExitInstance) and the About box. It owns the false-colour table of height rasters for its
// lifetime; the templates, the datum list and the coordinate-system names are its project-model
// part (CLadrimoAppModel).
//
// "/restart" (the crash reporter's switch) and an empty command line both start with an empty
// MDI area. User-interface thread only; one object per program.
#pragma once

#include <vector>

#include "app/project/CLadrimoAppModel.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc/CStringArray.h"
#include "platform/mfc/MfcTypes.h"

class CMainFrame;

class CLadrimoApp : public CWinAppEx, public CLadrimoAppModel {
 public:
  CLadrimoApp();
  ~CLadrimoApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  void PreLoadState() override;

  void OnAppAbout();

  CMainFrame* GetMainFrame() const;

  // The version text of the program ("0.1.0").
  CString m_VersionText;
  // The template files that could not be read at start (logged once the log pane exists).
  CStringArray m_SkippedTemplateFiles;

 private:
  // The drawing kit's picture readers, parameters and the two context menus of its windows.
  static void SetUpDrawingKit();
  BOOL InstallCrashReporter();

  std::vector<DWORD> m_heightColors;
};
