// "Build DTM" over a request of the tiled grid writer frame: the named form of CloudsToDTMGrid.
#pragma once

#include "engine/clouds/CTiledGridWriter.h"

namespace quivane::clouds {

// The terrain grid of the cloud files request.inputs, as CloudGridBuilders.h describes
// CloudsToDTMGrid (which calls it); the request's drawing, layer, progress callback and mask are
// not used. 1 when the grid is complete; 0 otherwise.
int RunCloudsToDTM(const TiledGridRequest& request);

}  // namespace quivane::clouds
