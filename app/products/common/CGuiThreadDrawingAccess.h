// The drawing kit for library calls that run off the user-interface thread: every operation is
// made by the installed kit on the user-interface thread, the worker waiting for its result, so
// that the drawing (which the view paints) is only ever touched by that thread.
//
// Use the scope: it installs the forwarding kit for the duration of one library call and puts the
// previous one back. Without an installed kit it installs nothing.
#pragma once

#include "engine/clouds/CDrawingAccess.h"

class CGuiThreadDrawingAccess : public CDrawingAccess {
 public:
  explicit CGuiThreadDrawingAccess(CDrawingAccess* kit) : m_pKit(kit) {}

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
  bool PlineGetVertices(uint64_t drawing, uint64_t entity,
                        std::vector<Wml::Point2<double>>& vertices) override;

  // Installs a forwarding kit over the current one while it lives (user-interface thread).
  class CScope {
   public:
    CScope();
    ~CScope();
    CScope(const CScope&) = delete;
    CScope& operator=(const CScope&) = delete;

   private:
    CDrawingAccess* m_pPrevious;
    CGuiThreadDrawingAccess* m_pForwarder = nullptr;
  };

 private:
  CDrawingAccess* m_pKit;
};
