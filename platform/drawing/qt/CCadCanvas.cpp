/*
 * Shows one kit view as a Qt widget and feeds mouse, wheel and key input back to it. The widget
 * holds just the window handle and asks the registry for the view at each use, so a view that has
 * gone is found as null. Input handlers turn window pixels into model points, then move the view,
 * feed the running command or raise the kit's events. Painting goes in stages: the display list is
 * built from drawing and view, the picture is drawn from the list, and selection, feedback and
 * panel go over it afresh. A stage is redone only when its input changed, so a mouse move normally
 * costs one image copy and the overlays.
 */
#include "platform/drawing/qt/CCadCanvas.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <cmath>

#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/CCadView.h"
#include "platform/drawing/CadEvents.h"
#include "platform/drawing/qt/CCadOptionsDialog.h"

namespace {

// One notch of the wheel zooms by this factor.
constexpr double kWheelFactor = 1.25;
// Up to this many entities the picture is drawn with antialiasing.
constexpr size_t kSmoothEntities = 20000;

const QColor kFeedback(220, 40, 40);

}  // namespace

// An unknown drawing leaves m_window at 0; View() then returns null, the input handlers that need
// a view do nothing, and painting just fills the background.
CCadCanvas::CCadCanvas(uint64_t drawing, QWidget* parent) : QWidget(parent) {
  if (CCadView* view = CadRegistry().AddView(drawing)) {
    m_window = view->Handle();
    view->m_host = this;
    // The size is held to at least 1 by 1, so the view does not start with an empty window.
    view->Resize(std::max(width(), 1), std::max(height(), 1), true);
  }
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the widget before paintEvent, so every path through paintEvent must cover
  // the whole rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(64, 48);
}

