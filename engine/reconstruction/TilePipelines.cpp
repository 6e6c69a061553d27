// The library's own per-tile pipelines of the tile loops, chosen by algorithm number.
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CGdalImageOpener.h"
#include "engine/reconstruction/TileLoop.h"

// Algorithm numbers without a pipeline in this build give tiles without output.
TilePipeline CAreaVorler::BuiltInPipeline(int) const { return nullptr; }

// Every loop reads its images window by window from their datasets.
std::unique_ptr<CPairImageOpener> CAreaVorler::NewImageOpener(int) const {
  return std::make_unique<CGdalImageOpener>(m_Images);
}
