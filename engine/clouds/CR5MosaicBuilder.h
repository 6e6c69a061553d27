// The block builder of the DSM mosaic from per-tile rasters (R5ToDSMGrid).
#pragma once

#include <memory>
#include <vector>

#include "engine/clouds/CGridBlockBuilder.h"
#include "engine/clouds/CR5TileCache.h"

namespace quivane::clouds {

// Blocks of 256 cells at a stride of 240 laid by the frame, their windows starting at the nearest
// cell to the block's corner. Each cell takes every height of the 5 x 5 window of every band around
// it as a candidate of the robust rule (spread limit 8 h); the block is smoothed by the bilateral
// filter (11 cells, sigmas 50 h) and written without 8 cells at each side that faces a
// neighbouring block. Used on the run's thread.
class CR5MosaicBuilder : public CGridBlockBuilder {
 public:
  explicit CR5MosaicBuilder(double heightPrecision) : m_heightPrecision(heightPrecision) {}

  bool ReadExtent(const CString& input, double rectangle[4]) override;
  int UnreadableInputs() const override { return m_tiles ? m_tiles->UnreadableTiles() : 0; }
  bool LayBlocks(const TiledGridRasterLayout& raster, std::vector<TiledGridBlock>& blocks) const override;
  double BlockSide(double cellSize) const override { return 256 * cellSize; }
  double Overlap(double cellSize) const override { return 16 * cellSize; }
  GridBlockOutcome ComputeBlock(const TiledGridBlock& block, const std::vector<TiledGridInput>& inputs,
                                ImagePtr& image) override;
  void MergeBlock(const TiledGridBlock& block, const float* stored, IplImage* image) override;
  // Drawn at the centre of the block's clamped rectangle, with the block's full side.
  void BlockRectangle(const TiledGridBlock& block, double& centreX, double& centreY, double& width,
                      double& height) const override {
    centreX = (block.left + block.right) / 2;
    centreY = (block.bottom + block.top) / 2;
    width = height = block.side;
  }

 private:
  double m_heightPrecision;
  mutable TiledGridRasterLayout m_raster;
  std::unique_ptr<CR5TileCache> m_tiles;
  std::vector<TileBandRecord> m_records;
};

}  // namespace quivane::clouds
