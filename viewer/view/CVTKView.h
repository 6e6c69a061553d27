// The viewer's view that hosts one VTK scene: renderer, render window and interactor in a Qt
// OpenGL widget, the orientation marker, the standard views, picking and printing.
#pragma once

#include <QCursor>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/mfc-ui/CView.h"

class CVTKCanvas;
class QEvent;
class QMouseEvent;
class QPrinter;
class QPainter;
class vtkAxesActor;
class vtkGenericOpenGLRenderWindow;
class vtkOrientationMarkerWidget;
class vtkRenderer;
class vtkRenderWindowInteractor;
class vtkTransform;

// Coordinates: client pixels are those of mouse events (origin top-left, y down, in the widget's
// device pixels); world points are in the scene's coordinates (the derived view adds its origin).
//
// Settings (profile section "3DModelWindow"): "PerspectiveView" (default "1": parallel projection;
// "0": perspective; other values leave the camera as created), "BackgroundColor1" and
// "BackgroundColor2" (packed 0x00BBGGRR, default "0"); both colours are written back at every
// construction. VTK objects are made with New() and released with Delete(); VTK's warnings are
// switched off for the whole program when the first view is built. User-interface thread only.
class CVTKView : public CView {
  Q_OBJECT

 public:
  explicit CVTKView(QWidget* parent = nullptr);
  ~CVTKView() override;

  // The projection from the profile, the top view, and one render a moment later (when the
  // window has taken its final size).
  virtual void OnInitialUpdate();

  // Renders, then refreshes the view transforms and the depth cache. Every change of scene,
  // camera or colours ends with this call.
  virtual void RenderScene();

  // One of the ten standard views (StandardViewCode), then RenderScene.
  void SetStandardView(int viewCode);
  // Background colours (packed 0x00BBGGRR): a gradient when they differ; stored in the profile.
  void SetBackgroundColors(int color1, int color2);

  // Pixels that one world unit spans on screen at the camera's focal point; 0 without a window.
  double PixelsPerWorldUnit() const;

  void UpdateViewTransforms();
  void UpdateDepthCache();

  // The world point of the surface drawn at client pixel (x, y), or at the first drawn pixel of
  // the squares up to 6 pixels around it. Refreshes transforms and depth first. 1 when found.
  int PickPoint(double world[3], int x, int y);
  // The same with a ring search up to `radius` pixels; with useCache 1 the transforms and depth
  // image of the last refresh are used (0 when there is none).
  int PickPointAround(QPoint point, int radius, double world[3], int useCache);

  // Prints the scene on the printer's page (rendered at about m_PrintResolution dpi and stretched).
  void PrintScene(QPrinter* printer);

  // The events of the canvas: the mouse goes to OnMouseEvent, the keys that the viewer blocks
  // only to Qt, the rest to VTK's interactor.
  virtual bool OnCanvasEvent(QEvent* event);
  CVTKCanvas* GetCanvas() const { return m_Canvas; }

  vtkRenderer* GetRenderer() const;
  vtkGenericOpenGLRenderWindow* GetRenderWindowObject() const;
  vtkTransform* GetViewToWorld() const;
  vtkTransform* GetWorldToView() const;

 protected:
  // Mouse handling of the derived view; the default forwards to VTK (return true: handled, do
  // not forward).
  virtual bool OnMouseEvent(QMouseEvent* event);
  // Hands an event to VTK's interactor as the widget would.
  bool ForwardToInteractor(QEvent* event);
  // True while the interactor takes events (after the first paint).
  bool IsInteractorReady() const;

  CVTKCanvas* m_Canvas = nullptr;
  int m_PrintResolution = 100;
  std::vector<QCursor> m_Cursors;
  int m_PerspectiveView = 1;
  std::vector<float> m_DepthBuffer;  // the depth image of the last refresh (DepthImage's layout)
  // The renderer, the render window, the view transforms and the orientation marker: defined in
  // CVTKViewRenderObjects.h.
  struct RenderObjects;
  std::unique_ptr<RenderObjects> m_Render;
  vtkRenderWindowInteractor* m_Interactor = nullptr;  // the widget's; not owned

 private:
  void CreateRenderObjects();
  void CreateCursors();
  void UpdateCursor(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
  bool RecenterOnClick(QMouseEvent* event);
  bool Unproject(int px, int row, double world[3]) const;
  int PickFromCache(int x, int y, int radius, bool squares, double world[3]);
  QPoint DevicePoint(const QPoint& logical) const;
};
