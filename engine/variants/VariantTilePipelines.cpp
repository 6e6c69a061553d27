// The per-tile work of the tile loops that run DSM-tile variants.
#include "engine/variants/VariantTilePipelines.h"

#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/TileTeam.h"
#include "engine/reconstruction/pipelines/LibraryPipelines.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/variants/CVariantTileRun.h"

TileOutcome RunVariantTask(const TileContext& context, TileTask& task, const VariantProfile& profile) {
  CTileTrace trace = CTileTrace::ForTask(task, context.drawing);
  CVariantTileRun run(context, task.tile, task.algo, profile, trace);
  TileOutcome outcome;
  outcome.produced = run.Run(&outcome.points, outcome.outputPath);
  if (!outcome.produced) {
    outcome.reason = run.FailureReason();
    outcome.writeFailed = run.WriteFailed();
  }
  return outcome;
}

TileOutcome ReconstructTileLockGuarded(CAreaVorler&, TileTask& task) {
  const TileContext& context = task.loop->context;
  return RunVariantTask(context, task,
                        LockGuardedProfile(context, &CriticalSections::PairRectification,
                                           &CriticalSections::HoleFilling, &CriticalSections::Rasterisation));
}

TileOutcome ReconstructTilePairParallel(CAreaVorler&, TileTask& task) {
  const TileContext& context = task.loop->context;
  return RunVariantTask(context, task, PairParallelProfile(context, false, MaxTileTeamThreads()));
}

TileOutcome ReconstructTilePairParallelRpc(CAreaVorler&, TileTask& task) {
  const TileContext& context = task.loop->context;
  return RunVariantTask(context, task, PairParallelProfile(context, true, MaxTileTeamThreads()));
}

TileOutcome ReconstructTileCensusVariant(CAreaVorler&, TileTask& task) {
  const TileContext& context = task.loop->context;
  return RunVariantTask(context, task, CensusProfile(context));
}

TileOutcome ReconstructTileParallelRpc(CAreaVorler&, TileTask& task) {
  const TileContext& context = task.loop->context;
  return RunVariantTask(context, task, PairParallelProfile(context, true, 1));
}
