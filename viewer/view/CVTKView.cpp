/*
 * Draws a scene with VTK inside a Qt canvas and turns mouse positions back into world points.
 * RenderScene is the hub: it draws, recomputes the pair of transforms between world and view
 * coordinates, then copies the depth buffer. A pick searches that copy for a drawn pixel near the
 * mouse and takes it through the inverse transform, so depths and transforms must belong to the
 * same camera position. Events arrive from the canvas in OnCanvasEvent, which handles cursor,
 * recentring and unwanted keys itself and forwards the rest to VTK's interactor. Sizes and picks
 * are in device pixels, Qt's mouse positions in logical ones.
 */
#include "viewer/view/CVTKView.h"

#include <QVTKInteractor.h>
#include <vtkAxesActor.h>
#include <vtkCamera.h>
#include <vtkCaptionActor2D.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleSwitch.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTransform.h>

#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/mfc/CString.h"
#include "platform/tools/GRV_Profile.h"
#include "viewer/scene/DepthPicking.h"
#include "viewer/scene/StandardViews.h"
#include "viewer/view/CVTKCanvas.h"
#include "viewer/view/CVTKViewRenderObjects.h"
#include "viewer/view/PrintLayout.h"

namespace {

const char* const kSection = "3DModelWindow";
constexpr int kPickSquareHalfSize = 6;

// The cursors of the view, by role.
enum CursorRole { kArrow, kPan, kRotate, kSpin, kZoom, kRecentre, kCrosshair };

int ReadProfileInt(const char* key, const char* defaultValue) {
  char text[64];
  GRV_GetUserProfileString(kSection, key, defaultValue, text, sizeof text);
  return std::atoi(text);  // a value that does not parse counts as 0
}

void WriteProfileInt(const char* key, int value) {
  CString text;
  text.Format("%d", value);
  GRV_WriteUserProfileString(kSection, key, text);
}

// The first component sits in the lowest byte: 0x8000FF gives 255, 0 and 128, that is 1.0, 0.0 and
// about 0.502.
void UnpackColour(int packed, double rgb[3]) {
  for (int c = 0; c < 3; ++c) rgb[c] = ((packed >> (8 * c)) & 0xFF) / 255.0;
}

// The keys that VTK's interactor would act on in ways the viewer does not want (exit, stereo,
// fly-to, wireframe, pick, ...): they are not passed on.
bool IsBlockedKey(const QString& text) {
  if (text.size() != 1) return false;
  const char c = text.at(0).toLatin1();
  // strchr also finds the terminating zero of its string, so without the first test a character
  // outside Latin-1, which toLatin1 turns into 0, would count as blocked.
  return c != 0 && std::strchr("EeFfJjMmPpQqSsWw3", c) != nullptr;
}

}  // namespace

// The canvas has to exist before CreateRenderObjects, which gives it the render window and takes
// the interactor from it.
CVTKView::CVTKView(QWidget* parent) : CView(parent), m_Render(std::make_unique<RenderObjects>()) {
  m_Canvas = new CVTKCanvas(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Canvas);
  CreateRenderObjects();
  CreateCursors();
}

// The canvas is a child widget, so Qt deletes it in the QWidget destructor, after this class's
// members are gone; it must let go of the view first. The axes widget is disabled while its
// interactor and renderer still exist.
CVTKView::~CVTKView() {
  if (m_Canvas != nullptr) m_Canvas->DetachFromView();
  if (m_Render->axesWidget != nullptr) m_Render->axesWidget->SetEnabled(0);
}

vtkRenderer* CVTKView::GetRenderer() const { return m_Render->renderer; }
vtkGenericOpenGLRenderWindow* CVTKView::GetRenderWindowObject() const { return m_Render->window; }
vtkTransform* CVTKView::GetViewToWorld() const { return m_Render->viewToWorld; }
vtkTransform* CVTKView::GetWorldToView() const { return m_Render->worldToView; }

