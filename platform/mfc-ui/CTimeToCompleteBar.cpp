/*
 * Draws the progress state inherited from TProgressTimeToComplete. The setters only store a value
 * and ask for a repaint; paintEvent then fetches the text and the fraction afresh and paints
 * background, bar and text in that order, each over the last. Changes of position or operation
 * also pump messages, so the repaint can happen while a long job still holds the thread.
 */
#include "platform/mfc-ui/CTimeToCompleteBar.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "platform/mfc/WallClock.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

constexpr int kBlockGap = 2;
constexpr int kBlocks = 18;

// A text colour that reads well on the colour (dark text on light, light text on dark).
QColor ReadableOn(const QColor& background) {
  // Lightness runs from 0 to 255, so white (255) gets the dark text and black (0) the light one.
  return background.lightness() < 128 ? QColor(240, 240, 240) : QColor(20, 20, 20);
}

}  // namespace

CTimeToCompleteBar::CTimeToCompleteBar(QWidget* parent, const char* idleText, UINT style)
    : QWidget(parent), TProgressTimeToComplete(idleText), m_style(style) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the whole rectangle is painted: no erasing, no flicker
  QFont barFont = font();
  barFont.setPointSize(9);
  setFont(barFont);
}

// PBS_VERTICAL swaps the two sides of the size hints, so the layout has to be told as well.
void CTimeToCompleteBar::SetStyle(UINT style) {
  m_style = style;
  updateGeometry();
  update();
}

void CTimeToCompleteBar::SetBarColor(const QColor& color) {
  m_barColor = color;
  update();
}

void CTimeToCompleteBar::SetBackgroundColor(const QColor& color) {
  m_backgroundColor = color;
  update();
}

// Other event handlers can run inside the pump, so the caller must expect state to change before
// this returns.
void CTimeToCompleteBar::OnSetCurrentOperation(const char* text) {
  SetCurrentOperation(text);
  update();
  GRV_PumpMessages();
}

void CTimeToCompleteBar::OnPositionChanged() {
  update();
  GRV_PumpMessages();
}

int CTimeToCompleteBar::BlockCount(double fraction) { return static_cast<int>(fraction * kBlocks + 0.9); }

// A length of 200 gives 182 / 18 = 10 pixels. Below 36 the result is 0 or less, and PaintBlocks
// then draws nothing.
int CTimeToCompleteBar::BlockLength(int length) { return (length - kBlocks) / kBlocks; }

QSize CTimeToCompleteBar::sizeHint() const {
  const int thickness = fontMetrics().height() + 6;
  return (m_style & PBS_VERTICAL) ? QSize(thickness, 200) : QSize(200, thickness);
}

QSize CTimeToCompleteBar::minimumSizeHint() const {
  const int thickness = fontMetrics().height() + 2;
  return (m_style & PBS_VERTICAL) ? QSize(thickness, 40) : QSize(40, thickness);
}

QColor CTimeToCompleteBar::BackgroundColor() const {
  if (m_backgroundColor.isValid()) return m_backgroundColor;
  const QWidget* parent = parentWidget();
  return (parent ? parent->palette() : palette()).color(QPalette::Window);
}

QRect CTimeToCompleteBar::FilledRect(double fraction) const {
  QRect filled = rect();
  if (m_style & PBS_VERTICAL) {
    // setTop keeps the bottom edge, so the bar grows upwards: height 200 at 0.25 gives top 150 and
    // 50 filled rows.
    filled.setTop(filled.top() + filled.height() - static_cast<int>(filled.height() * fraction));
  } else {
    filled.setWidth(static_cast<int>(filled.width() * fraction));
  }
  return filled;
}

void CTimeToCompleteBar::PaintBlocks(QPainter& painter, double fraction) const {
  const bool vertical = (m_style & PBS_VERTICAL) != 0;
  const QRect area = rect();
  const int blockLength = BlockLength(vertical ? area.height() : area.width());
  if (blockLength <= 0) return;
  const QColor bar = m_barColor.isValid() ? m_barColor : palette().color(QPalette::Highlight);
  const int count = std::min(BlockCount(fraction), kBlocks);
  for (int block = 0; block < count; ++block) {
    const int offset = block * (blockLength + kBlockGap);
    if (vertical) {
      // QRect::bottom() is the last row inside, hence the + 1: with height 200 and blocks of 10,
      // the first covers rows 190 to 199.
      painter.fillRect(
          QRect(area.left(), area.bottom() + 1 - offset - blockLength, area.width(), blockLength), bar);
    } else {
      painter.fillRect(QRect(area.left() + offset, area.top(), blockLength, area.height()), bar);
    }
  }
}

void CTimeToCompleteBar::PaintText(QPainter& painter, const QRect& filled, const QString& text) const {
  if (text.isEmpty()) return;
  const QColor onBar = palette().color(QPalette::HighlightedText);
  const QColor onBackground = ReadableOn(BackgroundColor());
  const QRegion whole(rect());
  // The two regions never overlap and together cover the widget, so each pixel of the text is
  // drawn in one colour.
  const QRegion onFilled = whole.intersected(filled);
  const QRegion onRest = whole.subtracted(onFilled);

  const auto draw = [&](const QRegion& clip, const QColor& color) {
    if (clip.isEmpty()) return;
    painter.save();
    painter.setClipRegion(clip);
    painter.setPen(color);
    if (m_style & PBS_VERTICAL) {
      // Reads from bottom to top, centred.
      const QFontMetrics metrics(font());
      const int textWidth = metrics.horizontalAdvance(text);
      const int textHeight = metrics.height();
      const int x = (width() - textHeight) / 2;
      // After the turn the text runs upwards from y: height 200 and text width 100 start it at 150
      // and end it at 50.
      const int y = height() - (height() - textWidth) / 2;
      painter.translate(x, y);
      painter.rotate(-90.0);
      painter.drawText(QRect(0, 0, textWidth, textHeight),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else {
      painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    // Drops the clip, shift and rotation, which would otherwise carry over into the second draw.
    painter.restore();
  };
  draw(onFilled, onBar);
  draw(onRest, onBackground);
}

void CTimeToCompleteBar::paintEvent(QPaintEvent* /*event*/) {
  const QString text = QString::fromUtf8(BuildBarText(WallClockMilliseconds()).GetString());
  const double fraction = std::clamp(GetFraction(), 0.0, 1.0);
  m_shownText = text;

  QPainter painter(this);
  // Has to cover the whole widget: with WA_OpaquePaintEvent Qt erases nothing, so a gap would keep
  // old pixels.
  painter.fillRect(rect(), BackgroundColor());
  const QRect filled = FilledRect(fraction);
  if (m_style & PBS_SMOOTH) {
    painter.fillRect(filled, m_barColor.isValid() ? m_barColor : palette().color(QPalette::Highlight));
  } else {
    PaintBlocks(painter, fraction);
  }
  PaintText(painter, filled, text);
}
