// The per-tile pipeline for frame-camera images with the census and semi-global matcher.
#include "engine/reconstruction/pipelines/TileCensusPipeline.h"

#include "engine/reconstruction/pipelines/CFrameTileRun.h"

TileOutcome ReconstructTileCensus(CAreaVorler&, TileTask& task) {
  return CFrameTileRun(task.loop->context, task, FrameMatcher::kCensus).Run();
}
