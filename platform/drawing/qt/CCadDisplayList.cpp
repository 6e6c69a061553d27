/*
 * Converts the drawing's unerased entities to window pixels, grouped by layer in painting order,
 * and remembers the state they were built from. The canvas asks IsCurrent before painting and
 * calls Build when the answer is no. Entity properties such as colour are not copied, so the
 * painter reads them fresh through the item's pointer.
 */
#include "platform/drawing/qt/CCadDisplayList.h"

#include <unordered_map>

#include "platform/drawing/CCadDrawing.h"
#include "platform/drawing/CCadView.h"
#include "platform/drawing/CadGeometry.h"

namespace {

QPointF ToWindow(const CCadView& view, double x, double y) {
  double wx, wy;
  view.ModelToWin(x, y, wx, wy);
  return {wx, wy};
}

}  // namespace

// The doubles are compared exactly on purpose: they are copies of the view's own values, so they
// are equal as long as the view has not moved.
bool CCadDisplayList::IsCurrent(const CCadDrawing& drawing, const CCadView& view) const {
  return m_valid && m_structure == drawing.m_structure && m_width == view.Width() &&
         m_height == view.Height() && m_pixelsPerUnit == view.PixelsPerUnit() &&
         m_centreX == view.CentreX() && m_centreY == view.CentreY();
}

void CCadDisplayList::Build(const CCadDrawing& drawing, const CCadView& view) {
  m_items.clear();
  // Entities by layer, in the drawing's layer order.
  std::unordered_map<int, std::vector<CCadEntity*>> byLayer;
  for (const auto& entity : drawing.Entities())
    if (!entity->erased) byLayer[entity->layerId].push_back(entity.get());
  std::vector<int> order;
  for (const auto& layer : drawing.Layers()) order.push_back(layer->id);
  for (const auto& bucket : byLayer)
    if (!drawing.LayerById(bucket.first)) order.push_back(bucket.first);  // no layer: painted last

  for (int layerId : order) {
    const auto bucket = byLayer.find(layerId);
    // A layer without unerased entities has no bucket.
    if (bucket == byLayer.end()) continue;
    for (CCadEntity* e : bucket->second) {
      Item item{e, {}, {}};
      switch (e->type) {
        case kCadEntText:
          item.points << ToWindow(view, e->x, e->y);
          if (e->height > 0) {
            // The painter takes the distance between the two points as the text's size: height 2.5
            // at 4 pixels per unit gives 10 pixels.
            item.points << ToWindow(view, e->x, e->y + e->height);
            double l, b, r, t;
            CadEntityBox(*e, l, b, r, t);
            // Model y runs up and window y down, so the model's top left becomes the rectangle's
            // top left and its size stays positive.
            item.bounds = QRectF(ToWindow(view, l, t), ToWindow(view, r, b));
          }
          break;
        case kCadEntImagePlace:
        case kCadEntImage: {
          double l, b, r, t;
          CadEntityBox(*e, l, b, r, t);
          item.points << ToWindow(view, l, b) << ToWindow(view, r, t);
          item.bounds = QRectF(ToWindow(view, l, t), ToWindow(view, r, b));
          break;
        }
        default:
          for (const CadVertex& v : CadOutline(*e)) item.points << ToWindow(view, v.x, v.y);
          item.bounds = item.points.boundingRect();
          break;
      }
      m_items.push_back(std::move(item));
    }
  }

  m_valid = true;
  m_structure = drawing.m_structure;
  m_width = view.Width();
  m_height = view.Height();
  m_pixelsPerUnit = view.PixelsPerUnit();
  m_centreX = view.CentreX();
  m_centreY = view.CentreY();
}
