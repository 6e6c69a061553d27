/*
 * Runs the Gamrel import from the main window. ImportGamrelProject asks for the file, opens an
 * empty project document and passes it to CGamrelImport, together with a CDialogGamrelImportUi
 * that answers the import's questions with modal dialogs. AttachWindow connects the project to the
 * panes of the document's frame.
 */
#include "app/shell/imports/CDialogGamrelImportUi.h"

#include <filesystem>

#include "app/common/SessionLog.h"
#include "app/common/dialogs/CMessageListDlg.h"
#include "app/project/creation/CRawDEMSelectionDlg.h"
#include "app/shell/CLadrimoApp.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/frame/IScreenShotManager.h"
#include "app/shell/imports/CWindowInputBlock.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CTemplateView.h"
#include "platform/mfc-ui/CFileDialog.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/tools/qt/GRV_Dialogs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDemFilter =
    "Surface file (*.tif;*.tiff;*.gtif;*.img;*.asc)|*.tif;*.tiff;*.gtif;*.img;*.asc||";

}  // namespace

CDialogGamrelImportUi::CDialogGamrelImportUi(QWidget* mainWindow, CProjectDocument& document)
    : m_pMainWindow(mainWindow), m_Document(document) {}

BOOL CDialogGamrelImportUi::AskReferenceSurface(int& choice, CString& userDem) {
  CRawDEMSelectionDlg dialog(m_pMainWindow);
  dialog.m_Choice = choice;
  if (dialog.DoModal() != IDOK) return FALSE;
  // The choice is stored before the file is asked for, so cancelling the file dialog returns FALSE
  // with choice already changed. userDem is written only for kUserDem.
  choice = dialog.m_Choice;
  if (choice != CGamrelImport::kUserDem) return TRUE;
  // The surface of the user's: its file.
  CFileDialog file(TRUE, "*.tif", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                   kDemFilter, m_pMainWindow);
  if (file.DoModal() != IDOK) return FALSE;
  userDem = file.GetPathName();
  return TRUE;
}

BOOL CDialogGamrelImportUi::AskProjectFolder(const CString& start, CString& folder) {
  folder = GRV_PickFolderPath("Select New Project Folder", start, m_pMainWindow);
  // An empty path counts as no choice; folder has been overwritten by then.
  return !folder.IsEmpty();
}

int CDialogGamrelImportUi::AskAboutImages(const CString& message, const std::vector<CString>& images,
                                          BOOL showCancel) {
  CMessageListDlg dialog(message, images, showCancel, m_pMainWindow);
  return static_cast<int>(dialog.DoModal());
}

BOOL CDialogGamrelImportUi::AskImagesFolder(CString& folder) {
  folder = GRV_PickFolderPath("Images Folder", "", m_pMainWindow);
  return !folder.IsEmpty();
}

BOOL CDialogGamrelImportUi::AttachWindow(CLadrimoDoc& document) {
  CLadrimoFrame* frame = m_Document.GetFrame();
  // Without a frame there are no panes to connect, and the document's path is left as it was.
  if (!frame) return FALSE;
  // The framework's path too (the window's title), without a recent-files entry.
  m_Document.SetPathName(document.GetPathName(), FALSE);
  // Each pane gets the document before the call that fills it, since CreateTemplateLayers and
  // Refresh are not given one.
  frame->GetTemplateView().SetDocument(&document);
  frame->GetTemplateView().CreateTemplateLayers();
  frame->GetOutResultView().SetDocument(&document);
  frame->GetOutResultView().Refresh();
  if (IScreenShotManager* screenshots = frame->GetScreenShotManager()) {
    // Screenshots go to a folder beside the project file, so the document needs its path before
    // this runs.
    screenshots->SetFolder(CString((document.ProjectFileFolder() / "ScreenShot").string()));
  }
  return TRUE;
}

void CDialogGamrelImportUi::Log(const char* text) { LogSessionMessage(text); }

void ImportGamrelProject(CMainFrame& frame) {
  CFileDialog file(TRUE, "*.gbx", nullptr,
                   OFN_HIDEREADONLY | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                   "Gamrel File (*.gbx)|*.gbx||", &frame);
  if (file.DoModal() != IDOK) return;
  auto* application = dynamic_cast<CLadrimoApp*>(AfxGetApp());
  // The first template is used below, so at least one must be registered.
  if (!application || application->GetDocTemplateCount() == 0) return;

  // A new, empty project: the import fills it instead of the creation's dialogs. The flag is
  // cleared again in case no creation ran to consume it.
  application->m_SkipCreationDialog = TRUE;
  // A null path asks for a new document instead of opening a file. The cast also gives null when
  // no document was made.
  auto* document = dynamic_cast<CProjectDocument*>(application->GetDocTemplate(0)->OpenDocumentFile(nullptr));
  application->m_SkipCreationDialog = FALSE;
  if (!document) return;

  // Declared before ui and import, so it is destroyed after them and still holds while a failed
  // import's document is closed.
  const CWindowInputBlock block(&frame);
  CDialogGamrelImportUi ui(&frame, *document);
  CGamrelImport import(*document, ui, frame.GetProgressBar());
  // Closing comes last because OnCloseDocument can delete the document, as it does in MFC; neither
  // document nor ui's reference to it may be used afterwards.
  if (!import.Run(file.GetPathName())) document->OnCloseDocument();
}
