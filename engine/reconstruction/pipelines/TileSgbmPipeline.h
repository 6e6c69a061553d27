// The per-tile pipeline of the tile loop BuildCloud_5 for frame-camera images with OpenCV's
// semi-global block matcher (algorithm 5).
#pragma once

#include "engine/reconstruction/TileLoop.h"

// Reconstructs one tile (CFrameTileRun.h): per stereo pair a height raster, written as the bands
// of the tile's .r5 file beside its .dsmi file. Returns produced 1 with the tile's point count and
// the .r5 path, or produced 0 when the area has no reference surface, the tile's files or marker
// already exist, no reference height, too few images or no pair, every pair failed, or a write
// failed. Runs on any loop thread.
TileOutcome ReconstructTileSgbm(const TileContext& context, TileTask& task);
