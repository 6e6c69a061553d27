// The per-tile pipeline of the tile loop BuildCloud_7 for frame-camera images with the census and
// semi-global matcher (algorithm 8, the application's full process).
#pragma once

#include "engine/reconstruction/TileLoop.h"

// Reconstructs one tile as ReconstructTileSgbm does, with the census matcher under the run's
// memory admission (held by the loop's CCensusImageOpener), attitude tests about x and y only,
// multi-spectral images read through their chosen band, and the census cleaning order. Runs on any
// loop thread.
TileOutcome ReconstructTileCensus(const TileContext& context, TileTask& task);
