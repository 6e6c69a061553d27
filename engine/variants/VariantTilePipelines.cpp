// The per-tile work of the tile loops that run DSM-tile variants.
#include "engine/variants/VariantTilePipelines.h"

#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/TileTeam.h"
#include "engine/reconstruction/pipelines/LibraryPipelines.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/variants/CVariantTileRun.h"

TileOutcome RunVariantTask(CAreaVorler& area, TileTask& task, const VariantProfile& profile) {
  CTileTrace trace = CTileTrace::ForTask(task, area.GetDrawing());
  CVariantTileRun run(area, task.tile, task.algo, profile, trace);
  TileOutcome outcome;
  outcome.produced = run.Run(&outcome.points, outcome.outputPath);
  if (!outcome.produced) {
    outcome.reason = run.FailureReason();
    outcome.writeFailed = run.WriteFailed();
  }
  return outcome;
}

TileOutcome ReconstructTileLockGuarded(CAreaVorler& area, TileTask& task) {
  return RunVariantTask(area, task,
                        LockGuardedProfile(area, &CriticalSections::PairRectification,
                                           &CriticalSections::HoleFilling, &CriticalSections::Rasterisation));
}

TileOutcome ReconstructTilePairParallel(CAreaVorler& area, TileTask& task) {
  return RunVariantTask(area, task, PairParallelProfile(area, false, MaxTileTeamThreads()));
}

TileOutcome ReconstructTilePairParallelRpc(CAreaVorler& area, TileTask& task) {
  return RunVariantTask(area, task, PairParallelProfile(area, true, MaxTileTeamThreads()));
}

TileOutcome ReconstructTileCensusVariant(CAreaVorler& area, TileTask& task) {
  return RunVariantTask(area, task, CensusProfile(area));
}

TileOutcome ReconstructTileParallelRpc(CAreaVorler& area, TileTask& task) {
  return RunVariantTask(area, task, PairParallelProfile(area, true, 1));
}
