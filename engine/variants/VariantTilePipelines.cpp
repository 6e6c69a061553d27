// The per-tile work of the tile loops that run DSM-tile variants.
#include "engine/variants/VariantTilePipelines.h"

#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/TileTeam.h"
#include "engine/reconstruction/pipelines/LibraryPipelines.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/variants/CVariantTileRun.h"

// The profile alone decides which variant runs. The point count stays 0 and the path empty unless
// Run sets them, and both go into the outcome with the status, whether or not the run succeeded.
TileOutcome RunVariantTask(const TileContext& context, TileTask& task, const VariantProfile& profile) {
  CTileTrace trace = CTileTrace::ForTask(context, task);
  // The run is handed the trace, so the trace is declared before it and destroyed after it.
  CVariantTileRun run(context, task.tile, task.algo, profile, trace);
  int points = 0;
  CString outputPath;
  quivane::CStatus status = run.Run(&points, outputPath);
  return TileOutcome(std::move(status), points, outputPath);
}

TileOutcome ReconstructTileLockGuarded(const TileContext& context, TileTask& task) {
  return RunVariantTask(context, task,
                        LockGuardedProfile(context, &CriticalSections::PairRectification,
                                           &CriticalSections::HoleFilling, &CriticalSections::Rasterisation));
}

// The profile is built on the lock-guarded one, so the team's threads share the same three named
// sections.
TileOutcome ReconstructTilePairParallel(const TileContext& context, TileTask& task) {
  return RunVariantTask(context, task, PairParallelProfile(context, false, MaxTileTeamThreads()));
}

TileOutcome ReconstructTilePairParallelRpc(const TileContext& context, TileTask& task) {
  return RunVariantTask(context, task, PairParallelProfile(context, true, MaxTileTeamThreads()));
}

TileOutcome ReconstructTileCensusVariant(const TileContext& context, TileTask& task) {
  return RunVariantTask(context, task, CensusProfile(context));
}

// Differs from ReconstructTilePairParallelRpc only in its team of one: 8 tiles at once keep 8
// threads on pairs, not 8 whole teams.
TileOutcome ReconstructTileParallelRpc(const TileContext& context, TileTask& task) {
  return RunVariantTask(context, task, PairParallelProfile(context, true, 1));
}
