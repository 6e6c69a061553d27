// The per-tile pipeline for frame-camera images with OpenCV's semi-global block matcher.
#include "engine/reconstruction/pipelines/TileSgbmPipeline.h"

#include "engine/reconstruction/pipelines/CFrameTileRun.h"

TileOutcome ReconstructTileSgbm(CAreaVorler&, TileTask& task) {
  const TileContext& context = task.loop->context;
  if (context.params.mode != 5) return TileOutcome();
  return CFrameTileRun(context, task, FrameMatcher::kSgbm).Run();
}
