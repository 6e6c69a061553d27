// The per-tile pipeline for frame-camera images with OpenCV's semi-global block matcher.
#include "engine/reconstruction/pipelines/TileSgbmPipeline.h"

#include "engine/reconstruction/pipelines/CFrameTileRun.h"

TileOutcome ReconstructTileSgbm(const TileContext& context, TileTask& task) {
  if (TileAlgorithmOf(context.params.mode) != TileAlgorithm::kSgbm) return TileOutcome::NotProduced();
  return CFrameTileRun(context, task, FrameMatcher::kSgbm).Run();
}
