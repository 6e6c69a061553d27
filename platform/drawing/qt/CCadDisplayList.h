// What a drawing window prepares for painting: every entity's geometry in window pixels, in the
// order of painting (layers in the drawing's order, entities in drawing order within a layer).
//
// Built again when the view moves or the drawing's structure changes (CCadDrawing::m_structure);
// painting then only checks each entity's current properties. The items point to the drawing's
// entities and are valid until the drawing's structure changes. User-interface thread.
#pragma once

#include <QPolygonF>
#include <QRectF>
#include <vector>

class CCadDrawing;
class CCadEntity;
class CCadView;

class CCadDisplayList {
 public:
  struct Item {
    CCadEntity* entity;
    // Polylines, rectangles, circles: the outline. Points: the point. Texts: the anchor point,
    // and for texts of model height the point one height above it. Rasters and pictures: the
    // lower-left and upper-right corners.
    QPolygonF points;
    QRectF bounds;  // in window pixels; empty for texts of screen height
  };

  void Build(const CCadDrawing& drawing, const CCadView& view);
  // Whether the list was built for this state of the drawing and view.
  bool IsCurrent(const CCadDrawing& drawing, const CCadView& view) const;
  void Invalidate() { m_valid = false; }
  const std::vector<Item>& Items() const { return m_items; }

 private:
  std::vector<Item> m_items;
  bool m_valid = false;
  uint64_t m_structure = 0;
  double m_centreX = 0, m_centreY = 0, m_pixelsPerUnit = 0;
  int m_width = 0, m_height = 0;
};
