#include "engine/clouds/CBlockRectangles.h"

namespace quivane::clouds {

void CBlockRectangles::Add(double centreX, double centreY, double width, double height) {
  if (!m_enabled) return;
  m_rectangles.push_back({centreX, centreY, width, height});
}

void CBlockRectangles::FinishLast() {}

void CBlockRectangles::RemoveAll() { m_rectangles.clear(); }

}  // namespace quivane::clouds
