/*
 * Goes over a height raster in overlapping blocks, fills the gaps in each as the options ask, and
 * writes the result back in place. Run takes the blocks that the area mask keeps, one after
 * another, and FinishBlock reads, fills, masks and writes each. A block reads its window from the
 * same raster that earlier blocks wrote to, so in the overlaps it sees their results. The cell
 * counts in m_cells add up over the blocks. A cancelled or failed run leaves the blocks already
 * written in the raster.
 */
#include "engine/clouds/CDSMFinishingPass.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <opencv2/core.hpp>

#include "engine/clouds/CAreaMask.h"
#include "engine/clouds/CBlockRectangles.h"
#include "engine/clouds/CGridProgress.h"
#include "engine/clouds/CGridRaster.h"
#include "engine/clouds/DSMBlockCleanup.h"
#include "engine/clouds/DSMGapFills.h"
#include "engine/clouds/GridTypes.h"
#include "platform/gridlib/CGridGaps.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

namespace {

// Neighbouring blocks overlap by 2048 - 1536 = 512 cells, twice the seam. With 256 cells trimmed
// on each side of an overlap, the first block keeps columns up to 1791 and the second starts at
// 1792, so they meet without a gap. Change the three values together.
constexpr int kBlockCells = 2048;
constexpr int kStrideCells = 1536;
constexpr int kSeamCells = 256;
constexpr double kGapTolerance = 0.1;

// Blocks along one side: one, and one more while a block starting at the next stride would still
// end inside the raster.
int BlockCount(int cells) {
  int count = 1;
  // Adds a block while the last one ends short of the side: 2048 cells give 1 block, 2049 give 2,
  // 3584 still give 2 and 3585 give 3.
  for (int r = 0; r * kStrideCells + kBlockCells < cells; ++r) ++count;
  return count;
}

// 255 where the area, the holes and the mask raster leave a cell, tested at every cell.
cv::Mat CellMask(const TiledGridBlock& block, const TiledGridRasterLayout& raster, const CAreaMask& areaMask,
                 const TiledGridRequest& request) {
  cv::Mat mask(block.height, block.width, CV_8U, cv::Scalar(255));
  const bool maskRaster = request.mask != nullptr && request.maskGeoTransform != nullptr;
  if (!areaMask.HasAreaOrHoles() && !maskRaster) return mask;
  // The mask helpers work on height images, so they run on a probe of ones: a cell they turn to
  // no-data is excluded. The real heights are not involved.
  cv::Mat probe(block.height, block.width, CV_32F, cv::Scalar(1.0f));
  // The image header shares the matrix's pixels, so what the helpers write lands in probe.
  IplImage probeImage = cvIplImage(probe);
  areaMask.Apply(block, raster, &probeImage);
  if (maskRaster) ApplyMaskRaster(block, raster, request.mask, request.maskGeoTransform, &probeImage);
  mask.setTo(0, probe == kNoDataHeight);
  return mask;
}

void FillGaps(const DSMFinishingOptions& options, const cv::Mat& mask, cv::Mat& heights) {
  switch (options.gapFill) {
    case DSMFinishingOptions::GapFill::kNone:
      return;
    case DSMFinishingOptions::GapFill::kMembrane: {
      IplImage heightsImage = cvIplImage(heights);
      IplImage maskImage = cvIplImage(mask);
      CGridGaps gaps;
      // A null result leaves the heights as they were. Otherwise the pixels are copied while
      // filled still owns them, because cvarrToMat only wraps the image.
      const ImagePtr filled(gaps.Process(&heightsImage, &maskImage, kNoDataHeight, kGapTolerance));
      if (filled) cv::cvarrToMat(filled.get()).copyTo(heights);
      return;
    }
    case DSMFinishingOptions::GapFill::kHoleBorders:
      FillFromHoleBorders(heights, mask, options.heightPrecision).copyTo(heights);
      return;
    case DSMFinishingOptions::GapFill::kLowestNeighbour:
      FillWithLowestNeighbour(heights, mask, options.lowestWindow).copyTo(heights);
      return;
  }
}

// Adds the cells of the block's part that it writes (inside the trimmed margins): those the mask
// leaves, and of them those stored with a height and those that the fill gave one.
void CountCells(const SeamTrim& trim, const cv::Mat& mask, const cv::Mat& stored, const cv::Mat& filled,
                DSMCellCounts& cells) {
  // The margins are left out so that cells in an overlap are not counted again by the neighbouring
  // block.
  for (int j = trim.top; j < mask.rows - trim.bottom; ++j) {
    const uchar* inside = mask.ptr<uchar>(j);
    const float* before = stored.ptr<float>(j);
    const float* after = filled.ptr<float>(j);
    for (int i = trim.left; i < mask.cols - trim.right; ++i) {
      if (!inside[i]) continue;
      ++cells.inArea;
      if (before[i] != kNoDataHeight)
        ++cells.measured;
      else if (after[i] != kNoDataHeight)
        ++cells.filled;
    }
  }
}

}  // namespace

