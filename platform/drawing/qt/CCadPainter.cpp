/*
 * Paints display-list items with a QPainter, in the order of the list. Paint skips hidden and
 * off-window items and hands the others on by entity type. Geometry comes from the item, already
 * in pixels, while colour, fill and visibility are read from the entity at that moment, so
 * changing them needs no new list. Filled outlines and placed rasters are first offered to the
 * kit's events, and the painter draws its own version unless the handler answers 1.
 */
#include "platform/drawing/qt/CCadPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <cmath>
#include <vector>

#include "platform/drawing/CCadDrawing.h"
#include "platform/drawing/CadEvents.h"
#include "platform/drawing/CadGeometry.h"

namespace {

// Pixels per hundredth of a millimetre at 96 dots per inch.
constexpr double kPixelsPerLineweight = 96.0 / 2540.0;
// Texts of height 0 are drawn this many pixels high.
constexpr int kScreenTextPixels = 12;
// Texts smaller than this on screen are not drawn.
constexpr double kSmallestTextPixels = 3.0;
// Half the size of the cross that marks a point, in pixels.
constexpr double kPointCrossPixels = 3.0;

}  // namespace

// Colour and lineweight are settled separately. A border uses its own colour unless that is
// by-layer, and a default lineweight is replaced by the layer's. If that is the default too, or
// there is no layer, PenWidth decides.
QPen CCadPainter::EntityPen(const CCadDrawing& drawing, const CCadEntity& e) const {
  const int colour = e.border
                         ? (e.borderColour == kCadColorByLayer ? drawing.EffectiveColour(e) : e.borderColour)
                         : drawing.EffectiveColour(e);
  const bool lineweights = drawing.m_lineweightDisplay;
  int lineweight = e.lineweight;
  if (lineweight == kCadLineweightDefault) {
    const CCadLayer* layer = drawing.LayerById(e.layerId);
    lineweight = layer ? layer->lineweight : kCadLineweightDefault;
  }
  QPen pen(Colour(colour), PenWidth(lineweight, lineweights));
  // A cosmetic pen keeps its width in pixels whatever transform the painter has.
  pen.setCosmetic(true);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

QColor CCadPainter::Colour(int colour) const {
  if (colour == 7 && m_darkBackground) return Qt::white;
  const uint32_t rgb = CadGetColorRGB(colour);
  // Red is in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

double CCadPainter::PenWidth(int lineweight, bool shown) {
  if (!shown || lineweight <= 0) return 1.0;
  // Lineweight 50 gives 50 * 96 / 2540, about 1.9 pixels; 25 gives 0.94 and is raised to 1, so
  // lines never get thinner than a pixel.
  return std::max(1.0, lineweight * kPixelsPerLineweight);
}

void CCadPainter::Paint(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList& list,
                        const QRect& area) {
  const QRectF visible(area);
  for (const CCadDisplayList::Item& item : list.Items()) {
    const CCadEntity& e = *item.entity;
    // Asked at each painting, since the list also holds the entities that are hidden now.
    if (!drawing.IsShown(e)) continue;
    // Widened by a pixel: a horizontal or vertical line has an empty box that meets nothing.
    if (!item.bounds.isNull() && !item.bounds.adjusted(-1, -1, 1, 1).intersects(visible) &&
        e.type != kCadEntText)
      continue;
    // Points pass the test above unchecked, because the box of a single point has neither width
    // nor height and so is null.
    switch (e.type) {
      case kCadEntImagePlace:
        PaintRaster(painter, drawing, item, area);
        break;
      case kCadEntImage:
        PaintPicture(painter, item);
        break;
      case kCadEntText:
        PaintText(painter, drawing, item);
        break;
      case kCadEntPoint:
        PaintPoint(painter, drawing, item);
        break;
      default:
        PaintOutline(painter, drawing, item);
        break;
    }
  }
}

void CCadPainter::PaintOutline(QPainter& painter, const CCadDrawing& drawing,
                               const CCadDisplayList::Item& item) {
  const CCadEntity& e = *item.entity;
  const bool closed = CadOutlineClosed(e);
  painter.setPen(EntityPen(drawing, e));
  painter.setBrush(Qt::NoBrush);
  // Fewer than three points enclose no area, so such an outline is only drawn as lines.
  if (e.filled && closed && item.points.size() >= 3) {
    std::vector<CadPoint> points;
    points.reserve(static_cast<size_t>(item.points.size()));
    // The event takes whole pixels, so the handler gets a rounded copy; the outline below keeps
    // the exact points.
    for (const QPointF& p : item.points)
      points.push_back({static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))});
    const int count = static_cast<int>(points.size());
    const uint32_t rgb = CadGetColorRGB(drawing.EffectiveColour(e));
    // The handler draws with this same painter and may change its pen or transform; save and
    // restore keep that from reaching the outline and later entities.
    painter.save();
    const int handled =
        CadRaisePolyFill(drawing.Handle(), e.handle, e.userPtr, &painter, points.data(), &count, 1, rgb);
    painter.restore();
    // The answer 1 means the entity is finished: neither the kit's fill nor the outline is drawn
    // over it.
    if (handled == 1) return;
    QColor fill = Colour(drawing.EffectiveColour(e));
    // An alpha of 70 out of 255 covers about 27 percent, so entities beneath stay visible.
    fill.setAlpha(kFillAlpha);
    painter.setBrush(fill);
  }
  if (closed)
    painter.drawPolygon(item.points);
  else
    painter.drawPolyline(item.points);
}

