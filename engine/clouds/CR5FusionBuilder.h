// The block builder of the DSM fusions from per-tile rasters (R5ToDSMGrid_2, R5ToDSMGrid_3).
#pragma once

#include <memory>
#include <vector>

#include "engine/clouds/CDSMFinishingPass.h"
#include "engine/clouds/CGridBlockBuilder.h"
#include "engine/clouds/CR5TileCache.h"
#include "engine/clouds/CTiledGridWriter.h"

namespace quivane::clouds {

struct R5FusionOptions {
  enum class Rule { kRobust, kHistogram };
  Rule rule = Rule::kRobust;
  double spreadLimit = 0.8;        // T, ground units: the robust rule's largest spread
  bool removeUnsupported = true;   // RemoveUnsupportedHeights
  bool removeSmallRegions = true;  // RemoveSmallRegions, below 36 square cells
  bool smooth = true;              // SmoothKeepingGaps with the three values below
  int smoothDiameter = 7;          // cells; also sets the overlap of the blocks
  double rangeSigma = 1.25;        // ground units
  double spaceSigma = 2.5;
  bool stamp = false;  // StampBlock before each write (a layout check; off for users)
};

// Blocks of 256 cells laid at a stride of 256 - o cells, o = max(diameter, 12) + 4, from the
// raster's upper-left corner: window (k s, r s), at most 256 cells wide and high, cut at the
// raster's edge. Each block fuses the bands of the tiles that meet its window's rectangle by the
// rule, then applies the clean-ups, and is written without o / 2 cells at each side that faces a
// neighbouring block (sides on the raster's edge are written whole). With a finishing request, the
// finishing pass (CDSMFinishingPass) follows the block loop. Used on the run's thread.
class CR5FusionBuilder : public CGridBlockBuilder {
 public:
  // `finishingRequest` (may be null: no finishing pass) must outlive the builder.
  CR5FusionBuilder(const R5FusionOptions& options, const TiledGridRequest* finishingRequest,
                   const DSMFinishingOptions& finishing);

  bool ReadExtent(const CString& input, double rectangle[4]) override;
  int UnreadableInputs() const override { return m_tiles ? m_tiles->UnreadableTiles() : 0; }
  bool LayBlocks(const TiledGridRasterLayout& raster, std::vector<TiledGridBlock>& blocks) const override;
  GridBlockOutcome ComputeBlock(const TiledGridBlock& block, const std::vector<TiledGridInput>& inputs,
                                ImagePtr& image) override;
  void MergeBlock(const TiledGridBlock& block, const float* stored, IplImage* image) override;
  CStatus FinishGrid(CGridRaster& raster, const TiledGridRasterLayout& layout) override;

  int OverlapCells() const { return m_overlap; }
  std::uint64_t BytesRead() const { return m_tiles ? m_tiles->BytesRead() : 0; }
  // The cells of the finishing pass's last run (none without one).
  const DSMCellCounts& FinishedCells() const { return m_finishedCells; }

 private:
  R5FusionOptions m_options;
  const TiledGridRequest* m_finishingRequest;
  DSMFinishingOptions m_finishing;
  DSMCellCounts m_finishedCells;
  int m_overlap;
  mutable TiledGridRasterLayout m_raster;  // of the layout, for the seams of every block
  std::unique_ptr<CR5TileCache> m_tiles;
  std::vector<TileBandRecord> m_records;
};

}  // namespace quivane::clouds