// The unnamed bool only tells this overload from the other one, whose first two parameters have
// the same types. The view is not resized here: its size follows from the geometry the caller
// sets, through resizeEvent.
CCadCanvas::CCadCanvas(uint64_t window, QWidget* parent, bool) : QWidget(parent) {
  if (CCadView* view = CadRegistry().View(window)) {
    m_window = window;
    view->m_host = this;
  }
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CCadCanvas::~CCadCanvas() {
  // After Detach the handle is 0, so this finds no view and the registry is left alone.
  if (CCadView* view = View()) {
    view->m_host = nullptr;  // the kit must not call back into a widget that goes away
    CadRegistry().RemoveView(m_window);
  }
}

uint64_t CCadCanvas::Drawing() const {
  const CCadView* view = View();
  return view ? view->Drawing() : 0;
}

// Null also when the view has no host or its host is some other kind of CCadWindowHost, hence the
// dynamic_cast.
CCadCanvas* CCadCanvas::FromWindow(uint64_t window) {
  const CCadView* view = CadRegistry().View(window);
  return view ? dynamic_cast<CCadCanvas*>(view->m_host) : nullptr;
}

CCadView* CCadCanvas::View() const { return m_window ? CadRegistry().View(m_window) : nullptr; }

CCadDrawing* CCadCanvas::DrawingModel() const {
  const CCadView* view = View();
  return view ? CadRegistry().Drawing(view->Drawing()) : nullptr;
}

void CCadCanvas::SetBackground(const QColor& colour) {
  m_background = colour;
  Repaint();
}

// The strongest of three refreshes: the list is rebuilt and the picture redrawn. Repaint keeps the
// list and redraws the picture; RepaintFeedback keeps both and only draws the overlays again.
void CCadCanvas::Regenerate() {
  m_list.Invalidate();
  Repaint();
}

void CCadCanvas::Repaint() {
  m_pictureValid = false;
  update();
}

void CCadCanvas::RepaintFeedback() { update(); }

void CCadCanvas::Place(int x, int y, int width, int height) {
  setGeometry(x, y, width, height);
  CCadView* view = View();
  // For a visible widget setGeometry has already run resizeEvent and the sizes agree. A hidden
  // widget gets that event only when shown, so the view is resized here; the comparison prevents a
  // second resize.
  if (view && (view->Width() != width || view->Height() != height)) view->Resize(width, height);
}

void CCadCanvas::TakeFocus() { setFocus(Qt::OtherFocusReason); }

void CCadCanvas::ShowOptions() {
  CCadOptionsDialog dialog(this);
  dialog.Load(m_background, Drawing());
  if (dialog.exec() != QDialog::Accepted) return;
  // Apply writes the drawing's and kit's settings and returns the colour. The colour is assigned
  // without a Repaint: the redraw is left to CadRegen, which takes the drawing and not just this
  // window.
  m_background = dialog.Apply(Drawing());
  CadRegen(Drawing());
}

void CCadCanvas::Detach() {
  // Cleared first: the widget lives on until the event loop deletes it, and events arriving before
  // then must find no view. It also keeps the destructor from removing the view itself.
  m_window = 0;
  hide();
  deleteLater();
}

QSize CCadCanvas::sizeHint() const { return {640, 480}; }

void CCadCanvas::resizeEvent(QResizeEvent*) {
  CCadView* view = View();
  if (view && (view->Width() != width() || view->Height() != height())) view->Resize(width(), height());
  m_pictureValid = false;
}

// Draws the entities into m_picture, which has device pixels but is painted in widget coordinates.
// A 640 by 480 widget at ratio 2 gets a 1280 by 960 image. The painter must learn the background
// before Paint, because colour 7 depends on it.
void CCadCanvas::RenderPicture(CCadDrawing& drawing) {
  const qreal ratio = devicePixelRatioF();
  m_picture = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  m_picture.setDevicePixelRatio(ratio);
  m_picture.fill(m_background);
  m_painter.SetBackground(m_background);
  QPainter painter(&m_picture);
  painter.setRenderHint(QPainter::Antialiasing, m_list.Items().size() <= kSmoothEntities);
  // Whole window coordinates fall on pixel centres: one-pixel lines stay sharp.
  painter.translate(0.5, 0.5);
  m_painter.Paint(painter, drawing, m_list, rect());
  m_pictureValid = true;
}

// The order matters: the list must be current before the picture is drawn from it, and the
// overlays come last. Since the overlays are not part of the picture, a changed selection or
// command point needs no new picture.
void CCadCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  CCadView* view = View();
  CCadDrawing* drawing = DrawingModel();
  if (!view || !drawing) {
    painter.fillRect(rect(), m_background);
    return;
  }
  if (m_panning) {
    // While panning the picture only moves; it is drawn again when the button goes up.
    painter.fillRect(rect(), m_background);
    // The list and picture stay those from before the pan, although the view has already moved;
    // the strip uncovered at the edge shows background until release.
    painter.drawImage(m_panOffset, m_picture);
    return;
  }
  if (!m_list.IsCurrent(*drawing, *view)) {
    m_list.Build(*drawing, *view);
    m_pictureValid = false;
  }
  // The size test also catches a change of pixel ratio, as when the window moves to another
  // screen.
  if (!m_pictureValid || m_picture.size() != size() * devicePixelRatioF()) RenderPicture(*drawing);
  painter.drawImage(0, 0, m_picture);
  m_painter.PaintSelection(painter, *drawing, m_list);
  PaintFeedback(painter, *view);
  PaintPanel(painter, *view);
}