// The order matters: the canvas needs the window before it can supply the interactor, and the axes
// widget needs both the interactor and the renderer.
void CVTKView::CreateRenderObjects() {
  m_Render->renderer = vtkSmartPointer<vtkRenderer>::New();
  // This switch is global to VTK: it silences the warnings of every VTK object in the program, not
  // just those of this view.
  vtkObject::GlobalWarningDisplayOff();

  m_Render->window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
  m_Render->window->SetStereoCapableWindow(0);
  m_Render->window->SetMultiSamples(0);  // the depth image is read back pixel for pixel
  m_Render->window->AddRenderer(m_Render->renderer);
  m_Canvas->setRenderWindow(m_Render->window);

  m_Interactor = m_Canvas->interactor();
  // VTK's usual default style is a switch between several styles, which only needs to be set to
  // the trackball camera. With another style in place a trackball style is installed, and the
  // interactor's reference keeps it alive after vtkNew goes out of scope.
  if (auto* style = vtkInteractorStyleSwitch::SafeDownCast(m_Interactor->GetInteractorStyle())) {
    style->SetCurrentStyleToTrackballCamera();
  } else {
    vtkNew<vtkInteractorStyleTrackballCamera> trackball;
    m_Interactor->SetInteractorStyle(trackball);
  }

  m_PerspectiveView = ReadProfileInt("PerspectiveView", "1");
  const int color1 = ReadProfileInt("BackgroundColor1", "0");
  const int color2 = ReadProfileInt("BackgroundColor2", "0");
  // Also writes both values back, so a profile without these entries has them after the first
  // start.
  SetBackgroundColors(color1, color2);

  // Both are identity transforms until UpdateViewTransforms fills them or, without a usable size,
  // sets them to null.
  m_Render->worldToView = vtkSmartPointer<vtkTransform>::New();
  m_Render->viewToWorld = vtkSmartPointer<vtkTransform>::New();

  m_Render->axes = vtkSmartPointer<vtkAxesActor>::New();
  m_Render->axes->SetXAxisLabelText("x");
  m_Render->axes->SetYAxisLabelText("y");
  m_Render->axes->SetZAxisLabelText("z");
  m_Render->axes->SetShaftTypeToCylinder();
  m_Render->axes->SetTotalLength(2.5, 2.5, 2.5);
  m_Render->axes->SetCylinderRadius(0.5 * m_Render->axes->GetCylinderRadius());
  m_Render->axes->SetConeRadius(1.025 * m_Render->axes->GetConeRadius());
  m_Render->axes->SetSphereRadius(1.5 * m_Render->axes->GetSphereRadius());
  for (vtkCaptionActor2D* caption :
       {m_Render->axes->GetXAxisCaptionActor2D(), m_Render->axes->GetYAxisCaptionActor2D(),
        m_Render->axes->GetZAxisCaptionActor2D()}) {
    vtkTextProperty* text = caption->GetCaptionTextProperty();
    text->ItalicOn();
    text->ShadowOn();
    text->SetFontFamilyToTimes();
  }

  m_Render->axesWidget = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
  m_Render->axesWidget->SetInteractor(m_Interactor);
  m_Render->axesWidget->SetDefaultRenderer(m_Render->renderer);
  m_Render->axesWidget->SetOrientationMarker(m_Render->axes);
  m_Render->axesWidget->SetOutlineColor(0.93, 0.57, 0.13);
  // The axes take the lower left fifth of the window in each direction; with interaction off the
  // mouse cannot drag or resize them.
  m_Render->axesWidget->SetViewport(0, 0, 0.2, 0.2);
  m_Render->axesWidget->SetEnabled(1);
  m_Render->axesWidget->InteractiveOff();
}

// UpdateCursor indexes this list with a CursorRole, so the order must follow that enum: kZoom is 4
// and picks the fifth entry, the vertical size cursor.
void CVTKView::CreateCursors() {
  m_Cursors = {QCursor(Qt::ArrowCursor),     QCursor(Qt::OpenHandCursor), QCursor(Qt::ClosedHandCursor),
               QCursor(Qt::SizeBDiagCursor), QCursor(Qt::SizeVerCursor),  QCursor(Qt::PointingHandCursor),
               QCursor(Qt::CrossCursor)};
}

