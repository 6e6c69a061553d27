// The per-tile pipeline of the tile loop BuildCloud_7_RPC for rational polynomial (satellite)
// images (algorithm 9).
#pragma once

#include "engine/reconstruction/TileLoop.h"

// Reconstructs one tile (CRpcTileRun.h): the two images whose ground positions lie nearest to the
// tile form its one stereo pair, whose height raster is written as the one band of the tile's .r5
// file beside its .dsmi file. The windows are read at the depth the loop found
// (TileLoopState::windowDepth). Returns produced 1 with the tile's point count and the .r5 path, or
// produced 0 when the area has no reference surface, the tile's files or marker already exist, no
// reference height, fewer than two images, multiView below 1, the pair failed, or a write failed.
// Runs on any loop thread.
TileOutcome ReconstructTileRpc(const TileContext& context, TileTask& task);
