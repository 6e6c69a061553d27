// The drawing-kit operations that the library makes on the project drawing: tile rectangles during
// a tile loop, block rectangles while a tiled grid writer runs (CBlockRectangles), and the vertices
// of the images' footprint polylines during an area's set-up.
//
// The library does not link the drawing kit: the program that owns the drawing installs an
// implementation (forwarding to the kit's Cad* calls of the same names) with SetDrawingAccess at
// start-up. Without one, the reconstructor draws nothing and finds no footprints; handles then stay 0.
//
// Thread safety: the library calls the kit from one thread at a time (the calling thread before
// and after a tile loop and in the grid writers, the reporting thread while tiles run, under
// CriticalSections::Drawing). Install or remove the implementation only while no reconstructor runs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/maths/Point2.h"

class CDrawingAccess {
 public:
  virtual ~CDrawingAccess() = default;

  // CadLayerGetID: the integer id of a layer.
  virtual uint64_t LayerGetID(uint64_t layer) = 0;
  // CadAddRect: a rectangle centred on (centreX, centreY) at height z, of the given width and height,
  // turned by angle; the new entity's handle (0 on failure).
  virtual uint64_t AddRect(uint64_t drawing, double centreX, double centreY, double z, double width,
                           double height, double angle) = 0;
  // CadEntityPutLayerID, CadEntityPutColor, CadEntityPutFilled, CadEntityPutVisible.
  virtual void EntityPutLayerID(uint64_t entity, uint64_t drawing, uint64_t layerId) = 0;
  virtual void EntityPutColor(uint64_t entity, int colour) = 0;
  virtual void EntityPutFilled(uint64_t entity, int filled) = 0;
  virtual void EntityPutVisible(uint64_t entity, int visible) = 0;
  // CadRegen and CadUpdate: full regeneration and quick update of the drawing's view.
  virtual void Regen(uint64_t drawing) = 0;
  virtual void Update(uint64_t drawing) = 0;
  // CadEntityErase and CadPurge.
  virtual void EntityErase(uint64_t entity, int erase) = 0;
  virtual void Purge(uint64_t drawing, int flags) = 0;
  // The vertices of a polyline entity in drawing (project) coordinates; false when the entity is
  // not a polyline of the drawing.
  virtual bool PlineGetVertices(uint64_t drawing, uint64_t entity,
                                std::vector<Wml::Point2<double>>& vertices) = 0;
};

// Installs the drawing kit for the process (null removes it); the caller keeps ownership.
void SetDrawingAccess(CDrawingAccess* access);
// The installed drawing kit, or null.
CDrawingAccess* GetDrawingAccess();
