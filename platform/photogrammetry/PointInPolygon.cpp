#include "platform/photogrammetry/PointInPolygon.h"

int point_in_polygon(int n, const double* xs, const double* ys, double x, double y) {
  if (n < 3 || xs == nullptr || ys == nullptr) return 0;
  // Crossings of a ray from (x, y) towards +x; each edge counts for the half-open y range
  // [lower end, upper end), so a vertex on the ray is counted once.
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    if ((ys[i] > y) != (ys[j] > y)) {
      const double crossing = xs[j] + (y - ys[j]) * (xs[i] - xs[j]) / (ys[i] - ys[j]);
      if (x < crossing) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}
