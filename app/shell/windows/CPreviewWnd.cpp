/*
 * Shows an image fitted into the window and zooms into a rectangle given by two left clicks; a
 * right click goes back. The full picture stays in m_Source, while m_Working holds the part now
 * shown, which each zoom cuts further. FitToWindow scales that part into m_Display, centred on
 * black, and paintEvent draws it. The same method sets m_Scale and m_FitOffset, which turn mouse
 * positions into image pixels, so it must run after each change of m_Working.
 */
#include "app/shell/windows/CPreviewWnd.h"

#include <opencv2/core/core_c.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kCanvasMargin = 5;
constexpr int kLabelStart = 250;
constexpr int kLabelStep = 5;
constexpr int kFadeMilliseconds = 20;

// The image as 8-bit BGR: alpha dropped, grey spread, other depths saturated to 0..255.
cv::Mat ToBgr8(const cv::Mat& image) {
  // Shares the caller's pixels; the conversions below write to new buffers, so the caller's image
  // stays as it is.
  cv::Mat source = image;
  const int depth = source.depth();
  // cvtColor takes only these three depths, so others, such as double, become float first.
  if (depth != CV_8U && depth != CV_16U && depth != CV_32F) source.convertTo(source, CV_32F);
  cv::Mat channels;
  if (source.channels() == 4) {
    // Four channels are read as RGBA, so red and blue change places; three channels are taken to
    // be BGR already.
    cv::cvtColor(source, channels, cv::COLOR_RGBA2BGR);
  } else if (source.channels() == 1) {
    cv::cvtColor(source, channels, cv::COLOR_GRAY2BGR);
  } else {
    channels = source;
  }
  cv::Mat result;
  if (channels.depth() != CV_8U) {
    // Values are clipped, not rescaled: a 16-bit 1000 becomes 255.
    channels.convertTo(result, CV_8U, 1.0, 0.0);
  } else {
    result = channels.clone();
  }
  return result;
}

}  // namespace

CPreviewWnd::CPreviewWnd(QWidget* parent) : QWidget(parent), m_Source(100, 100, CV_8UC3, cv::Scalar::all(0)) {
  // Without tracking, Qt reports moves only while a button is held, and the rectangle could not
  // follow the mouse between the two clicks.
  setMouseTracking(true);
  // Allowed because paintEvent fills the whole window itself, which spares Qt the erasing.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(16, 16);
}

CPreviewWnd::~CPreviewWnd() = default;

QSize CPreviewWnd::CanvasSize(const QSize& window) {
  return QSize(std::max(1, window.width() - kCanvasMargin), std::max(1, window.height() - kCanvasMargin));
}

void CPreviewWnd::SetImage(const IplImage* image) {
  if (!image) {
    SetImage(cv::Mat());
    return;
  }
  // cvarrToMat only wraps the pixels; the other overload makes the copy that the window keeps.
  SetImage(cv::cvarrToMat(image));
}

void CPreviewWnd::SetImage(const cv::Mat& image) {
  m_Display.release();
  m_Source.release();
  m_Working.release();
  if (image.empty()) return;
  const cv::Mat converted = ToBgr8(image);
  FitToWindow(&converted);
  m_Source = converted.clone();
  m_Working = m_Source.clone();
  m_Visible = QRect(QPoint(0, 0), QPoint(m_Source.cols - 1, m_Source.rows - 1));
}

