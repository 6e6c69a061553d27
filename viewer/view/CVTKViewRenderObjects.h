// The VTK objects that CVTKView owns. Included only by the source files of the view and of the
// views derived from it, so that CVTKView.h, which the frame and the tests include, stays free
// of VTK headers.
#pragma once

#include <vtkAxesActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "viewer/view/CVTKView.h"

// Released in the reverse order: the orientation marker first, the render window (which the
// canvas holds a reference of its own to) last.
struct CVTKView::RenderObjects {
  vtkSmartPointer<vtkGenericOpenGLRenderWindow> window;
  vtkSmartPointer<vtkRenderer> renderer;
  // The camera's composite projection and its inverse, as of the last refresh; null while the
  // window has no size.
  vtkSmartPointer<vtkTransform> worldToView;
  vtkSmartPointer<vtkTransform> viewToWorld;
  vtkSmartPointer<vtkAxesActor> axes;
  vtkSmartPointer<vtkOrientationMarkerWidget> axesWidget;
};
