/*
 * Adapts the drawing kit to the library's drawing interface. Most calls pass straight through; the
 * layer calls also convert between the kit's signed ids and the interface's unsigned ones, and the
 * vertex call filters by drawing and entity type.
 */
#include "engine/clouds/kit/CCadDrawingAccess.h"

#include "platform/drawing/Cad.h"

uint64_t CCadDrawingAccess::LayerGetID(uint64_t layer) {
  // A negative id becomes 0, since a plain cast would turn -1 into a huge unsigned value.
  const int id = CadLayerGetID(layer);
  return id < 0 ? 0 : static_cast<uint64_t>(id);
}

uint64_t CCadDrawingAccess::AddRect(uint64_t drawing, double centreX, double centreY, double z, double width,
                                    double height, double angle) {
  return CadAddRect(drawing, centreX, centreY, z, width, height, angle);
}

void CCadDrawingAccess::EntityPutLayerID(uint64_t entity, uint64_t drawing, uint64_t layerId) {
  CadEntityPutLayerID(entity, drawing, static_cast<int>(layerId));
}

void CCadDrawingAccess::EntityPutColor(uint64_t entity, int colour) { CadEntityPutColor(entity, colour); }

void CCadDrawingAccess::EntityPutFilled(uint64_t entity, int filled) { CadEntityPutFilled(entity, filled); }

void CCadDrawingAccess::EntityPutVisible(uint64_t entity, int visible) {
  CadEntityPutVisible(entity, visible);
}

void CCadDrawingAccess::Regen(uint64_t drawing) { CadRegen(drawing); }

void CCadDrawingAccess::Update(uint64_t drawing) { CadUpdate(drawing); }

void CCadDrawingAccess::EntityErase(uint64_t entity, int erase) { CadEntityErase(entity, erase); }

void CCadDrawingAccess::Purge(uint64_t drawing, int flags) { CadPurge(drawing, flags); }

bool CCadDrawingAccess::PlineGetVertices(uint64_t drawing, uint64_t entity,
                                         std::vector<Wml::Point2<double>>& vertices) {
  const int type = CadEntityGetType(entity);
  // Refusal comes before the clear, so the caller's vector keeps its contents when the result is
  // false.
  if (CadEntityGetDrawing(entity) != drawing ||
      (type != kCadEntPolyline && type != kCadEntRect && type != kCadEntCircle))
    return false;
  vertices.clear();
  const int count = CadPlineGetNumVers(entity);
  for (int i = 0; i < count; ++i) {
    double x, y, z;
    // Drops z, and skips a vertex the kit cannot give, so the result may hold fewer than count
    // points.
    if (CadPlineGetVer(entity, i, &x, &y, &z)) vertices.emplace_back(x, y);
  }
  return true;
}