// Null means m_Source; the result is 0 when there is nothing to show. In a window of 405 x 305 the
// canvas is 400 x 300. An image of 800 x 400 is wider in proportion (2 against 1.33), so the width
// decides: scale 0.5, size 400 x 200, offset (0, 50).
int CPreviewWnd::FitToWindow(const cv::Mat* image) {
  const cv::Mat& shown = image ? *image : m_Source;
  if (shown.empty()) return 0;
  const QSize canvasSize = CanvasSize(size());
  cv::Mat canvas(canvasSize.height(), canvasSize.width(), shown.type(), cv::Scalar::all(0));
  const double w = shown.cols, h = shown.rows, a = w / h;
  const double cw = canvasSize.width(), ch = canvasSize.height();
  if (cw / ch <= a) {
    m_Scale = cw / w;
    m_FitSize = QSize(canvasSize.width(), std::max(1, static_cast<int>(std::lround(cw / a))));
  } else {
    m_Scale = ch / h;
    m_FitSize = QSize(std::max(1, static_cast<int>(std::lround(ch * a))), canvasSize.height());
  }
  // The rectangle used below must lie inside the canvas, or OpenCV throws.
  m_FitSize = m_FitSize.boundedTo(canvasSize);
  m_FitOffset =
      QPoint((canvasSize.width() - m_FitSize.width()) / 2, (canvasSize.height() - m_FitSize.height()) / 2);
  cv::Mat fitted;
  cv::resize(shown, fitted, cv::Size(m_FitSize.width(), m_FitSize.height()), 0, 0, cv::INTER_LINEAR);
  // Size and type match the part of the canvas, so copyTo writes into the canvas itself instead of
  // allocating a new image.
  fitted.copyTo(canvas(cv::Rect(m_FitOffset.x(), m_FitOffset.y(), m_FitSize.width(), m_FitSize.height())));
  // One larger than the canvas each way; the code that reads m_Canvas subtracts this again.
  m_Canvas = QRect(0, 0, canvasSize.width() + 1, canvasSize.height() + 1);
  m_Display = canvas;
  DrawImage();
  return 1;
}

void CPreviewWnd::DrawImage() { update(); }

QString CPreviewWnd::GetLabelText() const {
  return m_LabelLevel > 0 ? QString("Zoom %1x").arg(m_ZoomFactor) : QString();
}

void CPreviewWnd::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (m_Display.empty()) return;
  // The QImage only borrows the pixels, so m_Display must stay unchanged until it is drawn. The
  // row length is passed because OpenCV's rows need not have Qt's alignment.
  const QImage picture(m_Display.data, m_Display.cols, m_Display.rows, static_cast<int>(m_Display.step),
                       QImage::Format_BGR888);
  const int cw = width(), ch = height();
  QRect target;
  if (m_Display.cols > m_Display.rows) {
    target = QRect(1, 1, cw - 1, static_cast<int>(std::lround(m_Display.rows * (cw - 1.0) / m_Display.cols)));
  } else {
    const int w = static_cast<int>(std::lround((m_Canvas.height() - 1.0) * m_Display.cols / m_Display.rows));
    target = QRect(static_cast<int>(std::lround((cw - 1 - w) * 0.5)), 1, w, ch - 1);
  }
  painter.drawImage(target, picture);
  if (m_FirstCorner) {
    QPen pen(QColor(0, 255, 0), 2, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The first corner is stored relative to the fitted picture, so the offset is added again.
    // normalized() lets the second corner lie in any direction.
    painter.drawRect(QRect(*m_FirstCorner + m_FitOffset, m_Mouse).normalized());
  }
  if (m_LabelLevel > 0) {
    painter.setPen(QColor(m_LabelLevel, m_LabelLevel, m_LabelLevel));
    painter.drawText(QPoint(20, 20 + painter.fontMetrics().ascent()), GetLabelText());
  }
}

void CPreviewWnd::mouseMoveEvent(QMouseEvent* event) {
  m_PreviousMouse = m_Mouse;
  // The picture is drawn from (1, 1), hence the minus one. The upper limit is the last canvas
  // pixel: 399 for a width of 400, where m_Canvas is 401 wide.
  m_Mouse = QPoint(std::clamp(event->pos().x() - 1, 0, std::max(0, m_Canvas.width() - 2)),
                   std::clamp(event->pos().y() - 1, 0, std::max(0, m_Canvas.height() - 2)));
  if (m_FirstCorner) update();
}

