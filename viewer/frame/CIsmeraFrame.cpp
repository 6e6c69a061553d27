#include "viewer/frame/CIsmeraFrame.h"

#include "platform/mfc-ui/core/WindowConstants.h"
#include "viewer/frame/CIsmeraDoc.h"
#include "viewer/view/CIsmeraView.h"

CIsmeraFrame::CIsmeraFrame() {
  OnUpdateCommand(ID_FILE_NEW, [](CCmdUI*) {});  // New stays enabled whenever the frame is active
}

CIsmeraView* CIsmeraFrame::GetIsmeraView() const { return dynamic_cast<CIsmeraView*>(GetActiveView()); }

BOOL CIsmeraFrame::OnClose() {
  if (CIsmeraView* view = GetIsmeraView()) {
    if (view->IsBusy()) return FALSE;
    if (view->IsInOperation()) {
      // The document's close waits for the operation and closes this frame with it.
      if (CIsmeraDoc* document = view->GetIsmeraDocument()) document->OnCloseDocument();
      return FALSE;
    }
  }
  return CMDIChildWndEx::OnClose();
}
