// The settings of PCL's greedy projection triangulation, shared by the gridders and the mesh stage
// so that both triangulate a cloud alike. Include only from source files that already use PCL: its
// headers are heavy.
#pragma once

#include <pcl/surface/gp3.h>

#include <cmath>

namespace quivane::clouds {

// Nearest neighbours that estimate each point's normal before the projection.
constexpr int kGreedyNormalNeighbours = 64;

// Sets the search radius (units of the cloud's coordinates) and the fixed settings: mu 2.5, at
// most 100 neighbours, surfaces up to 45 degrees apart, triangle angles from 10 to 120 degrees,
// normals not made consistent.
template <class PointNormalT>
void SetGreedyProjectionParameters(pcl::GreedyProjectionTriangulation<PointNormalT>& greedy,
                                   double searchRadius) {
  greedy.setSearchRadius(searchRadius);
  greedy.setMu(2.5);
  greedy.setMaximumNearestNeighbors(100);
  greedy.setMaximumSurfaceAngle(M_PI / 4);
  greedy.setMinimumAngle(M_PI / 18);
  greedy.setMaximumAngle(2 * M_PI / 3);
  greedy.setNormalConsistency(false);
}

}  // namespace quivane::clouds
