// The library's own per-tile pipelines and image openers, by algorithm number.
#include "engine/reconstruction/pipelines/LibraryPipelines.h"

#include "engine/reconstruction/pipelines/CCensusImageOpener.h"
#include "engine/reconstruction/pipelines/TileCensusPipeline.h"
#include "engine/reconstruction/pipelines/TileRpcPipeline.h"
#include "engine/reconstruction/pipelines/TileSgbmPipeline.h"

TilePipeline LibraryTilePipeline(int mode) {
  switch (mode) {
    case 5:
      return ReconstructTileSgbm;
    case 6:
      return ReconstructTileParallelRpc;
    case 8:
      return ReconstructTileCensus;
    case 9:
      return ReconstructTileRpc;
    default:
      return nullptr;
  }
}

std::unique_ptr<CPairImageOpener> NewLibraryImageOpener(int mode, const CArray<imageStruct*>& images) {
  if (mode == 8) return std::make_unique<CCensusImageOpener>(images);
  return std::make_unique<CGdalImageOpener>(images);
}