// Here 0 gives a perspective projection and 1 a parallel one; another value leaves the camera's
// own setting. The delayed render has the view as its context object, so Qt drops it if the view
// is destroyed within the 250 ms.
void CVTKView::OnInitialUpdate() {
  if (m_Render->renderer != nullptr) {
    vtkCamera* camera = m_Render->renderer->GetActiveCamera();
    if (m_PerspectiveView == 0) camera->ParallelProjectionOff();
    if (m_PerspectiveView == 1) camera->ParallelProjectionOn();
    RenderScene();
  }
  SetStandardView(VIEW_TOP);
  RenderScene();
  // Once the frame has laid the window out, render at its final size.
  QTimer::singleShot(250, this, [this] { RenderScene(); });
}

// The drawing comes first because the depth copy is read from the frame just drawn.
void CVTKView::RenderScene() {
  if (m_Render->window == nullptr) return;
  m_Render->window->Render();
  UpdateViewTransforms();
  UpdateDepthCache();
}

void CVTKView::SetStandardView(int viewCode) {
  if (m_Render->renderer == nullptr) return;
  ApplyStandardView(m_Render->renderer, viewCode);
  RenderScene();
}

void CVTKView::SetBackgroundColors(int color1, int color2) {
  if (m_Render->renderer != nullptr) {
    double rgb1[3], rgb2[3];
    UnpackColour(color1, rgb1);
    UnpackColour(color2, rgb2);
    m_Render->renderer->SetBackground(rgb1);
    m_Render->renderer->SetBackground2(rgb2);
    // Equal colours give a plain ground; different ones run from color1 at the bottom to color2 at
    // the top.
    m_Render->renderer->SetGradientBackground(color1 != color2);
  }
  WriteProfileInt("BackgroundColor1", color1);
  WriteProfileInt("BackgroundColor2", color2);
  // A repaint is enough: new colours change neither the camera nor the depths, so the transforms
  // and the depth copy still hold.
  m_Canvas->update();
}

// Divides the window height by the world height it shows. The parallel scale is half that height:
// 600 pixels at a scale of 150 show 300 units, so the result is 2. Under perspective the result
// holds at the distance of the focal point only. It is 0 when there is no window or no size, so a
// caller has to test it before dividing by it.
double CVTKView::PixelsPerWorldUnit() const {
  if (m_Render->window == nullptr || m_Render->renderer == nullptr) return 0.0;
  const int height = m_Render->window->GetSize()[1];
  vtkCamera* camera = m_Render->renderer->GetActiveCamera();
  const double visibleHeight =
      camera->GetParallelProjection()
          ? 2.0 * camera->GetParallelScale()
          : 2.0 * camera->GetDistance() * std::tan(vtkMath::RadiansFromDegrees(camera->GetViewAngle()) / 2.0);
  return height > 0 && visibleHeight > 0 ? height / visibleHeight : 0.0;
}

void CVTKView::UpdateViewTransforms() {
  if (m_Render->window == nullptr || m_Render->renderer == nullptr) return;
  // The aspect the camera is drawn with: the renderer's size on the window as it is now. VTK's
  // renderer caches the aspect it computed last and does not recompute it when its window's size
  // looks unchanged, so its stored aspect can be stale. Before Qt has painted the canvas once, VTK
  // knows no size yet (the program loads a folder then): the canvas's own size stands in.
  int width = 0, height = 0, left = 0, bottom = 0;
  m_Render->renderer->GetTiledSizeAndOrigin(&width, &height, &left, &bottom);
  if (width <= 0 || height <= 0) {
    const double ratio = m_Canvas->devicePixelRatioF();
    width = static_cast<int>(m_Canvas->width() * ratio);
    height = static_cast<int>(m_Canvas->height() * ratio);
  }
  const double aspect[2] = {static_cast<double>(width), static_cast<double>(height)};
  if (aspect[0] == 0.0 || aspect[1] == 0.0) {
    // Null transforms tell that no projection is known; PickPoint, PickFromCache and MarkerScale
    // test for this. The next call with a usable size creates them again.
    m_Render->worldToView = nullptr;
    m_Render->viewToWorld = nullptr;
    return;
  }
  if (m_Render->worldToView == nullptr) m_Render->worldToView = vtkSmartPointer<vtkTransform>::New();
  if (m_Render->viewToWorld == nullptr) m_Render->viewToWorld = vtkSmartPointer<vtkTransform>::New();
  // The range -1 to 1 for near and far must match Unproject, which maps depths to the same range.
  vtkMatrix4x4* projection = m_Render->renderer->GetActiveCamera()->GetCompositeProjectionTransformMatrix(
      aspect[0] / aspect[1], -1, 1);
  m_Render->worldToView->SetMatrix(projection);
  // Copied first, since Inverse works in place and worldToView has to keep the forward matrix.
  m_Render->viewToWorld->DeepCopy(m_Render->worldToView);
  m_Render->viewToWorld->Inverse();
}

