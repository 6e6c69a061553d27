/*
 * Keeps the list of a template's open documents and the back-pointer each document holds to its
 * template. AddDocument and RemoveDocument change both sides together, and either object may be
 * destroyed first. The list does not own the documents.
 */
#include "platform/mfc-ui/core/CDocTemplate.h"

#include <algorithm>
#include <cstdint>

#include "platform/mfc-ui/core/CDocument.h"

CDocTemplate::CDocTemplate(const char* docString) : m_docString(docString) {}

CDocTemplate::~CDocTemplate() {
  // The documents outlive no template: they forget it before the list goes.
  for (CDocument* document : m_documents) document->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const {
  int start = 0;
  for (int part = 0;; ++part) {
    // In "\nLadrimo\n..." the first newline is at 0, so part 0 is empty; the search then restarts
    // at 1 and part 1 is "Ladrimo".
    const int end = m_docString.Find('\n', start);
    if (part == index) {
      text = end < 0 ? m_docString.Mid(start) : m_docString.Mid(start, end - start);
      return TRUE;
    }
    if (end < 0) break;
    start = end + 1;
  }
  text.Empty();
  return FALSE;
}

void CDocTemplate::AddDocument(CDocument* document) {
  if (!document) return;
  m_documents.push_back(document);
  document->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* document) {
  m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document), m_documents.end());
  if (document && document->m_pDocTemplate == this) document->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::GetDocument(int index) const {
  if (index < 0 || index >= GetDocumentCount()) return nullptr;
  return m_documents[static_cast<std::size_t>(index)];
}

POSITION CDocTemplate::GetFirstDocPosition() const {
  // A position is the document's index plus one, which leaves null free to mean the end. With two
  // documents the walk goes from 1 to 2 to null. Removing a document during a walk shifts the
  // later ones, so their positions no longer fit.
  return m_documents.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

CDocument* CDocTemplate::GetNextDoc(POSITION& position) const {
  const auto index = static_cast<int>(reinterpret_cast<std::uintptr_t>(position)) - 1;
  CDocument* document = GetDocument(index);
  position = index + 1 < GetDocumentCount()
                 ? reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(index + 2))
                 : nullptr;
  return document;
}

void CDocTemplate::CloseAllDocuments(BOOL /*endSession*/) {
  // Closing removes the document from the list (and may delete it): walk a copy.
  const std::vector<CDocument*> documents = m_documents;
  for (CDocument* document : documents) document->OnCloseDocument();
}

BOOL CDocTemplate::SaveAllModified() {
  const std::vector<CDocument*> documents = m_documents;
  for (CDocument* document : documents) {
    // Stops at the first refusal; documents handled before it stay saved.
    if (!document->SaveModified()) return FALSE;
  }
  return TRUE;
}
