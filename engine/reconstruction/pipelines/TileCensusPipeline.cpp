// The per-tile pipeline for frame-camera images with the census and semi-global matcher.
#include "engine/reconstruction/pipelines/TileCensusPipeline.h"

#include "engine/reconstruction/pipelines/CFrameTileRun.h"

TileOutcome ReconstructTileCensus(CAreaVorler& area, TileTask& task) {
  return CFrameTileRun(area, task, FrameMatcher::kCensus).Run();
}