void CPreviewWnd::mousePressEvent(QMouseEvent* event) {
  // Brings m_Mouse up to the click, which may come without a move before it.
  mouseMoveEvent(event);
  if (event->button() == Qt::RightButton) {
    ResetZoom();
  } else if (event->button() == Qt::LeftButton) {
    if (!m_FirstCorner) {
      m_FirstCorner = std::make_unique<QPoint>(m_Mouse - m_FitOffset);
    } else if (!m_SecondCorner && !m_Working.empty()) {
      m_SecondCorner = std::make_unique<QPoint>(m_Mouse - m_FitOffset);
      ZoomToSelection();
    }
  }
}

void CPreviewWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Scales again from m_Working, not from the fitted picture, so repeated resizing does not blur
  // it.
  if (!m_Working.empty()) FitToWindow(&m_Working);
}

void CPreviewWnd::ClearCorners() {
  m_FirstCorner.reset();
  m_SecondCorner.reset();
}

void CPreviewWnd::ZoomToSelection() {
  if (!m_FirstCorner || !m_SecondCorner || m_Working.empty()) return;
  // Dividing by the scale gives image pixels: at 0.5 the corners (100, 50) and (300, 150) select
  // (200, 100) to (600, 300).
  const double s = m_Scale;
  int x0 = static_cast<int>(std::min(m_FirstCorner->x(), m_SecondCorner->x()) / s);
  int y0 = static_cast<int>(std::min(m_FirstCorner->y(), m_SecondCorner->y()) / s);
  int x1 = static_cast<int>(std::max(m_FirstCorner->x(), m_SecondCorner->x()) / s);
  int y1 = static_cast<int>(std::max(m_FirstCorner->y(), m_SecondCorner->y()) / s);
  // Corners in the black bars fall outside the image and are pulled to its edge.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, m_Working.cols - 1);
  y1 = std::min(y1, m_Working.rows - 1);
  m_Visible = QRect(QPoint(x0, y0), QPoint(x1, y1));
  m_Display.release();
  if (x0 < x1 && y0 < y1) {
    const double larger = std::max(m_Source.cols, m_Source.rows);
    // Measured against the full source, so nested zooms add up: 400 of 800 pixels gives 2, and 100
    // pixels of the same source gives 8. Fractions round up.
    m_ZoomFactor = static_cast<int>(std::ceil(larger / std::max(x1 - x0, y1 - y0)));
    m_Working = m_Working(cv::Rect(x0, y0, x1 - x0, y1 - y0)).clone();
    m_LabelLevel = kLabelStart;
    FitToWindow(&m_Working);
    StartLabelFade();
    ClearCorners();
  } else {
    // An empty selection, such as two clicks on one spot, shows the whole image again; as both
    // corners are set, ResetZoom does not stop at its first step.
    ResetZoom();
  }
}

void CPreviewWnd::ResetZoom() {
  // While a selection is half made, a right click only drops it and keeps the present zoom.
  if (m_FirstCorner && !m_SecondCorner) {
    m_FirstCorner.reset();
    DrawImage();
    return;
  }
  ClearCorners();
  if (m_Source.empty()) return;
  m_Visible = QRect(QPoint(0, 0), QPoint(m_Source.cols - 1, m_Source.rows - 1));
  m_Working = m_Source.clone();
  FitToWindow(&m_Working);
}

void CPreviewWnd::StartLabelFade() {
  // A second zoom during the fade would otherwise leave the old timer running with its id lost.
  if (m_FadeTimer) killTimer(m_FadeTimer);
  m_FadeTimer = startTimer(kFadeMilliseconds);
}

void CPreviewWnd::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_FadeTimer) return QWidget::timerEvent(event);
  // The level falls from 250 by 5 every 20 ms, so the label is gone after 50 ticks, about a
  // second. The tick after that stops the timer.
  if (m_LabelLevel >= 1) {
    m_LabelLevel = std::max(0, m_LabelLevel - kLabelStep);
    DrawImage();
  } else {
    killTimer(m_FadeTimer);
    m_FadeTimer = 0;
  }
}