CDSMFinishingPass::CDSMFinishingPass(const TiledGridRequest& request, const TiledGridRasterLayout& raster,
                                     const DSMFinishingOptions& options)
    : m_request(request), m_raster(raster), m_options(options) {}

std::vector<TiledGridBlock> CDSMFinishingPass::LayBlocks() const {
  std::vector<TiledGridBlock> blocks;
  const int rows = BlockCount(m_raster.height), columns = BlockCount(m_raster.width);
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < columns; ++k)
      blocks.push_back(CellWindowBlock(m_raster, k * kStrideCells, r * kStrideCells, kBlockCells));
  }
  return blocks;
}

std::vector<TiledGridBlock> CDSMFinishingPass::ActiveBlocks(const CAreaMask& areaMask) const {
  std::vector<TiledGridBlock> blocks = LayBlocks();
  // Blocks are dropped before the loop so that the progress range counts only those that will be
  // worked on; the rest keep their order.
  blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                              [&](const TiledGridBlock& b) { return !areaMask.IsBlockActive(b); }),
               blocks.end());
  return blocks;
}

CStatus CDSMFinishingPass::Run(CGridRaster& raster) {
  CGridProgress progress(m_request.progress, m_request.progressCallback);
  // The early returns below rely on this object's destructor to take the rectangles off the
  // drawing.
  CBlockRectangles rectangles(m_request.drawing, m_request.layer);
  const CAreaMask areaMask(m_request.area, m_request.holes);
  const std::vector<TiledGridBlock> blocks = ActiveBlocks(areaMask);
  const int total = static_cast<int>(blocks.size());
  progress.SetRange(total);

  for (int done = 0; done < total; ++done) {
    const TiledGridBlock& block = blocks[static_cast<size_t>(done)];
    rectangles.Add(block.centreX, block.centreY, block.side, block.side);
    progress.SetPos(done);
    progress.Report(done, total);
    GRV_PumpMessages();
    // Tested after the messages are pumped, since handling them may set the flag, and before the
    // block is touched, so a cancel does not leave a block half done.
    if (m_request.cancel != nullptr && *m_request.cancel != 0) {
      progress.SetPos(0);
      // The block loop's log stays complete: the next run repeats this pass.
      return CStatus::Failed("cancelled");
    }
    CStatus finished = FinishBlock(block, raster, areaMask, done, total);
    if (!finished) {
      progress.SetPos(0);
      return finished;
    }
  }
  rectangles.FinishLast();
  rectangles.EraseAll();
  progress.SetPos(0);
  return CStatus::Ok();
}

CStatus CDSMFinishingPass::FinishBlock(const TiledGridBlock& block, CGridRaster& raster,
                                       const CAreaMask& areaMask, int done, int total) {
  cv::Mat stored(block.height, block.width, CV_32F, cv::Scalar(kNoDataHeight));
  CStatus read = raster.ReadWindow(block.column, block.row, block.width, block.height, stored.ptr<float>());
  if (!read) return read;
  // A separate copy, because stored must stay as read: CountCells compares the fill with it, and
  // the margins are restored from it.
  cv::Mat heights = stored.clone();
  const cv::Mat mask = CellMask(block, m_raster, areaMask, m_request);
  FillGaps(m_options, mask, heights);
  // Clears heights that the fill put into excluded cells, along with those already stored there.
  heights.setTo(kNoDataHeight, mask == 0);  // the cell mask has already tested every cell
  // Shares the pixels of heights, so the preview below also shows changes made to that matrix
  // after this line.
  IplImage image = cvIplImage(heights);

  const SeamTrim trim = SeamTrimOf(block.column, block.row, block.width, block.height, m_raster.width,
                                   m_raster.height, kSeamCells);
  // Counted before stamping, so that the counts reflect the fill alone.
  CountCells(trim, mask, stored, heights, m_cells);
  if (m_options.stamp) StampBlock(heights);
  // The whole window is written, margins included, so this has to come after all other changes;
  // without it the block would overwrite its neighbours' cells in the overlap.
  KeepStoredInMargins(trim, stored.ptr<float>(), heights);
  CStatus written =
      raster.WriteWindow(block.column, block.row, block.width, block.height, heights.ptr<float>());
  if (written) written = raster.Flush();
  if (!written) return written;
  GRV_PumpMessages();
  // The preview receives the cancel flag too; if it sets it, Run sees that when the next block
  // begins.
  if (m_request.preview != nullptr) m_request.preview(&image, m_request.cancel, done, total);
  return CStatus::Ok();
}

}  // namespace quivane::clouds
