// Paints a drawing's entities from a display list: outlines, fills (through the polygon-fill
// event, else translucent), placed rasters (through the draw-image event, else a frame),
// pictures, texts, borders and lineweights, and the highlight of selected entities.
//
// Keeps the pictures it has read, so repainting does not read files again. User-interface thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QPen>
#include <QRect>
#include <map>
#include <string>

#include "platform/drawing/qt/CCadDisplayList.h"

class QPainter;
class CCadDrawing;
class CCadEntity;

class CCadPainter {
 public:
  // The kit's own fills are this opaque (0 to 255) over what lies below.
  static constexpr int kFillAlpha = 70;

  // Paints the items that meet `area` (window pixels) of a window on the drawing.
  void Paint(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList& list, const QRect& area);
  // Highlights the selected entities (drawn over the picture of the entities).
  void PaintSelection(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList& list);

  // The window's background: colour 7 is drawn black on light and white on dark backgrounds.
  void SetBackground(const QColor& background) { m_darkBackground = background.lightness() < 128; }
  // The colour of a colour index on the background.
  QColor Colour(int colour) const;
  // The pen width in pixels of a lineweight (1 for the default, or while lineweights are off).
  static double PenWidth(int lineweight, bool shown);

 private:
  QPen EntityPen(const CCadDrawing& drawing, const CCadEntity& e) const;
  void PaintOutline(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList::Item& item);
  void PaintRaster(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList::Item& item,
                   const QRect& area);
  void PaintPicture(QPainter& painter, const CCadDisplayList::Item& item);
  void PaintText(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList::Item& item);
  void PaintPoint(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList::Item& item);

  std::map<std::string, QImage> m_pictures;
  bool m_darkBackground = false;  // by file; a null image when it could not be read
};
