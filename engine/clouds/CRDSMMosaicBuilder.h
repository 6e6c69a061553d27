// The block builder of the DSM mosaic from single-band tile grids (RDSMToDSMGrid).
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "engine/clouds/CGridBlockBuilder.h"
#include "engine/clouds/CR5TileCache.h"

namespace quivane::clouds {

// Blocks of 128 cells at a stride of 118 laid by the frame. Each cell takes band 1 of every tile
// that meets the block widened by 10 cells, one value per tile, fused by FuseSingleValues (spread
// limit 5 h). Each block is blended into the heights already stored in its window: the stored
// height weighs M / 255, M being a mask of 255 on the block's first 6 rows and columns smoothed by
// an 11 x 11 Gaussian (replicated borders), and the block's own the rest; a cell with only one of
// the two takes it. Used on the run's thread.
class CRDSMMosaicBuilder : public CGridBlockBuilder {
 public:
  explicit CRDSMMosaicBuilder(double heightPrecision) : m_heightPrecision(heightPrecision) {}

  bool ReadExtent(const CString& input, double rectangle[4]) override;
  int UnreadableInputs() const override { return m_tiles ? m_tiles->UnreadableTiles() : 0; }
  bool LayBlocks(const TiledGridRasterLayout& raster, std::vector<TiledGridBlock>& blocks) const override;
  double BlockSide(double cellSize) const override { return 128 * cellSize; }
  double Overlap(double cellSize) const override { return 10 * cellSize; }
  GridBlockOutcome ComputeBlock(const TiledGridBlock& block, const std::vector<TiledGridInput>& inputs,
                                ImagePtr& image) override;
  void MergeBlock(const TiledGridBlock& block, const float* stored, IplImage* image) override;

  // The weight mask of a block of width x height cells (8-bit): the share x 255 of the stored heights.
  static cv::Mat BlendWeights(int width, int height);

 private:
  double m_heightPrecision;
  mutable TiledGridRasterLayout m_raster;
  std::unique_ptr<CR5TileCache> m_tiles;
  std::vector<TileBandRecord> m_records;
  cv::Mat m_weights;  // of the last block size
};

}  // namespace quivane::clouds
