// The per-tile pipeline for rational polynomial images.
#include "engine/reconstruction/pipelines/TileRpcPipeline.h"

#include "engine/reconstruction/pipelines/CRpcTileRun.h"

TileOutcome ReconstructTileRpc(CAreaVorler&, TileTask& task) {
  return CRpcTileRun(task.loop->context, task).Run();
}
