/*
 * Joins two base classes into one project document: the framework's side handles commands, paths
 * and views, and the model's side handles the project file and its drawing. Opening goes from the
 * file check through the model's reading to the frame's panes and screenshot folder, and closing
 * undoes the panes first. The drawing's event handlers find their project through the static
 * searches here, which walk the application's document templates.
 */
#include "app/shell/frame/CProjectDocument.h"

#include <filesystem>

#include "app/common/SessionLog.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CLadrimoView.h"
#include "app/shell/frame/DrawingEvents.h"
#include "app/shell/frame/IScreenShotManager.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CTemplateView.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/tools/GRV_PumpMessages.h"

// Registration is repeated by every project made, but takes effect once per process. Without a
// CMainFrame as main window the progress bar is left unset here.
CProjectDocument::CProjectDocument(CLadrimoAppModel* app) : CLadrimoDoc(app) {
  RegisterDrawingEvents();
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
    m_pProgress = frame->GetProgressBar();
  }
  OnCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
  OnCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

CProjectDocument::~CProjectDocument() = default;

CLadrimoFrame* CProjectDocument::GetFrame() const {
  const auto* view = dynamic_cast<const CView*>(GetView(0));
  return view ? dynamic_cast<CLadrimoFrame*>(view->GetParentFrame()) : nullptr;
}

CProjectDocument* CProjectDocument::FromProject(CLadrimoDoc* project) {
  return dynamic_cast<CProjectDocument*>(project);
}

CLadrimoFrame* GetProjectFrame(CLadrimoDoc* project) {
  CProjectDocument* document = CProjectDocument::FromProject(project);
  return document ? document->GetFrame() : nullptr;
}

// A zero handle is refused before the search, so it cannot match a document whose own drawing
// handle is zero.
CProjectDocument* CProjectDocument::FindDocumentByDrawing(uint64_t drawing) {
  if (!drawing) return nullptr;
  for (CProjectDocument* document : OpenDocuments()) {
    if (document->m_hDrawing == drawing) return document;
  }
  return nullptr;
}

std::vector<CProjectDocument*> CProjectDocument::OpenDocuments() {
  std::vector<CProjectDocument*> documents;
  CWinApp* application = AfxGetApp();
  for (int t = 0; application && t < application->GetDocTemplateCount(); ++t) {
    CDocTemplate* docTemplate = application->GetDocTemplate(t);
    for (int d = 0; d < docTemplate->GetDocumentCount(); ++d) {
      if (auto* document = dynamic_cast<CProjectDocument*>(docTemplate->GetDocument(d)))
        documents.push_back(document);
    }
  }
  return documents;
}

// Both bases keep a path of their own. Setting just one would let the title and the project folder
// drift apart.
void CProjectDocument::SetPathName(const char* path, BOOL addToMru) {
  CDocument::SetPathName(path, addToMru);
  CLadrimoDoc::SetPathName(path, addToMru);
}

void CProjectDocument::Serialize(CArchive& archive) { CLadrimoDoc::Serialize(archive); }

BOOL CProjectDocument::OnNewDocument() {
  if (!GetFrame()) return FALSE;
  const auto& createProject = GetProductHooks().createProject;
  if (!IsAvailable(createProject, "Creating a project")) return FALSE;
  return createProject(*this);
}

BOOL CProjectDocument::OnOpenDocument(const char* path) {
  CLadrimoFrame* frame = GetFrame();
  if (!frame) return FALSE;
  std::error_code error;
  // The error_code overload makes an unreadable path count as "not a file" instead of throwing.
  if (!path || !std::filesystem::is_regular_file(path, error)) {
    AfxMessageBox("Failed to open document.", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // The panes are still untouched here, so a failed read leaves them as they were.
  if (!CLadrimoDoc::OnOpenDocument(path)) {
    AfxMessageBox(OpenFailure(), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // The pane needs its document before it can make that project's layers.
  frame->GetTemplateView().SetDocument(this);
  frame->GetTemplateView().CreateTemplateLayers();
  frame->GetOutResultView().SetDocument(this);
  frame->GetOutResultView().Refresh();
  GRV_PumpMessages();
  LogSessionMessage("Project open - Session started");
  if (IScreenShotManager* screenshots = frame->GetScreenShotManager()) {
    screenshots->SetFolder((ProjectFileFolder() / "ScreenShot").string().c_str());
  }
  // Cleared last, so whatever the steps above changed does not leave a freshly opened project
  // marked as modified.
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CProjectDocument::OnSaveDocument(const char* path) {
  if (!CLadrimoDoc::OnSaveDocument(path)) {
    AfxMessageBox("Failed to save document.", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // Reached after a successful write, so a failed save keeps the project marked as modified.
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CProjectDocument::OnCloseDocument() {
  // The panes let go of the project before the model closes it. The framework's close comes last
  // because it closes the frame that is used here.
  if (CLadrimoFrame* frame = GetFrame()) {
    frame->GetTemplateView().SetDocument(nullptr);
    frame->GetOutResultView().SetDocument(nullptr);
    frame->GetOutResultView().Refresh();
  }
  CLadrimoDoc::OnCloseDocument();
  CDocument::OnCloseDocument();
}

// The empty path makes the framework ask for a name, and TRUE makes the document take that name
// over.
void CProjectDocument::OnFileSaveAs() { CDocument::DoSave("", TRUE); }
