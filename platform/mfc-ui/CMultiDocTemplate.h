// The template of one kind of document shown in MDI child frames, MFC's CMultiDocTemplate: it
// makes the document, its child frame and its view (the factories stand in for MFC's run-time
// classes), opens the file (or makes a new document) and shows the frame in the main frame.
// User-interface thread only.
#pragma once

#include <functional>

#include "platform/mfc-ui/core/CDocTemplate.h"

class CMDIChildWndEx;
class CView;

class CMultiDocTemplate : public CDocTemplate {
 public:
  CMultiDocTemplate(UINT resourceId, const char* docString, std::function<CDocument*()> newDocument,
                    std::function<CMDIChildWndEx*()> newFrame, std::function<CView*()> newView);

  UINT GetResourceId() const { return m_resourceId; }

  // A new document ("Ladrimo1", "Ladrimo2", ...) when path is null, else the file opened.
  CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE) override;

 private:
  CMDIChildWndEx* CreateNewFrame(CDocument* document);
  void SetDefaultTitle(CDocument* document);

  UINT m_resourceId;
  std::function<CDocument*()> m_newDocument;
  std::function<CMDIChildWndEx*()> m_newFrame;
  std::function<CView*()> m_newView;
  int m_untitledCount = 0;
};
