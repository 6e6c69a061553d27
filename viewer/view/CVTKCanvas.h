// The OpenGL widget in which a CVTKView's scene is drawn: VTK's Qt widget, whose events go to
// the view first.
#pragma once

#include <QVTKOpenGLNativeWidget.h>

class CVTKView;

// Fills its view. Every event reaches CVTKView::OnCanvasEvent, which decides whether VTK's
// interactor gets it (ForwardToInteractor) or only Qt's own handling (HandleWithoutVtk).
class CVTKCanvas : public QVTKOpenGLNativeWidget {
  Q_OBJECT

 public:
  explicit CVTKCanvas(CVTKView* owner);

  bool ForwardToInteractor(QEvent* event) { return QVTKOpenGLNativeWidget::event(event); }
  bool HandleWithoutVtk(QEvent* event) { return QOpenGLWidget::event(event); }

  // Called by the view as its destruction starts: the events that Qt still sends the canvas while
  // the view's base classes are destroyed (hiding, leaving) get VTK's handling only.
  void DetachFromView() { m_Owner = nullptr; }

 protected:
  bool event(QEvent* event) override;

 private:
  CVTKView* m_Owner;
};