// Command points are kept in model units and converted at each paint, so they stay in place when
// the view zooms or pans. The cursor is added last as a provisional point, giving the rubber-band
// line to the mouse.
void CCadCanvas::PaintFeedback(QPainter& painter, const CCadView& view) {
  const int command = view.Command();
  if (command == 0) return;
  QPolygonF points;
  for (const CadVertex& v : view.CommandPoints()) {
    double wx, wy;
    view.ModelToWin(v.x, v.y, wx, wy);
    points << QPointF(wx, wy);
  }
  if (view.HasCursor() && m_hasCursor) {
    double wx, wy;
    view.ModelToWin(view.Cursor().x, view.Cursor().y, wx, wy);
    points << QPointF(wx, wy);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(0.5, 0.5);
  QPen pen(kFeedback, 1.5, command == kCadCmdZoomWindow ? Qt::DashLine : Qt::SolidLine);
  painter.setPen(pen);
  if (command == kCadCmdZoomWindow && points.size() >= 2) {
    painter.setBrush(QColor(kFeedback.red(), kFeedback.green(), kFeedback.blue(), 25));
    // The second corner may lie left of or above the first; normalized() turns that into a
    // rectangle of positive size.
    painter.drawRect(QRectF(points[0], points[1]).normalized());
  } else if (command == kCadCmdMeasureArea && points.size() >= 3) {
    painter.setBrush(QColor(kFeedback.red(), kFeedback.green(), kFeedback.blue(), 40));
    painter.drawPolygon(points);
  } else if (points.size() >= 2) {
    painter.drawPolyline(points);
  }
  painter.setBrush(kFeedback);
  // Counts the entered points only, so the provisional cursor point at the end gets no square.
  for (int i = 0; i < static_cast<int>(view.CommandPoints().size()); ++i)
    painter.drawRect(QRectF(points[i] - QPointF(2.5, 2.5), QSizeF(5, 5)));
  painter.restore();
}

// The view's message stands on the left and the cursor's model point on the right. The parameter
// governs only the coordinates; a message is shown regardless.
void CCadCanvas::PaintPanel(QPainter& painter, const CCadView& view) {
  QString left = QString::fromStdString(view.Message());
  QString right;
  if (m_hasCursor && CadGetParam(kCadParamCoordinatePanel) != 0)
    right = QString("%1, %2").arg(m_cursorX, 0, 'f', 3).arg(m_cursorY, 0, 'f', 3);
  if (left.isEmpty() && right.isEmpty()) return;
  const QFontMetrics metrics(font());
  const int height = metrics.height() + 6;
  const QRect strip(0, this->height() - height, width(), height);
  painter.fillRect(strip, QColor(255, 255, 255, 215));
  painter.setPen(QColor(60, 60, 60));
  painter.drawLine(strip.topLeft(), strip.topRight());
  painter.setPen(Qt::black);
  painter.drawText(strip.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, left);
  painter.drawText(strip.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignRight, right);
}

// Translates Qt's button flags to the kit's bits. Buttons other than these three add nothing, so a
// side button alone gives 0.
int CCadCanvas::Buttons(Qt::MouseButtons buttons) {
  return (buttons & Qt::LeftButton ? kCadButtonLeft : 0) | (buttons & Qt::RightButton ? kCadButtonRight : 0) |
         (buttons & Qt::MiddleButton ? kCadButtonMiddle : 0);
}

int CCadCanvas::Button(Qt::MouseButton button) { return Buttons(Qt::MouseButtons(button)); }

void CCadCanvas::mousePressEvent(QMouseEvent* event) {
  CCadView* view = View();
  if (!view) return;
  const uint64_t window = m_window, drawing = view->Drawing();
  double x, y;
  // Converted before the event is raised, so the command below receives the point that was under
  // the mouse at the press, even if a handler moves the view.
  view->WinToModel(event->pos().x(), event->pos().y(), x, y);
  QPointer<CCadCanvas> alive(this);
  CadRaiseMouseDown(drawing, window, Button(event->button()), Buttons(event->buttons()), event->pos().x(),
                    event->pos().y(), x, y);
  // The order of the test counts: View() reads a member, so it may run only once the widget is
  // known to exist. The view is fetched again because the old pointer may be stale.
  if (!alive || !(view = View())) return;  // the handler may close the window
  if (event->button() == Qt::MiddleButton && CadGetParam(kCadParamPanWithMiddle) != 0) {
    m_panning = true;
    m_panFrom = event->pos();
    m_panOffset = QPoint();
    setCursor(Qt::ClosedHandCursor);
  } else if (event->button() == Qt::LeftButton && view->Command() != 0) {
    view->CommandClick(x, y);
  }
}

void CCadCanvas::mouseReleaseEvent(QMouseEvent* event) {
  CCadView* view = View();
  if (!view) return;
  double x, y;
  view->WinToModel(event->pos().x(), event->pos().y(), x, y);
  // Tests m_panning and not the parameter, so a pan ends properly even if panning was switched off
  // meanwhile.
  if (event->button() == Qt::MiddleButton && m_panning) {
    m_panning = false;
    unsetCursor();
    Regenerate();
  }
  QPointer<CCadCanvas> alive(this);
  CadRaiseMouseUp(view->Drawing(), m_window, Button(event->button()), Buttons(event->buttons()),
                  event->pos().x(), event->pos().y(), x, y);
  // ShowContextMenu looks up the view itself, so here only the widget's survival needs checking.
  if (alive && event->button() == Qt::RightButton) ShowContextMenu(event->globalPos());
}

void CCadCanvas::mouseMoveEvent(QMouseEvent* event) {
  CCadView* view = View();
  if (!view) return;
  if (m_panning) {
    const QPoint delta = event->pos() - m_panFrom;
    // Moved on at each event, so Pan gets single steps while m_panOffset keeps the sum. Pressed at
    // (100, 100), then at (110, 100) and (115, 104): the steps are (10, 0) and (5, 4), the offset
    // (15, 4).
    m_panFrom = event->pos();
    m_panOffset += delta;
    view->Pan(delta.x(), delta.y());  // the model moves with the picture; the view-changed event follows
  }
  // Must follow Pan, so that the model point belongs to the view as it now stands.
  view->WinToModel(event->pos().x(), event->pos().y(), m_cursorX, m_cursorY);
  m_hasCursor = true;
  view->CommandMove(m_cursorX, m_cursorY);
  update();
  // Raised last: a handler may close the window, and no member is used afterwards.
  CadRaiseMouseMove(view->Drawing(), m_window, Buttons(event->buttons()), event->pos().x(), event->pos().y(),
                    m_cursorX, m_cursorY);
}

void CCadCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  CCadView* view = View();
  if (!view || event->button() != Qt::LeftButton ||
      (view->Command() != kCadCmdPolyline && view->Command() != kCadCmdMeasureArea))
    return;
  // The first click of the two normally entered the point already; enter it when it did not.
  double x, y;
  view->WinToModel(event->pos().x(), event->pos().y(), x, y);
  const auto& points = view->CommandPoints();
  // The pick box is in pixels and is brought to model units: 6 pixels at 2 pixels per unit give 3
  // units. A last point within that distance counts as the one just clicked and is not entered
  // twice.
  const double pick = CadGetParam(kCadParamPickBox) / view->PixelsPerUnit();
  if (points.empty() || std::hypot(points.back().x - x, points.back().y - y) > pick) view->CommandClick(x, y);
  view->CommandEnter();
}

