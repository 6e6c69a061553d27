// CloudsToDTMGrid: the terrain grid of "Build DTM", a member of the tiled grid writer frame.
#include <opencv2/core/core_c.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

#include "engine/clouds/CTiledGridWriter.h"
#include "engine/clouds/CloudBlockPoints.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "engine/clouds/DTMGridRun.h"
#include "engine/clouds/PolyDataToGrid.h"

using namespace quivane::clouds;

namespace {

constexpr int kMinimumBlockPoints = 256;
constexpr int kDtmPasses = 128;
constexpr double kThinningInCells = 25;

// Blocks of k = (int)(250 c) cells, a number of cells that grows with the cell size.
class CDTMBlockBuilder : public CGridBlockBuilder {
 public:
  explicit CDTMBlockBuilder(double cellSize) : m_cellSize(cellSize) {}

  // Just the header is read here: unlike the DSM builder, this one accepts files with a zero point
  // count or without an extent.
  bool ReadExtent(const CString& input, double rectangle[4]) override {
    return ReadCloudRectangle(input, rectangle);
  }

  double BlockSide(double c) const override { return BlockCells(c) * c; }
  // A quarter of the block side. ComputeBlock uses the same value as the margin for gathering
  // points, so changing it alters both the block overlap and the points each block sees.
  double Overlap(double c) const override { return BlockCells(c) * 0.25 * c; }

  GridBlockOutcome ComputeBlock(const TiledGridBlock& block, const std::vector<TiledGridInput>& inputs,
                                ImagePtr& image) override {
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    GatherBlockPoints(inputs, block, Overlap(m_cellSize), points);
    if (points->GetNumberOfPoints() < kMinimumBlockPoints) return GridBlockOutcome::kNotEnoughPoints;
    double bounds[4] = {block.left, block.right, block.bottom, block.top};
    // The spacing is fixed at 25 cells whatever the density of the cloud. For c = 2 a block has
    // 500 cells a side, so a pass works on about (500 / 25)^2 = 400 points.
    image.reset(PolyDataToGrid_Parallel(PointCloud(points), bounds, m_cellSize, kDtmPasses,
                                        kThinningInCells * m_cellSize, nullptr, kGridTriangulationDelaunay2D,
                                        0, 0));
    return image ? GridBlockOutcome::kImage : GridBlockOutcome::kFailed;
  }

 private:
  // For c = 0.5 this gives 125 cells, a side of 62.5 units and an overlap of 15.625; for c = 0.003
  // it gives 0.75, truncated to 0, and the block side is zero.
  static double BlockCells(double c) { return std::trunc((c * 25) * 10); }
  double m_cellSize;
};

}  // namespace

// Works on its own copy of the request, so the caller's fields stay as they were. The copy is
// shallow: the objects its pointers refer to are still shared.
int quivane::clouds::RunCloudsToDTM(const TiledGridRequest& given) {
  // The DTM draws no block rectangles, reports no block progress and reads no mask raster.
  TiledGridRequest request = given;
  request.drawing = nullptr;
  request.layer = nullptr;
  request.progressCallback = nullptr;
  request.mask = nullptr;
  request.maskGeoTransform = nullptr;

  TiledGridOptions options;
  // An interrupted run is resumed from the log of this name, so renaming it would leave earlier
  // unfinished runs without their log.
  options.logFileName = "DTM.log";
  options.cancelCheck = TiledGridOptions::CancelCheck::kBeforeBlock;
  options.reopenFailureText = " - unable to reopen dtm file";
  options.previewIndex = TiledGridOptions::PreviewIndex::kTileFromStart;

  // The builder takes its cell size from the request, so that the margin in ComputeBlock agrees
  // with the grid being written.
  CDTMBlockBuilder builder(request.cellSize);
  CTiledGridWriter writer(request, options, builder);
  return writer.Run();
}

int CloudsToDTMGrid(CStringArray* cloudFiles, CString outputPath, double cellSize, CPgon* area, CPgon* holes,
                    int /*unused*/, CProgressCtrl* progress, int* cancel, GridPreviewFunc preview,
                    void* /*unused1*/, void* /*unused2*/) {
  return RunCloudsToDTM(MakeTiledGridRequest(cloudFiles, outputPath, cellSize, area, holes, progress, cancel,
                                             preview, nullptr, nullptr, nullptr, nullptr, nullptr));
}
