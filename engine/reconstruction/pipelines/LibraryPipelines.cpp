// The library's own per-tile pipelines and image openers, by algorithm number.
#include "engine/reconstruction/pipelines/LibraryPipelines.h"

#include "engine/reconstruction/pipelines/CCensusImageOpener.h"
#include "engine/reconstruction/pipelines/TileCensusPipeline.h"
#include "engine/reconstruction/pipelines/TileRpcPipeline.h"
#include "engine/reconstruction/pipelines/TileSgbmPipeline.h"

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new algorithm missing here. kNone leaves the switch and gets the null result, which callers must
// test before calling it.
TilePipeline LibraryTilePipeline(TileAlgorithm algorithm) {
  switch (algorithm) {
    case TileAlgorithm::kSgbm:
      return ReconstructTileSgbm;
    case TileAlgorithm::kParallelRpc:
      return ReconstructTileParallelRpc;
    case TileAlgorithm::kCensus:
      return ReconstructTileCensus;
    case TileAlgorithm::kRpc:
      return ReconstructTileRpc;
    case TileAlgorithm::kNone:
      break;
  }
  return nullptr;
}

// Only the census algorithm has its own opener; every other value, kNone included, gets the GDAL
// one, so the result is never null.
std::unique_ptr<CPairImageOpener> NewLibraryImageOpener(TileAlgorithm algorithm,
                                                        const CArray<imageStruct*>& images) {
  if (algorithm == TileAlgorithm::kCensus) return std::make_unique<CCensusImageOpener>(images);
  return std::make_unique<CGdalImageOpener>(images);
}
