// A drawing window of the kit as a Qt widget: it paints one drawing and lets the user zoom
// (wheel, zoom window, extents, previous), pan (middle button), draw polylines and measure.
//
// A view owns it (new CCadCanvas(drawing, parent), or CadWndCreate once CadCanvasInstall has run)
// and reaches it through the kit's window handle (Window()) with the Cad* calls: CadExecute,
// CadRegen, CadUpdate, CadGetWinRect, ... The program's seven hooks are the kit's events (Cad.h):
// draw image and polygon fill while painting, mouse move, down and up with the model point,
// entity created when a polyline is entered, view changed after every zoom, pan and resize.
//
// Right click: the kit's command menu (4) while a command runs, else its view menu (3); Enter,
// Escape and Backspace end, cancel and take back a point of the running command; a double click
// ends a polyline or area. Painting keeps a picture of the drawing and repaints only the command's
// feedback while the mouse moves. When the kit's window goes (CadWndDestroy, or CadDelete of its
// drawing) the widget deletes itself (deleteLater): keep it in a QPointer. User-interface thread
// only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <cstdint>

#include "platform/drawing/CCadWindowHost.h"
#include "platform/drawing/qt/CCadDisplayList.h"
#include "platform/drawing/qt/CCadPainter.h"

class CCadView;
class CCadDrawing;

class CCadCanvas : public QWidget, public CCadWindowHost {
  Q_OBJECT

 public:
  // A new window of the kit on the drawing; 0 == Window() when the drawing is unknown.
  explicit CCadCanvas(uint64_t drawing, QWidget* parent = nullptr);
  // The widget of an existing window of the kit (used by CadWndCreate).
  CCadCanvas(uint64_t window, QWidget* parent, bool existingWindow);
  ~CCadCanvas() override;

  uint64_t Window() const { return m_window; }
  uint64_t Drawing() const;
  // The canvas of a window handle, null when the window has no canvas.
  static CCadCanvas* FromWindow(uint64_t window);

  // The background colour (white by default).
  void SetBackground(const QColor& colour);
  QColor Background() const { return m_background; }

  // CCadWindowHost.
  void Regenerate() override;
  void Repaint() override;
  void RepaintFeedback() override;
  void Place(int x, int y, int width, int height) override;
  void TakeFocus() override;
  void ShowOptions() override;
  void Detach() override;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  CCadView* View() const;
  CCadDrawing* DrawingModel() const;
  void RenderPicture(CCadDrawing& drawing);
  void PaintFeedback(QPainter& painter, const CCadView& view);
  void PaintPanel(QPainter& painter, const CCadView& view);
  void ShowContextMenu(const QPoint& at);
  static int Buttons(Qt::MouseButtons buttons);
  static int Button(Qt::MouseButton button);

  uint64_t m_window = 0;
  QColor m_background = Qt::white;
  CCadDisplayList m_list;
  CCadPainter m_painter;
  QImage m_picture;
  bool m_pictureValid = false;
  bool m_panning = false;
  QPoint m_panFrom;
  QPoint m_panOffset;  // how far the picture moved since the pan began
  bool m_hasCursor = false;
  double m_cursorX = 0.0, m_cursorY = 0.0;
};

// Makes CadWndCreate create CCadCanvas widgets (children of its parent argument, a QWidget*).
// Call once on the user-interface thread after the QApplication exists.
void CadCanvasInstall();
