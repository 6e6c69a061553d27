// CloudsToGrid: a plain height grid from cloud files by greedy projection triangulation.
#include <opencv2/core/core_c.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

#include "engine/clouds/CTiledGridWriter.h"
#include "engine/clouds/CloudBlockPoints.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "engine/clouds/PolyDataToGrid.h"

using namespace quivane::clouds;

namespace {

constexpr int kMinimumBlockPoints = 256;
constexpr int kPasses = 8;
constexpr double kBlockCells = 256;

// Whole blocks of 256 cells from the lower-left corner upward, overlapping by 16 cells' worth of
// whole coordinate units.
class CPlainGridBlockBuilder : public CGridBlockBuilder {
 public:
  explicit CPlainGridBlockBuilder(double cellSize) : m_cellSize(cellSize) {}

  bool ReadExtent(const CString& input, double rectangle[4]) override {
    return ReadCloudRectangle(input, rectangle);
  }

  double BlockSide(double c) const override { return kBlockCells * c; }
  // Truncated to whole coordinate units, not cells: c = 1 gives 16 units, c = 0.1 gives 1 unit (10
  // cells), and below c = 0.0625 the overlap is 0, so blocks merely touch and ComputeBlock gathers
  // no margin.
  double Overlap(double c) const override { return std::trunc(16 * c); }

  // Lists blocks row by row from the bottom, each row from the left, and keeps only those wholly
  // inside the raster. With c = 1 the stride is 240, so a raster 1000 wide gets centres at 128,
  // 368, 608 and 848, and its last 24 columns stay uncovered. A raster smaller than one block
  // yields an empty list and still true.
  bool LayBlocks(const TiledGridRasterLayout& raster, std::vector<TiledGridBlock>& blocks) const override {
    const double c = raster.cellSize;
    const double side = BlockSide(c);
    const double stride = side - Overlap(c);
    // Refuses a zero, negative or NaN cell size; without a positive stride the loops below would
    // not advance.
    if (!(stride > 0)) return false;
    const double rows = std::floor((raster.yTop - raster.ymin) / stride) + 1;
    const double columns = std::floor((raster.xRight - raster.xmin) / stride) + 1;
    // The estimate is an upper bound, 5 per axis where the example above lays 4, computed in
    // double so that it cannot overflow before it is compared.
    if (!(rows * columns < std::numeric_limits<int>::max())) return false;
    blocks.clear();
    for (int r = 0; raster.ymin + side / 2 + r * stride <= raster.yTop - side / 2; ++r) {
      for (int k = 0; raster.xmin + side / 2 + k * stride <= raster.xRight - side / 2; ++k) {
        TiledGridBlock block;
        block.side = side;
        // Computed from the index each time rather than by adding strides, so rounding errors do
        // not build up across the raster.
        block.centreX = raster.xmin + side / 2 + k * stride;
        block.centreY = raster.ymin + side / 2 + r * stride;
        block.left = block.centreX - side / 2;
        block.right = block.centreX + side / 2;
        block.bottom = block.centreY - side / 2;
        block.top = block.centreY + side / 2;
        block.column = static_cast<int>((block.left - raster.xmin) / c);
        // Raster rows count downward from yTop while blocks are laid upward, hence the negative
        // divisor: with c = 1 and yTop 1000 above ymin, the lowest block has its top at 256 and
        // starts at row 744.
        block.row = static_cast<int>((block.top - raster.yTop) / (-c));
        block.width = static_cast<int>(kBlockCells);
        block.height = static_cast<int>(kBlockCells);
        blocks.push_back(block);
      }
    }
    return true;
  }

  GridBlockOutcome ComputeBlock(const TiledGridBlock& block, const std::vector<TiledGridInput>& inputs,
                                ImagePtr& image) override {
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    GatherBlockPoints(inputs, block, Overlap(m_cellSize), points);
    if (points->GetNumberOfPoints() < kMinimumBlockPoints) return GridBlockOutcome::kNotEnoughPoints;
    double bounds[4] = {block.left, block.right, block.bottom, block.top};
    // Unlike the other two builders, this one calls the serial function, with a fixed spacing of
    // two cells.
    image.reset(PolyDataToGrid(PointCloud(points), bounds, m_cellSize, kPasses, 2 * m_cellSize, nullptr,
                               kGridTriangulationGreedyProjection, 0, 0));
    return GriddedBlockOutcome(image);
  }

 private:
  double m_cellSize;
};

}  // namespace

int CloudsToGrid(CStringArray* cloudFiles, CString outputPath, double cellSize,
                 CArray<Wml::Point2<double>>* /*areaOutline*/,
                 CArray<CArray<Wml::Point2<double>>*>* /*holeOutlines*/, int /*unused*/,
                 CProgressCtrl* progress, int* cancel, GridPreviewFunc preview) {
  // Area and holes are passed as null, which goes with fitToArea and maskAreaAndHoles being
  // switched off below. The cancel pointer is still handed on although cancelCheck is kNever.
  const TiledGridRequest request =
      MakeTiledGridRequest(cloudFiles, outputPath, cellSize, nullptr, nullptr, progress, cancel, preview,
                           nullptr, nullptr, nullptr, nullptr, nullptr);

  TiledGridOptions options;
  options.resume = false;
  options.fitToArea = false;
  options.cancelCheck = TiledGridOptions::CancelCheck::kNever;
  options.reopenFailureText.clear();
  options.maskAreaAndHoles = false;
  options.previewIndex = TiledGridOptions::PreviewIndex::kTileOfAll;

  CPlainGridBlockBuilder builder(cellSize);
  CTiledGridWriter writer(request, options, builder);
  return writer.Run();
}
