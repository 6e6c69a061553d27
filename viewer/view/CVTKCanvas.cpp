/*
 * Offers each canvas event to the owning view, or straight to VTK once the view has detached.
 */
#include "viewer/view/CVTKCanvas.h"

#include "viewer/view/CVTKView.h"

CVTKCanvas::CVTKCanvas(CVTKView* owner) : QVTKOpenGLNativeWidget(owner), m_Owner(owner) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

bool CVTKCanvas::event(QEvent* event) {
  return m_Owner != nullptr ? m_Owner->OnCanvasEvent(event) : ForwardToInteractor(event);
}
