/*
 * Fuses the tiles' first-band heights into one float image per block, then blends it in place with
 * the heights already in the grid. LayBlocks must run first, because ComputeBlock takes the cell
 * size from the layout it keeps.
 */
#include "engine/clouds/CRDSMMosaicBuilder.h"

#include <opencv2/core/core_c.h>

#include "engine/clouds/DSMBlockFusion.h"
#include "engine/clouds/SeamWeights.h"
#include "engine/clouds/TileRectangle.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

namespace {

constexpr double kSpreadPrecisions = 5.0;
constexpr int kOverlapCells = 10;

}  // namespace

bool CRDSMMosaicBuilder::ReadExtent(const CString& input, double rectangle[4]) {
  return ReadTileRectangle(input, rectangle);
}

bool CRDSMMosaicBuilder::LayBlocks(const TiledGridRasterLayout& raster,
                                   std::vector<TiledGridBlock>& blocks) const {
  m_raster = raster;
  return CGridBlockBuilder::LayBlocks(raster, blocks);
}

GridBlockOutcome CRDSMMosaicBuilder::ComputeBlock(const TiledGridBlock& block,
                                                  const std::vector<TiledGridInput>& inputs,
                                                  ImagePtr& image) {
  // The cache keeps a reference to the first call's list, so that list must outlive it; a
  // different list passed later is ignored.
  if (!m_tiles) m_tiles = std::make_unique<CR5TileCache>(inputs);
  const double c = m_raster.cellSize;
  // With cells of 0.5 the margin is 10 * 0.5 = 5 ground units.
  TileGatherRequest request = BlockGatherRequest(block, c, kOverlapCells * c, 0);
  request.firstBandOnly = true;
  m_tiles->Gather(request, m_records);

  image.reset(cvCreateImage(cvSize(block.width, block.height), IPL_DEPTH_32F, 1));
  cv::Mat heights = cv::cvarrToMat(image.get());
  FuseBlockSingleValues(m_records, BlockCells{block.left, block.top, c},
                        kSpreadPrecisions * m_heightPrecision, heights);
  // The records point into rows that stay valid only until the next Gather.
  m_records.clear();
  GRV_PumpMessages();
  return GridBlockOutcome::kImage;
}

cv::Mat CRDSMMosaicBuilder::BlendWeights(int width, int height) {
  return SeamWeights(width, height, kOverlapCells);
}

void CRDSMMosaicBuilder::MergeBlock(const TiledGridBlock& /*block*/, const float* stored, IplImage* image) {
  // Blocks cut at the raster's edge can be smaller, so a size change rebuilds the mask.
  if (m_weights.cols != image->width || m_weights.rows != image->height)
    m_weights = BlendWeights(image->width, image->height);
  cv::Mat heights = cv::cvarrToMat(image);
  BlendWithStored(stored, m_weights, heights, true);
}

}  // namespace quivane::clouds
