// The per-tile pipeline for frame-camera images with OpenCV's semi-global block matcher.
#include "engine/reconstruction/pipelines/TileSgbmPipeline.h"

#include "engine/reconstruction/pipelines/CFrameTileRun.h"

TileOutcome ReconstructTileSgbm(CAreaVorler& area, TileTask& task) {
  if (area.GetParams().mode != 5) return TileOutcome();
  return CFrameTileRun(area, task, FrameMatcher::kSgbm).Run();
}