// Holds one float per pixel, row after row from the bottom of the window. The buffer is
// reallocated when the pixel count changes; a window going from 400 x 300 to 300 x 400 keeps it,
// and the values are overwritten in either case.
void CVTKView::UpdateDepthCache() {
  if (m_Render->window == nullptr) return;
  const int* size = m_Render->window->GetSize();
  const int n = size[0] * size[1];
  if (n != static_cast<int>(m_DepthBuffer.size())) m_DepthBuffer.assign(std::max(n, 0), 0.0f);
  if (m_DepthBuffer.empty()) return;
  if (m_Render->window->GetReadyForRendering()) {
    // Reading the depth buffer needs the window's OpenGL context to be the current one.
    m_Render->window->MakeCurrent();
    m_Render->window->GetZbufferData(0, 0, size[0] - 1, size[1] - 1, m_DepthBuffer.data());
  } else {
    std::fill(m_DepthBuffer.begin(), m_DepthBuffer.end(), 1.0f);  // nothing drawn yet
  }
}

bool CVTKView::Unproject(int px, int row, double world[3]) const {
  const int* size = m_Render->window->GetSize();
  const double depth = m_DepthBuffer[row * size[0] + px];
  const double view[4] = {(px + 0.5) / (size[0] / 2.0) - 1.0, (row + 0.5) / (size[1] / 2.0) - 1.0,
                          2.0 * depth - 1.0, 1.0};
  double point[4];
  m_Render->viewToWorld->GetMatrix()->MultiplyPoint(view, point);
  if (point[3] == 0.0) return false;
  for (int axis = 0; axis < 3; ++axis) world[axis] = point[axis] / point[3];
  return true;
}

int CVTKView::PickFromCache(int x, int y, int radius, bool squares, double world[3]) {
  if (m_Render->viewToWorld == nullptr || m_DepthBuffer.empty()) return 0;
  const int* size = m_Render->window->GetSize();
  DepthImage image;
  image.depth = m_DepthBuffer.data();
  image.size = static_cast<int>(m_DepthBuffer.size());
  image.width = size[0];
  image.height = size[1];
  // Mouse rows count from the top, depth rows from the bottom: with a height of 600, y = 0 is row
  // 599.
  const int row = size[1] - 1 - y;
  DepthPixel found;
  const bool hit = squares ? FindDrawnPixelInSquares(image, x, row, radius, found)
                           : FindDrawnPixelInRings(image, x, row, radius, found);
  return hit && Unproject(found.px, found.row, world) ? 1 : 0;
}

// Refreshes the transforms and reads the whole depth buffer back before searching, without drawing
// anew. Expects device pixels, and returns 0 with world unchanged when no drawn pixel is found.
int CVTKView::PickPoint(double world[3], int x, int y) {
  if (m_Render->window == nullptr) return 0;
  UpdateViewTransforms();
  if (m_Render->viewToWorld == nullptr) return 0;
  UpdateDepthCache();
  return PickFromCache(x, y, kPickSquareHalfSize, true, world);
}

// A nonzero useCache saves the read-back and searches the last depth copy with the last
// transforms, so it suits repeated picks while camera and scene stand still. A negative radius
// counts as 0.
int CVTKView::PickPointAround(QPoint point, int radius, double world[3], int useCache) {
  if (m_Render->window == nullptr) return 0;
  if (useCache == 0) {
    UpdateViewTransforms();
    UpdateDepthCache();
  }
  return PickFromCache(point.x(), point.y(), std::max(radius, 0), false, world);
}

