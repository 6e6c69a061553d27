// The rectangles of a tiled grid builder's blocks on the application's drawing.
#pragma once

#include <vector>

namespace quivane::clouds {

// Draws one filled rectangle per counted block on the caller's drawing layer: the block in work in
// colour 6, the blocks behind it in colour 3; RemoveAll() erases them at the end of every run.
// Drawing happens only when both the drawing and the layer handle are given. Used on the calling
// (user-interface) thread.
//
// The drawing kit (platform/drawing) is not part of this build yet: until it is, the rectangles
// are kept in the list only and nothing is drawn.
class CBlockRectangles {
 public:
  CBlockRectangles(void* drawing, void* layer) : m_enabled(drawing != nullptr && layer != nullptr) {}
  ~CBlockRectangles() { RemoveAll(); }
  CBlockRectangles(const CBlockRectangles&) = delete;
  CBlockRectangles& operator=(const CBlockRectangles&) = delete;

  bool Enabled() const { return m_enabled; }
  // A rectangle centred on (centreX, centreY), in ground units.
  void Add(double centreX, double centreY, double width, double height);
  // Gives the last rectangle the colour of the finished ones.
  void FinishLast();
  void RemoveAll();

 private:
  struct Rectangle {
    double centreX, centreY, width, height;
  };
  bool m_enabled;
  std::vector<Rectangle> m_rectangles;
};

}  // namespace quivane::clouds