void CCadCanvas::wheelEvent(QWheelEvent* event) {
  CCadView* view = View();
  const int notches = event->angleDelta().y();
  if (!view || notches == 0) return;
  // Qt reports 120 for one notch, so despite its name the variable holds the raw angle. 120 zooms
  // by 1.25, -120 by 0.8, and a fine wheel's 60 by about 1.12, about the pointer.
  view->ZoomAt(std::pow(kWheelFactor, notches / 120.0), event->position().x(), event->position().y());
}

void CCadCanvas::keyPressEvent(QKeyEvent* event) {
  const uint64_t drawing = Drawing();
  switch (event->key()) {
    case Qt::Key_Escape:
      CadExecute(drawing, m_window, kCadCmdCancel);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      CadExecute(drawing, m_window, kCadCmdEnter);
      break;
    case Qt::Key_Backspace:
      CadExecute(drawing, m_window, kCadCmdUndo);
      break;
    default:
      // The base class ignores keys it has no use for, which lets them travel on to the parent
      // widget.
      QWidget::keyPressEvent(event);
      break;
  }
}

void CCadCanvas::leaveEvent(QEvent*) {
  // Hides the rubber-band line and the coordinates until the mouse comes back.
  m_hasCursor = false;
  update();
}

void CCadCanvas::ShowContextMenu(const QPoint& at) {
  CCadView* view = View();
  if (!view) return;
  const int menuId = view->Command() != 0 ? kCadMenuCommand : kCadMenuView;
  if (CadMenuGetCount(menuId) == 0) return;
  QMenu menu(this);
  for (int i = 0; i < CadMenuGetCount(menuId); ++i) {
    const QString text = QString::fromUtf8(CadMenuGetText(menuId, i));
    if (text == "-") {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(text);
    // The command number travels with the action, so the choice does not depend on its position
    // among separators.
    action->setData(CadMenuGetCommand(menuId, i));
  }
  QAction* chosen = menu.exec(at);
  // exec returns null when the menu is dismissed. Drawing and handle are read after it, since
  // events run while the menu is open.
  if (chosen) CadExecute(Drawing(), m_window, chosen->data().toInt());
}

// The factory receives the parent as an integer and casts it back to a QWidget*, so callers must
// pass exactly that. The parent owns the canvas; with 0 it is a top-level window that goes through
// Detach.
void CadCanvasInstall() {
  CadSetWindowFactory([](uint64_t window, uint64_t parent, int x, int y, int width,
                         int height) -> CCadWindowHost* {
    auto* canvas = new CCadCanvas(window, reinterpret_cast<QWidget*>(static_cast<uintptr_t>(parent)), true);
    canvas->setGeometry(x, y, width, height);
    canvas->show();
    return canvas;
  });
}
