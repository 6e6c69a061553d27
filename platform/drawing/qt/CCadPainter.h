// Paints a drawing's entities from a display list: outlines, fills (through the polygon-fill
// event, else translucent), placed rasters (through the draw-image event, else a frame),
// pictures, texts, borders and lineweights, and the highlight of selected entities.
//
// Keeps the pictures it has read, so repainting does not read files again. User-interface thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <map>
#include <string>

#include "platform/drawing/qt/CCadDisplayList.h"

class QPainter;
class CCadDrawing;

class CCadPainter {
 public:
  // The kit's own fills are this opaque (0 to 255) over what lies below.
  static constexpr int kFillAlpha = 70;

  // Paints the items that meet `area` (window pixels) of a window on the drawing.
  void Paint(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList& list, const QRect& area);
  // Highlights the selected entities (drawn over the picture of the entities).
  void PaintSelection(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList& list);

  // The colour of a colour index.
  static QColor Colour(int colour);
  // The pen width in pixels of a lineweight (1 for the default, or while lineweights are off).
  static double PenWidth(int lineweight, bool shown);

 private:
  void PaintOutline(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList::Item& item);
  void PaintRaster(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList::Item& item,
                   const QRect& area);
  void PaintPicture(QPainter& painter, const CCadDisplayList::Item& item);
  void PaintText(QPainter& painter, const CCadDrawing& drawing, const CCadDisplayList::Item& item);

  std::map<std::string, QImage> m_pictures;  // by file; a null image when it could not be read
};
