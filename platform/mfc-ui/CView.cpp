/*
 * Ties a view to one document at a time, changing m_pDocument and the document's view list
 * together.
 */
#include "platform/mfc-ui/CView.h"

#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/mfc-ui/core/CDocument.h"

CView::CView(QWidget* parent) : QWidget(parent) {}

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

void CView::SetDocument(CDocument* document) {
  if (m_pDocument) m_pDocument->RemoveView(this);
  m_pDocument = document;
  if (m_pDocument) m_pDocument->AddView(this);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CDocumentView* /*sender*/, LPARAM /*hint*/, CObject* /*hintObject*/) { update(); }

// The link is cut first because DestroyFrame may delete this view: its destructor then finds no
// document to leave, and no member may be touched after the call.
void CView::CloseParentFrame() {
  CDocument* document = m_pDocument;
  if (document) document->RemoveView(this);
  m_pDocument = nullptr;
  if (CMDIChildWndEx* frame = GetParentFrame()) frame->DestroyFrame();
}

CMDIChildWndEx* CView::GetParentFrame() const {
  for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
    if (auto* frame = dynamic_cast<CMDIChildWndEx*>(parent)) return frame;
  }
  return nullptr;
}
