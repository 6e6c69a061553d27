/*
 * Builds the renderer and render window on the first Init call and later aims their camera. Until
 * Init has run the three pointers are null and ResetView does nothing. Typed characters take a
 * separate path, first to the parent and then to VTK.
 */
#include "app/shell/windows/CVtkWnd.h"

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleSwitch.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkObject.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <QApplication>
#include <QKeyEvent>

CVtkWnd::CVtkWnd(QWidget* parent) : QVTKOpenGLNativeWidget(parent) {}

CVtkWnd::~CVtkWnd() {
  if (m_pRenderer) m_pRenderer->Delete();
  if (m_pRenderWindow) m_pRenderWindow->Delete();  // the widget keeps its own reference
}

void CVtkWnd::Init() {
  // A second call returns here, so actors already added stay in place.
  if (m_pRenderer) return;
  m_pRenderer = vtkRenderer::New();
  vtkObject::GlobalWarningDisplayOff();
  m_pRenderWindow = vtkGenericOpenGLRenderWindow::New();
  m_pRenderWindow->AddRenderer(m_pRenderer);
  setRenderWindow(m_pRenderWindow);
  // Borrowed from the widget, hence not deleted in the destructor.
  m_pInteractor = interactor();
  if (auto* style = vtkInteractorStyleSwitch::SafeDownCast(m_pInteractor->GetInteractorStyle())) {
    style->SetCurrentStyleToTrackballCamera();
  } else {
    vtkInteractorStyleTrackballCamera* trackball = vtkInteractorStyleTrackballCamera::New();
    m_pInteractor->SetInteractorStyle(trackball);
    // The interactor holds its own reference; this drops the one from New().
    trackball->Delete();
  }
}

void CVtkWnd::ResetView() {
  if (!m_pRenderer) return;
  vtkCamera* camera = m_pRenderer->GetActiveCamera();
  double bounds[6];
  m_pRenderer->ComputeVisiblePropBounds(bounds);
  const double centre[3] = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0,
                            (bounds[4] + bounds[5]) / 2.0};
  // Only the direction matters, as ResetCamera sets the distance: bounds z of 100 to 104 put the
  // camera at 103 first.
  camera->SetPosition(centre[0], centre[1], centre[2] + 1.0);
  camera->SetFocalPoint(centre);
  camera->SetViewUp(0.0, 0.0, 1.0);
  // The view-up parallel to the view direction is replaced by (-1, 0, 0) when the camera is reset;
  // rolling by 90 degrees then turns +y up.
  m_pRenderer->ResetCamera(bounds);
  camera->Roll(90.0);
  m_pRenderer->ResetCamera(bounds);
  if (isVisible()) m_pRenderWindow->Render();
}

void CVtkWnd::keyPressEvent(QKeyEvent* event) {
  if (!event->text().isEmpty() && parentWidget()) {
    // Sent synchronously, so a stack object is enough.
    QKeyEvent copy(event->type(), event->key(), Qt::NoModifier, event->text());
    QApplication::sendEvent(parentWidget(), &copy);
  }
  QVTKOpenGLNativeWidget::keyPressEvent(event);
}
