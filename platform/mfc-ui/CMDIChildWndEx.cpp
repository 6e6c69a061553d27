/*
 * Runs one document's frame inside an MDI tab: it passes commands on, keeps the title in step with
 * the document and carries a close request through to deletion. A close arrives at closeEvent or
 * CloseFrame, is decided in OnClose and ends in DestroyFrame. The flag m_destroying joins these
 * steps, so a close that re-enters while the frame is going down neither asks nor deletes twice.
 */
#include "platform/mfc-ui/CMDIChildWndEx.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include "platform/mfc-ui/CView.h"
#include "platform/mfc-ui/core/CDocument.h"
#include "platform/mfc-ui/core/WindowConstants.h"

CMDIChildWndEx::CMDIChildWndEx() : QMainWindow(nullptr) {
  // QMainWindow makes itself a top-level window by default; as a plain widget it can sit inside a
  // QMdiSubWindow.
  setWindowFlags(Qt::Widget);
  setAttribute(Qt::WA_DeleteOnClose, false);
  OnCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(); });
  OnCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
  OnUpdateCommand(ID_FILE_PRINT_PREVIEW, [this](CCmdUI* ui) { OnUpdateFilePrintPreview(ui); });
}

CMDIChildWndEx::~CMDIChildWndEx() {
  // The view goes with the frame; it leaves its document's list in its destructor.
  m_pView = nullptr;
}

BOOL CMDIChildWndEx::LoadFrame(CView* view) {
  m_pView = view;
  if (view) setCentralWidget(view);
  // OnCreate runs with the view already in place. A null view is accepted and leaves the frame
  // without a document, so OnUpdateFrameTitle then changes nothing.
  if (OnCreate() == -1) return FALSE;
  OnUpdateFrameTitle();
  return TRUE;
}

CDocument* CMDIChildWndEx::GetActiveDocument() const { return m_pView ? m_pView->GetDocument() : nullptr; }

void CMDIChildWndEx::OnUpdateFrameTitle() {
  if (CDocument* document = GetActiveDocument()) SetWindowText(document->GetTitle());
}

void CMDIChildWndEx::SetWindowText(const char* text) {
  setWindowTitle(QString::fromUtf8(text));
  if (QMdiSubWindow* sub = GetSubWindow()) sub->setWindowTitle(windowTitle());
}

QMdiSubWindow* CMDIChildWndEx::GetSubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

BOOL CMDIChildWndEx::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (m_pView && m_pView->OnCmdMsg(id, code, ui)) return TRUE;
  if (CDocument* document = GetActiveDocument()) {
    if (document->OnCmdMsg(id, code, ui)) return TRUE;
  }
  return CCmdTarget::OnCmdMsg(id, code, ui);
}

void CMDIChildWndEx::OnFilePrint() {
  // A valid print preview would be asked to print (AFX_ID_PREVIEW_PRINT); there is none here.
  if (IsPrintPreviewValid()) ExecuteCommand(AFX_ID_PREVIEW_PRINT);
}

void CMDIChildWndEx::OnFilePrintPreview() {
  if (IsPrintPreviewValid()) ExecuteCommand(AFX_ID_PREVIEW_CLOSE);
}

void CMDIChildWndEx::OnUpdateFilePrintPreview(CCmdUI* ui) { ui->SetCheck(IsPrintPreviewValid()); }

BOOL CMDIChildWndEx::OnClose() {
  CDocument* document = GetActiveDocument();
  if (!document) return TRUE;
  // Other frames of the document stay: only this one closes.
  int framesOfDocument = 0;
  for (int i = 0; i < document->GetViewCount(); ++i) {
    if (auto* view = dynamic_cast<CView*>(document->GetView(i)))
      framesOfDocument += view->GetParentFrame() ? 1 : 0;
  }
  // Two views with parent frames count 2, so this frame closes without a save question; a count of
  // 1 goes on to SaveModified, where FALSE keeps frame and document.
  if (framesOfDocument > 1) return TRUE;
  if (!document->SaveModified()) return FALSE;
  document->OnCloseDocument();  // closes this frame through its view
  return TRUE;
}

BOOL CMDIChildWndEx::CloseFrame() {
  if (m_destroying) return TRUE;
  if (!OnClose()) return FALSE;
  // OnClose may already have closed this frame through the document; DestroyFrame then returns at
  // once.
  DestroyFrame();
  return TRUE;
}

void CMDIChildWndEx::closeEvent(QCloseEvent* event) {
  if (m_destroying || CloseFrame()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void CMDIChildWndEx::DestroyFrame() {
  if (m_destroying) return;
  m_destroying = true;
  hide();
  // The sub-window holds the frame as its child, so deleting it deletes both; a frame without one
  // deletes itself. QPointer turns null should the owner die during the removal.
  QPointer<QWidget> owner =
      GetSubWindow() ? static_cast<QWidget*>(GetSubWindow()) : static_cast<QWidget*>(this);
  if (QMdiSubWindow* sub = GetSubWindow()) {
    if (sub->mdiArea()) sub->mdiArea()->removeSubWindow(sub);
  }
  if (owner) owner->deleteLater();
}
