/*
 * Carries a document through its life: new or opened, shown in views, saved and closed. Loading
 * and saving both go through Serialize, with an archive on a file or on memory. Closing by command
 * asks SaveModified first, while OnCloseDocument itself closes without asking. Asking for a file
 * name and listing recent files are left to two hooks shared by all documents, and without them
 * those steps fail or are skipped.
 */
#include "platform/mfc-ui/core/CDocument.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CMemFile.h"

namespace {

std::function<BOOL(CDocument&, CString&)> g_promptFileName;
std::function<void(const char*)> g_addToRecentFiles;

}  // namespace

void CDocument::SetPromptFileNameHook(std::function<BOOL(CDocument& document, CString& path)> hook) {
  g_promptFileName = std::move(hook);
}

void CDocument::SetAddToRecentFilesHook(std::function<void(const char* path)> hook) {
  g_addToRecentFiles = std::move(hook);
}

CDocument::CDocument() {
  // MFC's document answers File > Close itself.
  OnCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
}

void CDocument::OnFileClose() {
  if (SaveModified()) OnCloseDocument();
}

CDocument::~CDocument() {
  // Leaves the template's list, so that it holds no pointer to a destroyed document.
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const char* title) { m_strTitle = title; }

void CDocument::SetPathName(const char* path, BOOL addToMru) {
  m_strPathName = path;
  // The title is the last part of the path: "/home/user/p.qzr" gives "p.qzr".
  SetTitle(std::filesystem::path(path ? path : "").filename().string().c_str());
  if (addToMru && g_addToRecentFiles && !m_strPathName.IsEmpty()) g_addToRecentFiles(m_strPathName);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  // With no path, the next DoFileSave has to ask for a name.
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
    AfxMessageBox("Failed to open document.", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // Only now that the file is open are the old contents dropped; a file that cannot be opened
  // leaves the document as it was.
  DeleteContents();
  SetModifiedFlag(TRUE);  // dirty while loading, as MFC has it
  CArchive archive(&file, CArchive::load);
  Serialize(archive);
  // The result is taken before the archive closes, and the archive closes before the file it reads
  // from.
  const bool ok = archive.IsOk() != FALSE;
  archive.Close();
  file.Close();
  if (!ok) {
    // A failed load may have filled the document in part, so it is emptied again.
    DeleteContents();
    AfxMessageBox("Unexpected file format.", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(const char* path) {
  // Serializing to memory first means that an error in Serialize is found before the target file
  // is touched.
  CMemFile memory;
  CArchive archive(&memory, CArchive::store);
  Serialize(archive);
  const bool serialized = archive.Close() != FALSE;
  const std::vector<BYTE>& bytes = memory.Bytes();
  if (!serialized || !WriteFileAtomically(path ? path : "", std::string(bytes.begin(), bytes.end()))) {
    AfxMessageBox("Failed to save document.", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  const BOOL autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;  // closing the frames must not delete the document under us
  // Each pass removes the front view, so the loop ends even when a frame does not detach its view.
  while (!m_views.empty()) {
    CDocumentView* view = m_views.front();
    view->CloseParentFrame();
    RemoveView(view);  // in case the frame kept the view
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // Must stay the last step: after it the object may be gone, and callers must not use the
  // document once this returns.
  if (m_bAutoDelete) delete this;
}

BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
  if (name.IsEmpty()) name = "Untitled";
  CString question;
  question.Format("Save changes to %s?", name.GetString());
  // TRUE means that the caller may go on: after No without saving, after Yes only when the save
  // worked. A cancelled file prompt therefore also stops the close.
  switch (AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      return DoFileSave();
    default:
      return TRUE;
  }
}

BOOL CDocument::DoFileSave() { return DoSave(m_strPathName, TRUE); }

BOOL CDocument::DoSave(const char* path, BOOL replace) {
  CString target(path);
  if (target.IsEmpty()) {
    // A missing hook, a cancelled prompt and an empty answer all end the save with FALSE and no
    // message.
    if (!g_promptFileName || !g_promptFileName(*this, target) || target.IsEmpty()) return FALSE;
  }
  if (!OnSaveDocument(target)) return FALSE;
  // The path changes only after a successful save; with replace FALSE the document keeps its old
  // path and title.
  if (replace) SetPathName(target);
  return TRUE;
}

void CDocument::AddView(CDocumentView* view) {
  // A null view or one already listed is ignored, so UpdateAllViews does not notify a view twice.
  if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CDocument::RemoveView(CDocumentView* view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

CDocumentView* CDocument::GetView(int index) const {
  if (index < 0 || index >= GetViewCount()) return nullptr;
  return m_views[static_cast<std::size_t>(index)];
}

POSITION CDocument::GetFirstViewPosition() const {
  return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

CDocumentView* CDocument::GetNextView(POSITION& position) const {
  // Positions are the view's index plus one, with null as the end, as in CDocTemplate.
  const auto index = static_cast<int>(reinterpret_cast<std::uintptr_t>(position)) - 1;
  CDocumentView* view = GetView(index);
  position = index + 1 < GetViewCount() ? reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(index + 2))
                                        : nullptr;
  return view;
}

void CDocument::UpdateAllViews(CDocumentView* sender, LPARAM hint, CObject* hintObject) {
  // Walks a copy, so an OnUpdate that adds or removes views does not disturb the loop. A null
  // sender means that every view is updated.
  const std::vector<CDocumentView*> views = m_views;
  for (CDocumentView* view : views) {
    if (view != sender) view->OnUpdate(sender, hint, hintObject);
  }
}
