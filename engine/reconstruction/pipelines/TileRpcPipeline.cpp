// The per-tile pipeline for rational polynomial images.
#include "engine/reconstruction/pipelines/TileRpcPipeline.h"

#include "engine/reconstruction/pipelines/CRpcTileRun.h"

TileOutcome ReconstructTileRpc(const TileContext& context, TileTask& task) {
  return CRpcTileRun(context, task).Run();
}
