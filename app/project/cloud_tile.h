// One cloud file of an area as listed for display: its path and the header's bounds and count.
#pragma once

#include "platform/mfc/CString.h"

struct cloud_tile {
  CString path;
  double bounds[6] = {0, 0, 0, 0, 0, 0};  // xmin, xmax, ymin, ymax, zmin, zmax (absolute)
  int pointCount = 0;
};
