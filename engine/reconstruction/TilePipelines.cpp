// The library's own per-tile pipelines of the tile loops, chosen by algorithm number.
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CAreaVorlerState.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/pipelines/LibraryPipelines.h"

// Algorithms without a pipeline in this build give tiles without output.
TilePipeline CAreaVorler::BuiltInPipeline(TileAlgorithm algorithm) const {
  return LibraryTilePipeline(algorithm);
}

// The census loop holds images whole and shares its matcher admission; the others read their
// images window by window from their datasets.
std::unique_ptr<CPairImageOpener> CAreaVorler::NewImageOpener(TileAlgorithm algorithm) const {
  return NewLibraryImageOpener(algorithm, m_State->images);
}
