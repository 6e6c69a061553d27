/*
 * Builds the mosaic in overlapping blocks. LayBlocks takes the frame's layout, re-expresses each
 * block's position in cells and keeps the raster layout for the later calls. ComputeBlock fuses
 * the gathered tile rows and smooths the result, and MergeBlock restores stored heights along the
 * seams.
 */
#include "engine/clouds/CR5MosaicBuilder.h"

#include <opencv2/core/core_c.h>

#include <cmath>

#include "engine/clouds/DSMBlockCleanup.h"
#include "engine/clouds/DSMBlockFusion.h"
#include "engine/clouds/TileRectangle.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

namespace {

// Both factors scale with the height precision: 0.1 gives a spread limit of 0.8 and filter sigmas
// of 5.
constexpr double kSpreadPrecisions = 8.0;
constexpr double kSigmaPrecisions = 50.0;
constexpr int kSmoothDiameter = 11;
// Half of the 16 cells that Overlap returns, so trimmed neighbours meet exactly; a larger value
// would leave strips that neither block writes.
constexpr int kSeamCells = 8;

}  // namespace

bool CR5MosaicBuilder::ReadExtent(const CString& input, double rectangle[4]) {
  return ReadTileRectangle(input, rectangle);
}

bool CR5MosaicBuilder::LayBlocks(const TiledGridRasterLayout& raster,
                                 std::vector<TiledGridBlock>& blocks) const {
  m_raster = raster;
  if (!CGridBlockBuilder::LayBlocks(raster, blocks)) return false;
  for (TiledGridBlock& block : blocks) {
    // Column and row become the cell where the window starts, as the seam test compares them with
    // the raster's size in cells. Rounding absorbs division error: 239.9999 must give 240, where a
    // plain cast would give 239.
    block.column = static_cast<int>(std::nearbyint((block.left - raster.xmin) / raster.cellSize));
    block.row = static_cast<int>(std::nearbyint((raster.yTop - block.top) / raster.cellSize));
  }
  return true;
}

GridBlockOutcome CR5MosaicBuilder::ComputeBlock(const TiledGridBlock& block,
                                                const std::vector<TiledGridInput>& inputs, ImagePtr& image) {
  if (!m_tiles) m_tiles = std::make_unique<CR5TileCache>(inputs);
  const double c = m_raster.cellSize;
  // Radius 2 adds the two rows that a 5 x 5 window reaches beyond its middle.
  m_tiles->Gather(BlockGatherRequest(block, c, 0.0, 2), m_records);

  image.reset(cvCreateImage(cvSize(block.width, block.height), IPL_DEPTH_32F, 1));
  cv::Mat heights = cv::cvarrToMat(image.get());
  FuseBlockWindows(m_records, BlockCells{block.left, block.top, c}, kSpreadPrecisions * m_heightPrecision,
                   heights);
  m_records.clear();
  GRV_PumpMessages();
  const double sigma = kSigmaPrecisions * m_heightPrecision;
  SmoothKeepingGaps(heights, kSmoothDiameter, sigma, sigma);
  return GridBlockOutcome::kImage;
}

void CR5MosaicBuilder::MergeBlock(const TiledGridBlock& block, const float* stored, IplImage* image) {
  cv::Mat heights = cv::cvarrToMat(image);
  KeepStoredInMargins(SeamTrimOf(block.column, block.row, block.width, block.height, m_raster.width,
                                 m_raster.height, kSeamCells),
                      stored, heights);
}

}  // namespace quivane::clouds