void CCadPainter::PaintRaster(QPainter& painter, const CCadDrawing& drawing,
                              const CCadDisplayList::Item& item, const QRect& area) {
  const CCadEntity& e = *item.entity;
  // Grown outwards to whole pixels, so no part of the raster is cut off. QRect's right() and
  // bottom() name the last pixel inside: a box from y 20.6 to 40.3 becomes top 20, height 21 and
  // bottom 40. The event is given the lower-left corner, hence left and bottom.
  const QRect placement = item.bounds.toAlignedRect();
  painter.save();
  const int painted = CadRaiseDrawImage(drawing.Handle(), &painter, area.left(), area.top(), area.right(),
                                        area.bottom(), e.imageCode, placement.left(), placement.bottom(),
                                        placement.width(), placement.height());
  painter.restore();
  if (painted == 1) return;
  // Nothing painted it: its frame, crossed, so that the user sees where it lies.
  QPen pen(Colour(drawing.EffectiveColour(e)), 1, Qt::DashLine);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(item.bounds);
  painter.drawLine(item.bounds.topLeft(), item.bounds.bottomRight());
  painter.drawLine(item.bounds.bottomLeft(), item.bounds.topRight());
}

void CCadPainter::PaintPicture(QPainter& painter, const CCadDisplayList::Item& item) {
  const CCadEntity& e = *item.entity;
  auto found = m_pictures.find(e.file);
  // A file that cannot be read is stored as a null image too, so it is tried once and not at every
  // repaint. A picture that changes on disk keeps its first state while this painter lives.
  if (found == m_pictures.end())
    found = m_pictures.emplace(e.file, QImage(QString::fromStdString(e.file))).first;
  if (found->second.isNull()) {
    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(item.bounds);
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(item.bounds, found->second);
  painter.restore();
}

void CCadPainter::PaintText(QPainter& painter, const CCadDrawing& drawing,
                            const CCadDisplayList::Item& item) {
  const CCadEntity& e = *item.entity;
  if (item.points.isEmpty()) return;
  // The length between the two prepared points is the model height in pixels. Without a second
  // point the text has a fixed size on screen, whatever the zoom.
  const double pixels = e.height > 0 && item.points.size() > 1
                            ? QLineF(item.points[0], item.points[1]).length()
                            : kScreenTextPixels;
  if (pixels < kSmallestTextPixels) return;
  QFont font = painter.font();
  // Qt accepts only pixel sizes above 0, hence the lower limit of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  painter.setFont(font);
  const QString text = QString::fromStdString(e.text);
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(text), height = metrics.height();
  // The alignment counts columns left, centre, right within rows from the bottom up: 5 gives
  // column 2 and row 1, right-aligned at middle height.
  const int column = e.align % 3, row = e.align / 3;
  // Drawn about the anchor, turned by the text's angle (counter-clockwise in the model, so
  // clockwise in window pixels, whose y runs down).
  painter.save();
  painter.translate(item.points.first());
  // The angle is in radians and QPainter turns in degrees: a quarter turn, pi / 2, becomes -90.
  painter.rotate(-e.angle * 180.0 / M_PI);
  // Row 0 is the bottom (the baseline), 1 the middle, 2 the top of the text.
  const double x = -width * column / 2.0;
  // drawText wants the baseline, measured downwards from the anchor. With ascent 12 and height 16,
  // the middle row puts it at 4 and the top row at 12.
  const double baseline = row == 0 ? 0.0 : row == 1 ? metrics.ascent() - height / 2.0 : metrics.ascent();
  painter.setPen(Colour(drawing.EffectiveColour(e)));
  painter.drawText(QPointF(x, baseline), text);
  painter.restore();
}

// The cross is measured in pixels, 3 to each side, so a point looks the same at every zoom.
void CCadPainter::PaintPoint(QPainter& painter, const CCadDrawing& drawing,
                             const CCadDisplayList::Item& item) {
  if (item.points.isEmpty()) return;
  painter.setPen(EntityPen(drawing, *item.entity));
  const QPointF at = item.points.first();
  painter.drawLine(at - QPointF(kPointCrossPixels, 0), at + QPointF(kPointCrossPixels, 0));
  painter.drawLine(at - QPointF(0, kPointCrossPixels), at + QPointF(0, kPointCrossPixels));
}

// Drawn straight onto the widget over the finished picture, so selecting an entity leaves the
// picture valid. Polylines, rectangles and circles are traced along their outline; for other types
// item.points is no outline, so their box is drawn.
void CCadPainter::PaintSelection(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList& list) {
  QPen pen(QColor(0, 120, 215), 3);
  pen.setCosmetic(true);
  pen.setStyle(Qt::DashLine);
  for (const CCadDisplayList::Item& item : list.Items()) {
    const CCadEntity& e = *item.entity;
    if (!e.selected || !drawing.IsShown(e)) continue;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (e.type == kCadEntPolyline || e.type == kCadEntRect || e.type == kCadEntCircle) {
      if (CadOutlineClosed(e))
        painter.drawPolygon(item.points);
      else
        painter.drawPolyline(item.points);
    } else if (!item.bounds.isNull()) {
      painter.drawRect(item.bounds);
    }
  }
}
