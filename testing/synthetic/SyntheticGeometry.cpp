// Plain geometric records shared by the synthetic scene classes.
#include "testing/synthetic/SyntheticGeometry.h"

#include <cmath>

#include "platform/photogrammetry/PointInPolygon.h"

namespace quivane::testing {

bool SyntheticBuilding::Covers(double x, double y) const {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double dx = x - cx;
  const double dy = y - cy;
  const double along = c * dx + s * dy;
  const double across = -s * dx + c * dy;
  return std::abs(along) <= halfLength && std::abs(across) <= halfWidth;
}

SyntheticBox SyntheticBuilding::Bounds() const {
  const double c = std::abs(std::cos(angle));
  const double s = std::abs(std::sin(angle));
  const double ex = c * halfLength + s * halfWidth;
  const double ey = s * halfLength + c * halfWidth;
  return {cx - ex, cy - ey, cx + ex, cy + ey};
}

bool InsideRing(const std::vector<Eigen::Vector2d>& ring, double x, double y) {
  std::vector<double> xs(ring.size()), ys(ring.size());
  for (std::size_t i = 0; i < ring.size(); ++i) xs[i] = ring[i].x(), ys[i] = ring[i].y();
  return point_in_polygon(static_cast<int>(ring.size()), xs.data(), ys.data(), x, y) != 0;
}

}  // namespace quivane::testing
