// The list of open documents of one kind, MFC's CDocTemplate, without a toolkit. The windows
// layer's CMultiDocTemplate derives from it and makes the documents' frames and views.
#pragma once

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CDocument;

class CDocTemplate {
 public:
  // The parts of the document string "\nLadrimo\nLadrimo\nLadrimo Files (*.qzr)\n.qzr\n..."
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName,
  };

  explicit CDocTemplate(const char* docString = "");
  virtual ~CDocTemplate();
  CDocTemplate(const CDocTemplate&) = delete;
  CDocTemplate& operator=(const CDocTemplate&) = delete;

  // The part of the document string (empty when missing). FALSE for an index outside it.
  BOOL GetDocString(CString& text, DocStringIndex index) const;

  virtual void AddDocument(CDocument* document);
  virtual void RemoveDocument(CDocument* document);
  int GetDocumentCount() const { return static_cast<int>(m_documents.size()); }
  CDocument* GetDocument(int index) const;
  // MFC's walk: POSITION pos = GetFirstDocPosition(); while (pos) doc = GetNextDoc(pos);
  POSITION GetFirstDocPosition() const;
  CDocument* GetNextDoc(POSITION& position) const;

  // Makes a document (with its frame and view in the windows layer) and opens the file, or makes
  // a new document when path is null. Null on failure.
  virtual CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE) = 0;

  // Closes every document (OnCloseDocument).
  virtual void CloseAllDocuments(BOOL endSession);
  // Asks every modified document whether to save it; FALSE when the user cancelled.
  virtual BOOL SaveAllModified();

 private:
  CString m_docString;
  std::vector<CDocument*> m_documents;
};
