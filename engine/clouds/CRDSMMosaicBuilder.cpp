#include "engine/clouds/CRDSMMosaicBuilder.h"

#include <opencv2/core/core_c.h>

#include <opencv2/imgproc.hpp>

#include "engine/clouds/DSMBlockFusion.h"
#include "engine/clouds/GridTypes.h"
#include "engine/clouds/TileRectangle.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

namespace {

constexpr double kSpreadPrecisions = 5.0;
constexpr int kOverlapCells = 10;
constexpr int kEdgeCells = 5;  // round(overlap / 2): the last row and column of full weight
constexpr int kAperture = 11;  // the overlap made odd
constexpr int kRowsPerPump = 10;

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
                                                  IplImage*& image) {
  if (!m_tiles) m_tiles = std::make_unique<CR5TileCache>(inputs);
  const double c = m_raster.cellSize;
  TileGatherRequest request = BlockGatherRequest(block, c, kOverlapCells * c, 0);
  request.firstBandOnly = true;
  m_tiles->Gather(request, m_records);

  image = cvCreateImage(cvSize(block.width, block.height), IPL_DEPTH_32F, 1);
  cv::Mat heights = cv::cvarrToMat(image);
  FuseBlockSingleValues(m_records, BlockCells{block.left, block.top, c},
                        kSpreadPrecisions * m_heightPrecision, heights);
  m_records.clear();
  GRV_PumpMessages();
  return GridBlockOutcome::kImage;
}

cv::Mat CRDSMMosaicBuilder::BlendWeights(int width, int height) {
  cv::Mat weights = cv::Mat::zeros(height, width, CV_8U);
  cv::rectangle(weights, cv::Point(0, 0), cv::Point(width - 1, kEdgeCells), cv::Scalar(255), cv::FILLED,
                cv::LINE_8);
  cv::rectangle(weights, cv::Point(0, kEdgeCells), cv::Point(kEdgeCells, height - 1), cv::Scalar(255),
                cv::FILLED, cv::LINE_8);
  cv::GaussianBlur(weights, weights, cv::Size(kAperture, kAperture), 0, 0, cv::BORDER_REPLICATE);
  return weights;
}

void CRDSMMosaicBuilder::MergeBlock(const TiledGridBlock& /*block*/, const float* stored, IplImage* image) {
  if (m_weights.cols != image->width || m_weights.rows != image->height)
    m_weights = BlendWeights(image->width, image->height);
  cv::Mat heights = cv::cvarrToMat(image);
  for (int j = 0; j < heights.rows; ++j) {
    if (j % kRowsPerPump == 0) GRV_PumpMessages();
    float* row = heights.ptr<float>(j);
    const float* old = stored + static_cast<size_t>(j) * heights.cols;
    const unsigned char* weight = m_weights.ptr<unsigned char>(j);
    for (int i = 0; i < heights.cols; ++i) {
      if (old[i] == kNoDataHeight) continue;
      if (row[i] == kNoDataHeight) {
        row[i] = old[i];
        continue;
      }
      const float share = weight[i] / 255.0f;
      row[i] = share * old[i] + (1.0f - share) * row[i];
    }
  }
}

}  // namespace quivane::clouds
