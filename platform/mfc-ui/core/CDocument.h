// A document of the document/view design, MFC's CDocument, without a toolkit: the data of one
// file (a project), its path and title, its modified flag and its views.
//
// A document class overrides Serialize (its file format, through CArchive), DeleteContents and,
// as needed, OnNewDocument, OnOpenDocument and OnCloseDocument. OnOpenDocument reads the whole
// file through Serialize; OnSaveDocument writes it through Serialize to a temporary file that
// then replaces the old one, so a failed save never leaves half a file. Failures are reported
// with AfxMessageBox ("Failed to open document.", "Failed to save document.") and returned.
// User-interface thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/mfc-ui/core/CCmdTarget.h"
#include "platform/mfc-ui/core/CDocumentView.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class CDocTemplate;

class CDocument : public CObject, public CCmdTarget {
 public:
  CDocument();
  ~CDocument() override;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const char* title);
  const CString& GetPathName() const { return m_strPathName; }
  // Sets the path and, from it, the title (the file name). addToMru puts it first in the
  // application's recent files (through the hook the windows layer installs).
  virtual void SetPathName(const char* path, BOOL addToMru = TRUE);

  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(const char* path);
  virtual BOOL OnSaveDocument(const char* path);
  // Closes the frames of every view, empties the document and deletes it when m_bAutoDelete.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  void Serialize(CArchive& archive) override { (void)archive; }

  // Asks "Save changes to <title>?" when modified: Yes saves (TRUE when saved), No drops the
  // changes (TRUE), Cancel keeps the document (FALSE).
  virtual BOOL SaveModified();
  // File > Close (ID_FILE_CLOSE): asks about unsaved changes (SaveModified), then closes.
  void OnFileClose();
  // Saves under the document's path, asking for a name only when it has none.
  BOOL DoFileSave();
  // Saves under the path (asks for one when empty); replace sets it as the document's path.
  virtual BOOL DoSave(const char* path, BOOL replace = TRUE);

  void AddView(CDocumentView* view);
  void RemoveView(CDocumentView* view);
  int GetViewCount() const { return static_cast<int>(m_views.size()); }
  CDocumentView* GetView(int index) const;
  POSITION GetFirstViewPosition() const;
  CDocumentView* GetNextView(POSITION& position) const;
  void UpdateAllViews(CDocumentView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  // Hooks of the windows layer: the "Save As" file name prompt (FALSE when cancelled) and the
  // recent-file list. Without them a save without path fails and nothing is remembered.
  static void SetPromptFileNameHook(std::function<BOOL(CDocument& document, CString& path)> hook);
  static void SetAddToRecentFilesHook(std::function<void(const char* path)> hook);

  BOOL m_bAutoDelete = TRUE;

 private:
  friend class CDocTemplate;

  CString m_strTitle;
  CString m_strPathName;
  BOOL m_bModified = FALSE;
  std::vector<CDocumentView*> m_views;
  CDocTemplate* m_pDocTemplate = nullptr;
};
