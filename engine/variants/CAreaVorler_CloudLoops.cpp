// The cloud tile loops BuildCloud and BuildCloud_2, in the loop frame of the application's loops
// (CAreaVorler_Tiles.cpp) with their own policies.
#include <algorithm>
#include <mutex>
#include <string>

#include "engine/reconstruction/AreaLog.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CAreaVorlerState.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/TileTeam.h"
#include "engine/variants/CCloudTileRun.h"
#include "engine/variants/CloudTileProfile.h"
#include "engine/variants/TileViewCandidates.h"
#include "engine/variants/VariantProfile.h"
#include "engine/variants/VariantTilePipelines.h"

namespace {

// Overlap, in raster pixels, that the pair-shift search keeps clear of: the shifts are (O - 100) / 2.
constexpr int kShiftMargin = 100;

// The output whose existence (beside the .skip) means that a tile is done: the file that the
// pipeline selected by the switch and the algorithm number writes.
const char* OutputExtension(int mode, int pipelineSwitch) {
  if (pipelineSwitch != 0) {
    if (mode == 3 || mode == 4) return "rdsm";
    if (TileAlgorithmOf(mode) == TileAlgorithm::kSgbm) return "r5";
  }
  return "cloud";
}

// The loops' common policies: the interleaved tile order under a static schedule, tiles found done
// by an earlier run counted as failed, the abort flag tested again once a tile's start is reported.
TileLoopKind CloudLoop(int mode, int pipelineSwitch) {
  TileLoopKind kind{};
  kind.name = "BuildCloud";
  kind.algorithms[0] = kind.algorithms[1] = TileAlgorithmOf(mode);
  kind.schedule = TileSchedule::kStatic;
  kind.interleavedOrder = true;
  kind.recheckCancelAfterStart = true;
  kind.presentTilesSucceed = false;
  kind.outputExtension = OutputExtension(mode, pipelineSwitch);
  kind.reportThreadIndices = true;
  kind.regenerateEvery = 100;
  return kind;
}

// A cloud pipeline on the task's tile; without a cloud the outcome says why, and whether the cloud
// was made but could not be written.
TileOutcome RunCloudTask(const TileContext& context, const TileTask& task, const CloudTileProfile& profile) {
  CCloudTileRun run(context, task.tile, task.algo, profile);
  int points = 0;
  CString outputPath;
  quivane::CStatus status = run.Run(&points, outputPath);
  return TileOutcome(std::move(status), points, outputPath);
}

}  // namespace

TilePipeline CAreaVorler::CloudLoopPipeline(int mode, int pipelineSwitch) {
  // The pipelines of the dispatch table (ProcessTile and ProcessTile_Jurla_Parallel_1 to _5) are
  // composed here from their records rather than called through their members, so that the loop
  // learns why a tile wrote nothing and whether its write failed.
  if (pipelineSwitch == 0) {
    return [](const TileContext& context, TileTask& task) {
      TileOutcome outcome = RunCloudTask(context, task, SerialCloudProfile(context));
      // The serial pipeline reports its cloud itself (log, UpdateCloudFunc): the outcome has no path.
      outcome.outputPath.Empty();
      return outcome;
    };
  }
  switch (mode) {
    case 1:
    case 2:
      return [](const TileContext& context, TileTask& task) {
        const bool pairClouds = context.params.mode == 2;
        return RunCloudTask(context, task, PerThreadCloudProfile(context, task.threadIndex, pairClouds));
      };
    case 3:
    case 4:
      return [](const TileContext& context, TileTask& task) {
        const bool withPairFiles = context.params.mode == 4;
        return RunVariantTask(context, task, RdsmProfile(context, task.threadIndex, withPairFiles));
      };
    case static_cast<int>(TileAlgorithm::kSgbm):
      return [](const TileContext& context, TileTask& task) {
        return RunVariantTask(context, task, ReferenceProfile(context, task.threadIndex));
      };
    default:
      return nullptr;
  }
}

quivane::CStatus CAreaVorler::PrepareCloudLoop(int pipelineSwitch, TilePipeline& pipeline, int& threads) {
  Reconstruction_Parameters& params = m_State->params;
  pipeline = CloudLoopPipeline(params.mode, pipelineSwitch);
  // An algorithm number without a pipeline, and tiles that cannot be laid, are refused before any
  // tile is laid.
  if (!pipeline)
    return quivane::CStatus::Failed(FormatText("algorithm %d has no cloud pipeline", params.mode));
  const quivane::CStatus edges = CheckTileEdges();
  if (!edges) return edges;
  // The per-thread pipelines read the multi-view count of the reconstructor (through the loop's tile
  // context): set once before the loop starts, and left so.
  if (pipelineSwitch != 0 && params.mode == 1) params.multiView = 2;
  if (pipelineSwitch != 0 && params.mode == 2) params.multiView = 3;
  // The serial pipeline reports on the caller's thread: a team of one. The others run on the
  // configured threads, each of which needs a working copy of the reference surface.
  threads = pipelineSwitch == 0 ? 1 : std::max(1, std::min(m_State->threads, MaxTileTeamThreads()));
  return quivane::CStatus::Ok();
}

void CAreaVorler::BuildCloud(int, RectificationAlgo algo, int pipelineSwitch, int pairShift) {
  TilePipeline pipeline = nullptr;
  int threads = 1;
  const quivane::CStatus prepared = PrepareCloudLoop(pipelineSwitch, pipeline, threads);
  if (!prepared) {
    LogLoopRefusal(prepared);
    return;
  }
  TileLoopKind kind = CloudLoop(m_State->params.mode, pipelineSwitch);
  kind.progressStyle = TileProgressStyle::kStereoPairs;
  kind.tileCaption = true;
  if (pairShift) {
    // Pair-shift search: a tile not at raster column 0 moves right by 0, h or 2h raster pixels,
    // h = (O - 100) / 2, to the first place whose stereo pair (EvalStereoPair) differs from the pair of
    // the tile processed before; the last place when none does. The tile then goes by its new name.
    kind.placeTile = [](const TileContext& context, TileTask& task, TileLoopState& state) {
      if (task.tile.x == 0) return;
      std::pair<int, int> previous;
      {
        std::lock_guard<std::mutex> lock(CriticalSections::TileStart);
        previous = state.previousPair;
      }
      const int h = (state.tileOverlap - kShiftMargin) / 2;
      const int x = task.tile.x;
      for (int step = 0; step < 3; ++step) {
        task.tile.x = x + step * h;
        int master = -1, slave = -1;
        const int found = ::EvalStereoPair(context, task.tile, master, slave);
        task.pair = std::make_pair(master, slave);
        if (found && task.pair != previous) break;
      }
    };
  }
  RunLoopFrame(kind, algo, threads, CString(), 1, pipeline);
}

void CAreaVorler::BuildCloud_2(int, RectificationAlgo algo, int pipelineSwitch) {
  TilePipeline pipeline = nullptr;
  int threads = 1;
  const quivane::CStatus prepared = PrepareCloudLoop(pipelineSwitch, pipeline, threads);
  if (!prepared) {
    LogLoopRefusal(prepared);
    return;
  }
  TileLoopKind kind = CloudLoop(m_State->params.mode, pipelineSwitch);
  kind.progressStyle = TileProgressStyle::kCallbackOnly;
  kind.tileResultText = false;
  kind.numberByTilesStarted = true;
  RunLoopFrame(kind, algo, threads, CString(), 0, pipeline);
}
