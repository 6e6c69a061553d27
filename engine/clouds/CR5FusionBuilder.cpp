/*
 * Builds a height grid block by block from tile rasters. LayBlocks must run first, because it
 * keeps the raster layout that ComputeBlock and MergeBlock read. ComputeBlock gathers the tile
 * rows under a block, fuses them into an image and cleans it; MergeBlock then puts stored heights
 * back in the margins shared with neighbours. FinishGrid runs the optional pass over the whole
 * raster.
 */
#include "engine/clouds/CR5FusionBuilder.h"

#include <opencv2/core/core_c.h>

#include <algorithm>

#include "engine/clouds/DSMBlockCleanup.h"
#include "engine/clouds/DSMBlockFusion.h"
#include "engine/clouds/GridTypes.h"
#include "engine/clouds/TileRectangle.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

namespace {

constexpr int kBlockCells = 256;
constexpr int kMinFilterOverlap = 12;
constexpr int kOverlapMargin = 4;
constexpr double kSmallRegionArea = 36;

}  // namespace

// The overlap is fixed here from the filter diameter: the default of 7 gives max(7, 12) + 4 = 16
// cells, hence a stride of 240.
CR5FusionBuilder::CR5FusionBuilder(const R5FusionOptions& options, const TiledGridRequest* finishingRequest,
                                   const DSMFinishingOptions& finishing)
    : m_options(options),
      m_finishingRequest(finishingRequest),
      m_finishing(finishing),
      m_overlap(std::max(options.smoothDiameter, kMinFilterOverlap) + kOverlapMargin) {}

bool CR5FusionBuilder::ReadExtent(const CString& input, double rectangle[4]) {
  return ReadTileRectangle(input, rectangle);
}

bool CR5FusionBuilder::LayBlocks(const TiledGridRasterLayout& raster,
                                 std::vector<TiledGridBlock>& blocks) const {
  m_raster = raster;
  const int stride = kBlockCells - m_overlap;
  // A diameter of 252 or more makes the overlap as wide as the block, and the loops below would
  // not advance.
  if (stride <= 0) return false;
  blocks.clear();
  // A last row or column that would start on the raster's far edge has no cells; the frame passes
  // over such blocks.
  for (int r = 0; r * stride <= raster.height; ++r) {
    // At a stride of 240, a raster 480 cells wide gets columns at 0, 240 and 480, the last without
    // cells.
    for (int k = 0; k * stride <= raster.width; ++k)
      blocks.push_back(CellWindowBlock(raster, k * stride, r * stride, kBlockCells));
  }
  return true;
}

GridBlockOutcome CR5FusionBuilder::ComputeBlock(const TiledGridBlock& block,
                                                const std::vector<TiledGridInput>& inputs, ImagePtr& image) {
  // Created once and kept, so that neighbouring blocks can share rows already read.
  if (!m_tiles) m_tiles = std::make_unique<CR5TileCache>(inputs);
  const double c = m_raster.cellSize;
  const bool histogram = m_options.rule == R5FusionOptions::Rule::kHistogram;
  // The robust rule's 5 x 5 windows, and one row more for the pixel beside the cell's own between
  // whose centres it interpolates when the tiles' pixels are coarser than the cells.
  m_tiles->Gather(BlockGatherRequest(block, c, 0.0, histogram ? 1 : 3), m_records);

  image.reset(cvCreateImage(cvSize(block.width, block.height), IPL_DEPTH_32F, 1));
  // A view on the image's own pixels: the steps below must write in place for their results to
  // reach the caller.
  cv::Mat heights = cv::cvarrToMat(image.get());
  const BlockCells cells{block.left, block.top, c};
  if (histogram)
    FuseBlockByHistogram(m_records, cells, heights);
  else
    FuseBlockRobust(m_records, cells, m_options.spreadLimit, heights);
  GRV_PumpMessages();

  if (m_options.removeUnsupported) RemoveUnsupportedHeights(heights, c);
  if (m_options.removeSmallRegions) RemoveSmallRegions(heights, kSmallRegionArea);
  // Smoothing comes last, so it works on heights that the removals have already thinned out.
  if (m_options.smooth)
    SmoothKeepingGaps(heights, m_options.smoothDiameter, m_options.rangeSigma, m_options.spaceSigma);
  // The records point into the cache's buffers, which the next Gather may replace.
  m_records.clear();
  GRV_PumpMessages();
  return GridBlockOutcome::kImage;
}

void CR5FusionBuilder::MergeBlock(const TiledGridBlock& block, const float* stored, IplImage* image) {
  cv::Mat heights = cv::cvarrToMat(image);
  // Stamped before the margins are restored, so that those keep the stored heights.
  if (m_options.stamp) StampBlock(heights);
  const SeamTrim trim = SeamTrimOf(block.column, block.row, block.width, block.height, m_raster.width,
                                   m_raster.height, m_overlap / 2);
  KeepStoredInMargins(trim, stored, heights);
}

CStatus CR5FusionBuilder::FinishGrid(CGridRaster& raster, const TiledGridRasterLayout& layout) {
  if (m_finishingRequest == nullptr) return CStatus::Ok();
  CDSMFinishingPass pass(*m_finishingRequest, layout, m_finishing);
  const CStatus finished = pass.Run(raster);
  // Copied before the status is returned, so a failed run leaves its counts too.
  m_finishedCells = pass.Cells();
  return finished;
}

}  // namespace quivane::clouds
