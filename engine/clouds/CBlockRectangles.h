// The rectangles of a tiled grid builder's blocks on the application's drawing.
#pragma once

#include <cstdint>
#include <vector>

class CDrawingAccess;

namespace quivane::clouds {

// Draws one filled rectangle per counted block on the caller's drawing layer, through the drawing
// kit installed for the library (SetDrawingAccess): the block in work in colour 6, the blocks
// behind it in colour 3. EraseAll erases them; the destructor erases what is left and purges the
// drawing, so a run leaves no rectangle behind whether it completed, was cancelled or failed.
//
// drawing and layer are the kit's handles as the grid builders' callers pass them (the 64-bit
// handle in a pointer). Drawing happens only when both are given and a kit is installed.
// Used on the calling (user-interface) thread.
class CBlockRectangles {
 public:
  CBlockRectangles(void* drawing, void* layer);
  ~CBlockRectangles();
  CBlockRectangles(const CBlockRectangles&) = delete;
  CBlockRectangles& operator=(const CBlockRectangles&) = delete;

  bool Enabled() const { return m_kit != nullptr; }
  // A rectangle centred on (centreX, centreY), in ground units; the previous one turns colour 3.
  void Add(double centreX, double centreY, double width, double height);
  // Gives the last rectangle the colour of the finished ones.
  void FinishLast();
  // Erases the rectangles drawn so far (the purge waits for the destructor).
  void EraseAll();

 private:
  CDrawingAccess* m_kit;
  uint64_t m_drawing;
  uint64_t m_layerId = 0;
  std::vector<uint64_t> m_entities;
  bool m_drew = false;
};

}  // namespace quivane::clouds