// Prints a grabbed frame in two steps: it is scaled to the layout's memory size, then drawn at its
// print size. ComputePrintLayout settles both sizes, hence the ignored aspect ratio. A null
// printer or a failed begin returns before the wait cursor is set, so there is nothing to restore.
void CVTKView::PrintScene(QPrinter* printer) {
  QPainter painter;
  if (printer == nullptr || !painter.begin(printer)) return;
  m_Canvas->setCursor(Qt::WaitCursor);
  const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
  const QSize view = size() * devicePixelRatioF();
  const PrintLayout layout =
      ComputePrintLayout(view.width(), view.height(), page.width(), page.height(), printer->logicalDpiX(),
                         printer->logicalDpiY(), m_PrintResolution);
  if (layout.memoryWidth > 0 && layout.memoryHeight > 0) {
    const QImage frame = m_Canvas->grabFramebuffer();
    const QImage memory = frame.scaled(layout.memoryWidth, layout.memoryHeight, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, layout.printWidth, layout.printHeight), memory);
  }
  painter.end();
  m_Canvas->unsetCursor();
  RenderScene();
}

// At a ratio of 1.5 the logical point (101, 40) becomes (151, 60); fractions are cut off.
QPoint CVTKView::DevicePoint(const QPoint& logical) const {
  const double ratio = devicePixelRatioF();
  return QPoint(static_cast<int>(logical.x() * ratio), static_cast<int>(logical.y() * ratio));
}

bool CVTKView::IsInteractorReady() const { return m_Interactor != nullptr && m_Interactor->GetInitialized(); }

bool CVTKView::ForwardToInteractor(QEvent* event) { return m_Canvas->ForwardToInteractor(event); }

// The modifiers come first: shift with ctrl wins over the buttons, and ctrl alone shows the spin
// cursor only with the left button down. Of several buttons held, left goes before middle and
// middle before right.
void CVTKView::UpdateCursor(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool ctrl = modifiers & Qt::ControlModifier;
  CursorRole role = kArrow;
  if (shift && ctrl) {
    role = kRecentre;
  } else if (ctrl) {
    role = (buttons & Qt::LeftButton) ? kSpin : kArrow;
  } else if (buttons & Qt::LeftButton) {
    role = kRotate;
  } else if (buttons & Qt::MiddleButton) {
    role = kPan;
  } else if (buttons & Qt::RightButton) {
    role = kZoom;
  }
  m_Canvas->setCursor(m_Cursors[role]);
}

bool CVTKView::RecenterOnClick(QMouseEvent* event) {
  if (m_Render->window == nullptr) return false;
  const QPoint device = DevicePoint(event->pos());
  double picked[3];
  // With nothing under the mouse the click is not used up, and OnCanvasEvent passes it on to VTK.
  if (!PickPoint(picked, device.x(), device.y())) return false;
  vtkCamera* camera = m_Render->renderer->GetActiveCamera();
  double focal[3], position[3];
  camera->GetFocalPoint(focal);
  camera->GetPosition(position);
  // Moves the camera by the same vector as its focal point, which keeps the viewing direction and
  // distance: a focal point going from (0, 0, 0) to (5, 0, 0) takes a camera at (0, 0, 10) to (5,
  // 0, 10).
  for (int axis = 0; axis < 3; ++axis) position[axis] += picked[axis] - focal[axis];
  camera->SetPosition(position);
  camera->SetFocalPoint(picked);
  RenderScene();
  return true;
}

// True means the event is used up and VTK must not see it. Moves return false, so the interactor
// still gets them for rotating, panning and zooming.
bool CVTKView::OnMouseEvent(QMouseEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    UpdateCursor(event->modifiers(), event->buttons());
    return false;
  }
  const bool shiftCtrl =
      (event->modifiers() & Qt::ShiftModifier) && (event->modifiers() & Qt::ControlModifier);
  if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton && shiftCtrl) {
    return RecenterOnClick(event);
  }
  return false;
}

bool CVTKView::OnCanvasEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      if (OnMouseEvent(static_cast<QMouseEvent*>(event))) return true;
      return ForwardToInteractor(event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // Press and release are both kept from the interactor; Qt's own widget handling still gets
      // them.
      if (IsBlockedKey(static_cast<QKeyEvent*>(event)->text())) return m_Canvas->HandleWithoutVtk(event);
      return ForwardToInteractor(event);
    default:
      return ForwardToInteractor(event);
  }
}
