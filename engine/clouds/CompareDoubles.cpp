/*
 * Orders two doubles for qsort, settling NaN first because a comparison with NaN is false and
 * would read as equal.
 */
#include "engine/clouds/CompareDoubles.h"

#include <cmath>

int CompareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  const bool xNan = std::isnan(x), yNan = std::isnan(y);
  if (xNan || yNan) return xNan == yNan ? 0 : (xNan ? 1 : -1);
  return x < y ? -1 : (x > y ? 1 : 0);
}
