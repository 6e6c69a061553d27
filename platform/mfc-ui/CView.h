// A view of a document, MFC's CView, on QWidget: it shows its document and handles commands
// (the frame routes to it first). A view class draws in paintEvent (or hosts a canvas) and
// overrides OnInitialUpdate and OnUpdate.
// User-interface thread only.
#pragma once

#include <QWidget>

#include "platform/mfc-ui/core/CCmdTarget.h"
#include "platform/mfc-ui/core/CDocumentView.h"

class CMDIChildWndEx;

class CView : public QWidget, public CCmdTarget, public CDocumentView {
  Q_OBJECT

 public:
  explicit CView(QWidget* parent = nullptr);
  ~CView() override;

  CDocument* GetDocument() const override { return m_pDocument; }
  // Attaches the view to the document (the document's view list holds it).
  void SetDocument(CDocument* document);

  // Once, after the document was opened or made: by default OnUpdate(null, 0, null).
  virtual void OnInitialUpdate();
  // By default repaints.
  void OnUpdate(CDocumentView* sender, LPARAM hint, CObject* hintObject) override;
  void CloseParentFrame() override;

  // The child frame that holds the view; null when it is not in one.
  CMDIChildWndEx* GetParentFrame() const;

 private:
  CDocument* m_pDocument = nullptr;
};
