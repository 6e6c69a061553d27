// A 3-D window for point clouds: a VTK renderer in an OpenGL render window inside a Qt widget,
// with the trackball-camera interaction. The dialogs that embed it add and remove actors through
// the renderer and call ResetView after a new cloud, which puts the camera straight above
// everything shown, +y up and +x to the right, zoomed to fit. Characters typed in the window go to
// its parent as well.
// User-interface thread only; rendering needs a display (Xvfb under the tests).
#pragma once

#include <QVTKOpenGLNativeWidget.h>

class vtkGenericOpenGLRenderWindow;
class vtkRenderer;
class vtkRenderWindowInteractor;

class CVtkWnd : public QVTKOpenGLNativeWidget {
  Q_OBJECT

 public:
  explicit CVtkWnd(QWidget* parent = nullptr);
  ~CVtkWnd() override;

  // Makes the renderer, the render window and the interactor (trackball camera); VTK's warning
  // display is switched off.
  void Init();
  // The camera above the centre of all visible props, looking down, +y up, fitted to them.
  void ResetView();

  vtkRenderer* GetRenderer() const { return m_pRenderer; }
  vtkGenericOpenGLRenderWindow* GetRenderWindow() const { return m_pRenderWindow; }
  vtkRenderWindowInteractor* GetInteractor() const { return m_pInteractor; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  vtkRenderer* m_pRenderer = nullptr;
  vtkGenericOpenGLRenderWindow* m_pRenderWindow = nullptr;
  vtkRenderWindowInteractor* m_pInteractor = nullptr;
};
