#include "viewer/frame/CIsmeraFrame.h"

#include <QPointer>

#include "platform/mfc-ui/core/WindowConstants.h"
#include "viewer/view/CIsmeraView.h"

CIsmeraFrame::CIsmeraFrame() {
  OnUpdateCommand(ID_FILE_NEW, [](CCmdUI*) {});  // New stays enabled whenever the frame is active
}

CIsmeraView* CIsmeraFrame::GetIsmeraView() const { return dynamic_cast<CIsmeraView*>(GetActiveView()); }

BOOL CIsmeraFrame::OnClose() {
  if (CIsmeraView* view = GetIsmeraView()) {
    if (view->IsBusy()) return FALSE;
    if (view->IsInOperation()) {
      QPointer<CIsmeraFrame> frame(this);
      view->DeferUntilIdle([frame] {
        if (frame) frame->CloseFrame();
      });
      return FALSE;
    }
  }
  return CMDIChildWndEx::OnClose();
}
