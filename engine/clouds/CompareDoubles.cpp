#include "engine/clouds/CompareDoubles.h"

int CompareDoubles(const void* a, const void* b) {
  return *static_cast<const double*>(b) > *static_cast<const double*>(a) ? -1 : 1;
}
