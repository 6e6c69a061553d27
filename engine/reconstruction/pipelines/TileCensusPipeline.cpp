// The per-tile pipeline for frame-camera images with the census and semi-global matcher.
#include "engine/reconstruction/pipelines/TileCensusPipeline.h"

#include "engine/reconstruction/pipelines/CFrameTileRun.h"

TileOutcome ReconstructTileCensus(const TileContext& context, TileTask& task) {
  return CFrameTileRun(context, task, FrameMatcher::kCensus).Run();
}
