// CloudsToDSMGrid: a surface grid from cloud files, the frame's member with every option.
#include <opencv2/core/core_c.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

#include "engine/clouds/CTiledGridWriter.h"
#include "engine/clouds/CloudBlockPoints.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "engine/clouds/DSMGridOptions.h"
#include "engine/clouds/PolyDataToGrid.h"
#include "engine/clouds/RemoveIsolatedPoints.h"
#include "platform/tools/GRVTools.h"

using namespace quivane::clouds;

namespace {

constexpr int kMinimumBlockPoints = 256;
constexpr int kDsmPasses = 8;
constexpr double kBlockCells = 128;
constexpr double kOverlapCells = 8;

// Grids each block from the cloud files' points with isolated ones removed, plus the caller's
// extra points. The spacing of the passes follows from how many points a block has, so dense
// blocks are gridded more finely than sparse ones.
class CDSMBlockBuilder : public CGridBlockBuilder {
 public:
  CDSMBlockBuilder(double cellSize, double spacingFactor, vtkPoints* extraPoints)
      : m_cellSize(cellSize), m_spacingFactor(spacingFactor), m_extraPoints(extraPoints) {}

  // Files without points or without an x or y extent are dropped.
  bool ReadExtent(const CString& input, double rectangle[4]) override {
    int count = 0;
    if (!ReadCloudRectangle(input, rectangle, &count)) return false;
    return count != 0 && rectangle[1] - rectangle[0] > 0 && rectangle[3] - rectangle[2] > 0;
  }

  double BlockSide(double c) const override { return kBlockCells * c; }
  double Overlap(double c) const override { return kOverlapCells * c; }

  GridBlockOutcome ComputeBlock(const TiledGridBlock& block, const std::vector<TiledGridInput>& inputs,
                                ImagePtr& image) override {
    // Points are taken from 8 cells beyond the block on each side, a square of 144 cells for a
    // block of 128, while the image covers only the block itself.
    const double margin = kOverlapCells * m_cellSize;
    const double left = block.left - margin, right = block.right + margin;
    const double bottom = block.bottom - margin, top = block.top + margin;
    vtkNew<vtkPoints> gathered;
    gathered->SetDataTypeToDouble();
    GatherCloudPoints(inputs, left, right, bottom, top, gathered);
    vtkSmartPointer<vtkPoints> points;
    // The function hands over a reference the caller owns; TakeReference adopts it without adding
    // another, where a plain assignment would leak the points.
    points.TakeReference(RemoveIsolatedPoints(gathered, m_cellSize));
    // Extra points come after the removal, so that they are never taken for isolated ones.
    AppendPointsInside(m_extraPoints, left, right, bottom, top, points);

    const vtkIdType count = points->GetNumberOfPoints();
    // Extra points count towards this minimum. The test also protects the division below: with at
    // least 256 points, `quarter` is 64 or more.
    if (count < kMinimumBlockPoints) return GridBlockOutcome::kNotEnoughPoints;
    // About n / (4 f^2) points per pass: a quarter of them for f = 1.
    const double quarter = static_cast<double>(static_cast<int>(count * 0.25));
    // For a block of 128 x 128 units with 4096 points, quarter = 1024, so each kept point stands
    // for 16 square units and the spacing is 4 for a factor of 1, or 8 for a factor of 2. The
    // count includes the margin's points, the area does not.
    const double spacing =
        m_spacingFactor * std::sqrt((block.right - block.left) * (block.top - block.bottom) / quarter);
    double bounds[4] = {block.left, block.right, block.bottom, block.top};
    image.reset(PolyDataToGrid_Parallel(PointCloud(points), bounds, m_cellSize, kDsmPasses, spacing, nullptr,
                                        kGridTriangulationDelaunay2D, 0, 0));
    GRV_PumpMessages();
    return GriddedBlockOutcome(image);
  }

 private:
  double m_cellSize;
  double m_spacingFactor;
  // Borrowed from the caller and may be null; it has to stay alive until Run returns.
  vtkPoints* m_extraPoints;
};

}  // namespace

int CloudsToDSMGrid(CStringArray* cloudFiles, CString outputPath, double cellSize, CPgon* area, CPgon* holes,
                    int /*unused*/, double spacingFactor, CProgressCtrl* progress, int* cancel,
                    GridPreviewFunc preview, void* /*unusedPointer*/, void* drawing, void* layer,
                    ProgressFunc progressCallback, IplImage* mask, double* maskGeoTransform,
                    vtkPoints* extraPoints) {
  const TiledGridRequest request =
      MakeTiledGridRequest(cloudFiles, outputPath, cellSize, area, holes, progress, cancel, preview, drawing,
                           layer, progressCallback, mask, maskGeoTransform);

  TiledGridOptions options = DSMGridOptions();
  options.fillByWindows = true;

  // The spacing factor and the extra points reach the gridding only through the builder; the
  // request does not carry them.
  CDSMBlockBuilder builder(cellSize, spacingFactor, extraPoints);
  CTiledGridWriter writer(request, options, builder);
  return writer.Run();
}
