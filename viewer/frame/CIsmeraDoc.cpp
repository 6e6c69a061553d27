/*
 * Holds the folder path that the view loads, taken either from the folder picker or from the
 * parent of an opened file. Both ways leave m_Folder with a final separator, whereas
 * SetCloudFolder stores its text as given. Closing first asks the first view: a busy view drops
 * the request, a running operation postpones it, and otherwise the base class closes the document.
 */
#include "viewer/frame/CIsmeraDoc.h"

#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/mfc-ui/CMDIFrameWndEx.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/tools/GRV_Profile.h"
#include "platform/tools/qt/GRV_Dialogs.h"
#include "viewer/view/CIsmeraView.h"

CIsmeraDoc::CIsmeraDoc() {
  OnCommand(ID_FILE_SAVE, [] {});  // the viewer writes nothing, the opened cloud file included
}

CIsmeraView* CIsmeraDoc::GetFirstView() const {
  return GetViewCount() > 0 ? dynamic_cast<CIsmeraView*>(GetView(0)) : nullptr;
}

BOOL CIsmeraDoc::OnNewDocument() {
  char lastFolder[2048];
  GRV_GetUserProfileString("Ismera", "LastFolder", "", lastFolder, sizeof lastFolder);
  m_Folder = GRV_PickFolderPath("Select folder containing cloud files", lastFolder, AfxGetMainWnd());
  if (m_Folder.IsEmpty()) return FALSE;
  if (!CDocument::OnNewDocument()) return FALSE;
  // Stored before the separator is added: a picked "/data/a" is remembered as "/data/a", while
  // m_Folder becomes "/data/a/".
  GRV_WriteUserProfileString("Ismera", "LastFolder", m_Folder);
  if (m_Folder.Right(1) != "/") m_Folder += "/";
  return TRUE;
}

BOOL CIsmeraDoc::OnOpenDocument(const char* path) {
  // The class library's message would not say which file, nor why: a path from the command line
  // or the shell may name one that is gone.
  if (std::FILE* file = std::fopen(path, "rb")) {
    std::fclose(file);
  } else {
    // Copied at once, because later library calls may change errno.
    const int error = errno;
    CString text;
    text.Format("Failed to open document.\n%s: %s", path, std::strerror(error));
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (!CDocument::OnOpenDocument(path)) return FALSE;
  // Made absolute first, since a bare "a.cld" has an empty parent path; with /data as the current
  // directory it gives "/data", and joining "" below adds the final separator.
  const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(path)).parent_path();
  m_Folder = (folder / "").string().c_str();
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CIsmeraDoc::OnCloseDocument() {
  CIsmeraView* view = GetFirstView();
  if (view != nullptr && view->IsBusy()) return;
  if (view != nullptr && view->IsInOperation()) {
    if (m_CloseDeferred) return;  // one close, however many requests arrive meanwhile
    m_CloseDeferred = true;
    // The view may be destroyed before the callback runs; the QPointer is then null, and the
    // document is reached only through a living view.
    view->DeferUntilIdle([view = QPointer<CIsmeraView>(view)] {
      CIsmeraDoc* document = view != nullptr ? view->GetIsmeraDocument() : nullptr;
      if (document == nullptr) return;
      // Cleared before the retry, so that a close which meets another operation can be deferred
      // again.
      document->m_CloseDeferred = false;
      document->OnCloseDocument();
    });
    return;
  }
  CDocument::OnCloseDocument();
}

void CIsmeraDoc::SetTitle(const char* title) {
  CDocument::SetTitle(title);
  // The title also appears in the child frames and the main frame, so each is told to refresh.
  for (int i = 0; i < GetViewCount(); ++i) {
    if (auto* view = dynamic_cast<CView*>(GetView(i))) {
      if (CMDIChildWndEx* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle();
    }
  }
  if (auto* mainFrame = dynamic_cast<CMDIFrameWndEx*>(AfxGetMainWnd())) mainFrame->OnUpdateFrameTitle();
}
