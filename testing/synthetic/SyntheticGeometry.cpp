// Plain geometric records shared by the synthetic scene classes.
#include "testing/synthetic/SyntheticGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/photogrammetry/PointInPolygon.h"

namespace quivane::testing {

// Needs a positive cell. Snapping the west and north edges to multiples of it makes grids of equal
// cell size line up whatever their boxes.
SyntheticGrid SyntheticGrid::Covering(const SyntheticBox& box, double cell) {
  SyntheticGrid grid;
  grid.cell = cell;
  grid.x0 = std::floor(box.xmin / cell) * cell;
  grid.y1 = std::ceil(box.ymax / cell) * cell;
  // Counted from the snapped edge, not from the box width: xmin 19, xmax 51 and cell 10 give x0 =
  // 10 and 5 columns up to 60, where the width of 32 would give only 4 and stop at 50.
  grid.columns = static_cast<int>(std::ceil((box.xmax - grid.x0) / cell));
  grid.rows = static_cast<int>(std::ceil((grid.y1 - box.ymin) / cell));
  return grid;
}

void SyntheticGrid::GeoTransform(double geoTransform[6]) const {
  const double transform[6] = {x0, cell, 0.0, y1, 0.0, -cell};
  std::copy(transform, transform + 6, geoTransform);
}

bool SyntheticBuilding::Covers(double x, double y) const {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double dx = x - cx;
  const double dy = y - cy;
  // Turns the offset into the building's own axes. At 90 degrees along is dy and across is -dx, so
  // halfLength then limits y.
  const double along = c * dx + s * dy;
  const double across = -s * dx + c * dy;
  return std::abs(along) <= halfLength && std::abs(across) <= halfWidth;
}

SyntheticBox SyntheticBuilding::Bounds() const {
  const double c = std::abs(std::cos(angle));
  const double s = std::abs(std::sin(angle));
  // Absolute cosine and sine add both half sides' reach on each axis, whatever the quadrant: half
  // sides 10 and 5 at 90 degrees give ex = 5 and ey = 10.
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
