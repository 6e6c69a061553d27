// The per-tile work of the tile loops that run DSM-tile variants (the loop frame of TileLoop.h):
// each runs one variant pipeline on the task's tile with the task's trace, so that the loop's
// reporting thread pumps messages and shows rectangles lit by other threads. Each reads the area
// and what it uses of the loop through the loop's tile context (TileContext.h).
#pragma once

#include "engine/reconstruction/TileLoop.h"

struct VariantProfile;

// A DSM-tile variant on the task's tile with the task's trace; without output the outcome says
// why, and whether the tile was made but could not be written.
TileOutcome RunVariantTask(const TileContext& context, TileTask& task, const VariantProfile& profile);

// BuildCloud_4: ProcessTile_Jurla_Parallel_5_4 under the library's named sections, which stand for
// the loop's five locks: they serialise the same steps (window copies and reads, pair
// rectification, hole filling, rasterisation), and also against the tiles of any other loop of the
// process, which locks made for one run would not.
TileOutcome ReconstructTileLockGuarded(const TileContext& context, TileTask& task);
// BuildCloud_3, algorithm numbers 5, 6 and 8: ProcessTile_Jurla_Parallel_5_3 (the pairs on every
// thread OpenMP offers), ProcessTile_Jurla_Parallel_5_3_RPC likewise, ProcessTile_Jurla_Parallel_7_1.
TileOutcome ReconstructTilePairParallel(const TileContext& context, TileTask& task);
TileOutcome ReconstructTilePairParallelRpc(const TileContext& context, TileTask& task);
TileOutcome ReconstructTileCensusVariant(const TileContext& context, TileTask& task);
// BuildCloud_5's algorithm number 6 (LibraryPipelines.h) is ReconstructTileParallelRpc: the
// pairs of ProcessTile_Jurla_Parallel_5_3_RPC on the tile's thread, as tiles already run in parallel.
