// The answers of the main frame to the Gamrel import: the raw-DEM selection (and, for a DEM of the
// user's, the file), the folder pickers, the image lists and the new project's window.
// User-interface thread only.
#pragma once

#include "app/project/CGamrelImport.h"

class CProjectDocument;
class QWidget;

class CDialogGamrelImportUi : public CGamrelImportUi {
 public:
  CDialogGamrelImportUi(QWidget* mainWindow, CProjectDocument& document);

  BOOL AskReferenceSurface(int& choice, CString& userDem) override;
  BOOL AskProjectFolder(const CString& start, CString& folder) override;
  int AskAboutImages(const CString& message, const std::vector<CString>& images, BOOL showCancel) override;
  BOOL AskImagesFolder(CString& folder) override;
  BOOL AttachWindow(CLadrimoDoc& document) override;
  void Log(const char* text) override;

 private:
  QWidget* m_pMainWindow;
  CProjectDocument& m_Document;
};

class CMainFrame;

// Command ID_OPEN_GAMREL_PROJECT "Import from Gamrel": asks for the .gbx file, makes a new
// project document and imports into it (CGamrelImport); the document is closed when the import
// fails. The main frame takes no input meanwhile.
void ImportGamrelProject(CMainFrame& frame);
