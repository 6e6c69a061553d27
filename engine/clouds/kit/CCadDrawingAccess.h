// The drawing kit (platform/drawing) behind the library's drawing access: each call forwards to
// the Cad* function of the same name, so that the library draws on real drawings of the kit.
//
// The application installs it with SetDrawingAccess at start-up, and tests that let the library
// draw on real drawings do the same. It links the kit but not the library: its users link the
// library (or the module under test), so that the access they install is the library's one. Same
// threading rules as the kit.
#pragma once

#include "engine/clouds/CDrawingAccess.h"

class CCadDrawingAccess : public CDrawingAccess {
 public:
  uint64_t LayerGetID(uint64_t layer) override;
  uint64_t AddRect(uint64_t drawing, double centreX, double centreY, double z, double width, double height,
                   double angle) override;
  void EntityPutLayerID(uint64_t entity, uint64_t drawing, uint64_t layerId) override;
  void EntityPutColor(uint64_t entity, int colour) override;
  void EntityPutFilled(uint64_t entity, int filled) override;
  void EntityPutVisible(uint64_t entity, int visible) override;
  void Regen(uint64_t drawing) override;
  void Update(uint64_t drawing) override;
  void EntityErase(uint64_t entity, int erase) override;
  void Purge(uint64_t drawing, int flags) override;
  // Polylines, and the outlines of rectangles and circles, of the given drawing.
  bool PlineGetVertices(uint64_t drawing, uint64_t entity,
                        std::vector<Wml::Point2<double>>& vertices) override;
};
