// The tile loops of the DSM-tile variants, in the loop frame of the application's loops
// (CAreaVorler_Tiles.cpp) with their own policies.
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CAreaVorlerState.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/variants/VariantTilePipelines.h"

namespace {

// Every tile at once, each thread one contiguous block of the tile list; tiles found done by an
// earlier run count as not produced; a finished tile is numbered by the tiles started so far.
TileLoopKind LockGuardedLoop() {
  TileLoopKind kind;
  kind.name = "BuildCloud_4";
  kind.algorithms[0] = kind.algorithms[1] = TileAlgorithm::kSgbm;
  kind.schedule = TileSchedule::kStatic;
  kind.presentTilesSucceed = false;
  kind.numberByTilesStarted = true;
  return kind;
}

// One tile after another on the calling thread, the abort flag tested again after the progress report.
// A tile is done when the selected pipeline's output is there: the cloud of the serial cloud
// pipeline (switch 0) or the raster of the DSM-tile pipelines.
TileLoopKind SerialLoop(TileAlgorithm algorithm, int pipelineSwitch) {
  TileLoopKind kind;
  kind.name = "BuildCloud_3";
  kind.algorithms[0] = kind.algorithms[1] = algorithm;
  kind.recheckCancelAfterStart = true;
  kind.presentTilesSucceed = false;
  if (pipelineSwitch == 0) kind.outputExtension = "cloud";
  return kind;
}

// The pipeline of BuildCloud_3 for an algorithm, when the switch selects the DSM tiles.
TilePipeline SerialLoopPipeline(TileAlgorithm algorithm) {
  switch (algorithm) {
    case TileAlgorithm::kSgbm:
      return ReconstructTilePairParallel;
    case TileAlgorithm::kParallelRpc:
      return ReconstructTilePairParallelRpc;
    case TileAlgorithm::kCensus:
      return ReconstructTileCensusVariant;
    case TileAlgorithm::kRpc:
    case TileAlgorithm::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

void CAreaVorler::BuildCloud_3(int, RectificationAlgo algo, int pipelineSwitch) {
  // Only the algorithm numbers from kSgbm (5) to kCensus (8) run, 7 between them included. The switch
  // 0 then runs the serial cloud pipeline on every tile; other values pick the DSM-tile pipeline by
  // the algorithm, and 7, which has none, is refused.
  const int mode = m_State->params.mode;
  if (mode < static_cast<int>(TileAlgorithm::kSgbm) || mode > static_cast<int>(TileAlgorithm::kCensus))
    return;
  const TilePipeline pipeline =
      pipelineSwitch != 0 ? SerialLoopPipeline(GetAlgorithm()) : CloudLoopPipeline(mode, 0);
  if (!pipeline || !CanLayTiles()) return;
  RunLoopFrame(SerialLoop(GetAlgorithm(), pipelineSwitch), algo, 1, CString(), 1, pipeline);
}

void CAreaVorler::BuildCloud_4(int, RectificationAlgo algo) {
  // Algorithm number 6 has no lock-guarded pipeline: refused like every other number but 5.
  if (GetAlgorithm() != TileAlgorithm::kSgbm || !CanLayTiles()) return;
  RunLoopFrame(LockGuardedLoop(), algo, 0, CString(), 1, ReconstructTileLockGuarded);
}
