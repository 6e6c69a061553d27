// What a document knows of a view that shows it (MFC's CView as CDocument sees it), without a
// toolkit: the windows layer's CView implements it.
#pragma once

#include "platform/mfc-ui/core/WindowConstants.h"

class CDocument;
class CObject;

class CDocumentView {
 public:
  virtual ~CDocumentView() = default;

  // The document changed: redraw (sender is the view that made the change, or null).
  virtual void OnUpdate(CDocumentView* sender, LPARAM hint, CObject* hintObject) = 0;
  // The document closes: close the frame that holds this view (which destroys the view, and the
  // view then leaves the document's list).
  virtual void CloseParentFrame() = 0;
  virtual CDocument* GetDocument() const = 0;
};
