/*
 * Builds a document together with its child frame and view, then fills it. The document comes
 * first and is added to the template, the frame and view are made around it, and only then does it
 * get a numbered title or the content of a file. The frame joins the main frame last, so a
 * document that fails to load never appears there. A failed step deletes what was made and yields
 * null.
 */
#include "platform/mfc-ui/CMultiDocTemplate.h"

#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/mfc-ui/CMDIFrameWndEx.h"
#include "platform/mfc-ui/CView.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/core/CDocument.h"

CMultiDocTemplate::CMultiDocTemplate(UINT resourceId, const char* docString,
                                     std::function<CDocument*()> newDocument,
                                     std::function<CMDIChildWndEx*()> newFrame,
                                     std::function<CView*()> newView)
    : CDocTemplate(docString),
      m_resourceId(resourceId),
      m_newDocument(std::move(newDocument)),
      m_newFrame(std::move(newFrame)),
      m_newView(std::move(newView)) {}

CMDIChildWndEx* CMultiDocTemplate::CreateNewFrame(CDocument* document) {
  CMDIChildWndEx* frame = m_newFrame ? m_newFrame() : new CMDIChildWndEx;
  CView* view = m_newView ? m_newView() : nullptr;
  // The view knows its document before LoadFrame puts it into the frame.
  if (view) view->SetDocument(document);
  if (!frame->LoadFrame(view)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* document) {
  CString name;
  GetDocString(name, fileNewName);
  if (name.IsEmpty()) GetDocString(name, docName);
  if (name.IsEmpty()) name = "Untitled";
  CString title;
  // Counting up before use makes the first title end in 1. The number stays used even if
  // OnNewDocument then fails, so the next title skips it.
  title.Format("%s%d", name.GetString(), ++m_untitledCount);
  document->SetTitle(title);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const char* path, BOOL makeVisible) {
  CDocument* document = m_newDocument ? m_newDocument() : nullptr;
  if (!document) return nullptr;
  AddDocument(document);
  CMDIChildWndEx* frame = CreateNewFrame(document);
  if (!frame) {
    delete document;
    return nullptr;
  }
  auto* mainFrame = dynamic_cast<CMDIFrameWndEx*>(AfxGetMainWnd());
  const auto discard = [&] {
    delete frame;  // its view leaves the document
    delete document;
  };
  if (!path) {
    SetDefaultTitle(document);
    if (!document->OnNewDocument()) {
      discard();
      return nullptr;
    }
  } else {
    if (!document->OnOpenDocument(path)) {
      discard();
      return nullptr;
    }
    // The path is recorded only once the file has loaded.
    document->SetPathName(path);
  }
  frame->OnUpdateFrameTitle();
  if (mainFrame) mainFrame->AddChildFrame(frame);
  // The view's first update needs the loaded content, so it comes after both branches above.
  if (CView* view = frame->GetActiveView()) view->OnInitialUpdate();
  if (makeVisible && mainFrame) mainFrame->OnUpdateFrameTitle();
  return document;
}
