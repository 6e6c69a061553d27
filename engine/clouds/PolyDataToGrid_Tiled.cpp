// PolyDataToGrid_Tiled and PolyDatasToGrid_Tiled: grids of clouds too large to triangulate at once.
#include <opencv2/core/core_c.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <system_error>

#include "engine/clouds/CGridProgress.h"
#include "engine/clouds/CTiledGridWriter.h"
#include "engine/clouds/CloudBlockPoints.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "engine/clouds/CloudTiling.h"
#include "engine/clouds/GridLog.h"
#include "engine/clouds/PolyDataToGrid.h"
#include "engine/clouds/RemoveIsolatedPoints.h"
#include "engine/clouds/SeamWeights.h"
#include "platform/mfc/PrivateProfile.h"
#include "platform/tools/GRVTools.h"

namespace fs = std::filesystem;
using namespace quivane::clouds;
using quivane::CStatus;

namespace {

// A block that ends up with fewer points than this, counted after isolated points are removed and
// the extra points added, is reported as kNotEnoughPoints and never triangulated.
constexpr int kMinimumBlockPoints = 256;
// Block layout used when PolyDataToGrid_Tiled cuts up a single cloud. With cells of 0.5 a block is
// 128 units wide, overlaps its neighbour by 32 and draws on points up to 64 beyond its edges.
constexpr int kDefaultBlockCells = 256;
constexpr int kDefaultOverlapCells = 64;

struct TiledGriddingSettings {
  double cellSize = 0;
  int passCount = 0;
  double thinningSpacing = 0;
  int blockCells = 0;
  int overlapCells = 0;
  // Borrowed from the caller and read again for each computed block, so it must stay alive until
  // the run ends.
  vtkPoints* extraPoints = nullptr;
  bool removeIsolatedPoints = false;
  int mode = 0;
  double tuning1 = 0;
  double tuning2 = 0;
};

// The bounds section of a tile's profile; missing values read as 0.
Bounds3d ReadTileBounds(const CString& tileFile) {
  // The profile lies beside the tile under the same name, with the extension replaced by "vtw".
  fs::path profile(tileFile.GetString());
  profile.replace_extension("vtw");
  double values[6] = {};
  const char* keys[6] = {"MinX", "MaxX", "MinY", "MaxY", "MinZ", "MaxZ"};
  for (int i = 0; i < 6; ++i) {
    char text[128];
    GetPrivateProfileStringA("PolyData Bounds", keys[i], "0.0", text, sizeof text, profile.c_str());
    GRV_StringToDouble(text, &values[i]);
  }
  return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

// Supplies the block-specific steps of the tiled writer: placing a tile, gridding one block and
// blending it with what is already stored. ReadExtent has to accept a tile before ComputeBlock
// uses it, because it records the tile's height offset, and the lookup in AddTilePoints would
// otherwise silently create an offset of 0.
class CTiledPolyDataBlockBuilder : public CGridBlockBuilder {
 public:
  explicit CTiledPolyDataBlockBuilder(const TiledGriddingSettings& settings)
      : m_settings(settings),
        m_weights(SeamWeights(settings.blockCells, settings.blockCells, settings.overlapCells)) {}

  // A tile whose x or y extent is zero (a missing profile reads so) is dropped; a flat one is not.
  bool ReadExtent(const CString& input, double rectangle[4]) override {
    const Bounds3d bounds = ReadTileBounds(input);
    // The comparisons are negated so that a NaN bound is refused too, not just an empty or
    // reversed extent.
    if (!(bounds.MaxX > bounds.MinX) || !(bounds.MaxY > bounds.MinY)) return false;
    rectangle[0] = bounds.MinX;
    rectangle[1] = bounds.MaxX;
    rectangle[2] = bounds.MinY;
    rectangle[3] = bounds.MaxY;
    m_offsetZ[input.ToStdString()] = bounds.MinZ;
    return true;
  }

  // Both lengths are in ground units: a count of cells times the cell size.
  double BlockSide(double c) const override { return m_settings.blockCells * c; }
  double Overlap(double c) const override { return m_settings.overlapCells * c; }

  GridBlockOutcome ComputeBlock(const TiledGridBlock& block, const std::vector<TiledGridInput>& inputs,
                                ImagePtr& image) override {
    // Points are gathered from twice the overlap around the block, so that triangles reach across
    // its edges instead of ending at them. With 64 overlap cells of 0.5 the margin is 64 units, or
    // 128 cells, on each side.
    const double margin = 2 * Overlap(m_settings.cellSize);
    const double left = block.left - margin, right = block.right + margin;
    const double bottom = block.bottom - margin, top = block.top + margin;
    vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
    // Must come before the first insertion. Points are held in absolute coordinates, and near x =
    // 500000 a float resolves only about 0.03 units.
    points->SetDataTypeToDouble();
    for (const TiledGridInput& input : inputs) {
      if (input.Meets(left, right, bottom, top)) AddTilePoints(input, left, right, bottom, top, points);
    }
    // TakeReference adopts the returned object without raising its count, where a plain assignment
    // would leak it. The extra points are appended afterwards, so this filter cannot drop them.
    if (m_settings.removeIsolatedPoints)
      points.TakeReference(RemoveIsolatedPoints(points, m_settings.cellSize));
    AppendPointsInside(m_settings.extraPoints, left, right, bottom, top, points);
    if (points->GetNumberOfPoints() < kMinimumBlockPoints) return GridBlockOutcome::kNotEnoughPoints;

    // Only the block itself is gridded; the points in the margin merely support the triangles near
    // its edges. The order is xmin, xmax, ymin, ymax, as PolyDataToGrid_Parallel expects.
    double bounds[4] = {block.left, block.right, block.bottom, block.top};
    // The image pointer takes ownership of the new grid. The gridder returns null on failure, and
    // GriddedBlockOutcome derives the block's outcome from the pointer.
    image.reset(PolyDataToGrid_Parallel(PointCloud(points), bounds, m_settings.cellSize, m_settings.passCount,
                                        m_settings.thinningSpacing, nullptr, m_settings.mode,
                                        m_settings.tuning1, m_settings.tuning2));
    GRV_PumpMessages();
    return GriddedBlockOutcome(image);
  }

  // Values written earlier prevail along the block's top and left edges and give way to the new
  // ones across the overlap.
  void MergeBlock(const TiledGridBlock& /*block*/, const float* stored, IplImage* image) override {
    // The matrix is a header over the image's own pixels, not a copy, so the blend changes the
    // image in place.
    cv::Mat heights = cv::cvarrToMat(image);
    BlendWithStored(stored, m_weights, heights, false);
  }

 private:
  // Appends the tile's points that fall inside the rectangle, edges included. The file is read
  // anew for each block it meets, which costs time but keeps no more than one tile's cloud in
  // memory beside the gathered points.
  void AddTilePoints(const TiledGridInput& input, double left, double right, double bottom, double top,
                     vtkPoints* points) {
    vtkNew<vtkXMLPolyDataReader> reader;
    reader->SetFileName(input.path.GetString());
    reader->Update();
    vtkPolyData* tile = reader->GetOutput();
    // A tile without points adds nothing, and the block goes on with the other tiles.
    if (tile == nullptr || tile->GetPoints() == nullptr) return;
    GRV_PumpMessages();
    const double offsetZ = m_offsetZ[input.path.ToStdString()];
    const vtkIdType count = tile->GetNumberOfPoints();
    for (vtkIdType i = 0; i < count; ++i) {
      double p[3];
      tile->GetPoint(i, p);
      // Tile points are stored relative to the tile's minimum corner. With xmin 500000 and a
      // stored x of 12.5 the point lies at 500012.5; z is shifted by the tile's MinZ in the same
      // way.
      const double x = input.xmin + p[0];
      const double y = input.ymin + p[1];
      if (x >= left && x <= right && y >= bottom && y <= top) points->InsertNextPoint(x, y, offsetZ + p[2]);
    }
  }

  TiledGriddingSettings m_settings;
  cv::Mat m_weights;
  std::map<std::string, double> m_offsetZ;  // MinZ of each tile, by path
};

}  // namespace

// Grids a list of tile files into one raster and returns the writer's result, or 0 when the block
// or thinning values are refused before anything is started.
int PolyDatasToGrid_Tiled(CStringArray* tileFiles, CString outputPath, double cellSize, int passCount,
                          double thinningSpacing, int blockCells, int overlapCells, CPgon* area, CPgon* holes,
                          int /*reserved*/, CProgressCtrl* progress, int* cancel, GridPreviewFunc preview,
                          void* /*reserved2*/, void* drawing, void* layer, ProgressFunc progressCallback,
                          IplImage* mask, double* maskGeoTransform, vtkPoints* extraPoints,
                          int removeIsolatedPoints, void* /*reserved3*/, int mode, double tuning1,
                          double tuning2) {
  // Negating the test on thinningSpacing also refuses NaN, and zero must not reach the division
  // below.
  if (passCount < 1 || !(thinningSpacing > 0) || blockCells < 1 || overlapCells < 0) return 0;
  // The most points a pass may keep must fit an int.
  const double side = blockCells * cellSize / thinningSpacing;
  // With 256 cells of 0.5 and a spacing of 0.1 the side is 1280, giving 1638400 points, which
  // fits. A spacing of 0.001 gives about 1.6e10 and is refused, as are infinity and NaN.
  if (!(side * side <= std::numeric_limits<int>::max())) return 0;

  TiledGriddingSettings settings;
  settings.cellSize = cellSize;
  settings.passCount = passCount;
  settings.thinningSpacing = thinningSpacing;
  settings.blockCells = blockCells;
  settings.overlapCells = overlapCells;
  settings.extraPoints = extraPoints;
  settings.removeIsolatedPoints = removeIsolatedPoints != 0;
  settings.mode = mode;
  settings.tuning1 = tuning1;
  settings.tuning2 = tuning2;

  const TiledGridRequest request =
      MakeTiledGridRequest(tileFiles, outputPath, cellSize, area, holes, progress, cancel, preview, drawing,
                           layer, progressCallback, mask, maskGeoTransform);

  TiledGridOptions options;
  // The log is named after the output, so "site.gtif" logs to "site.log".
  options.logFileName = fs::path(outputPath.GetString()).filename().replace_extension("log").string();
  options.resume = false;
  options.deleteLogOnSuccess = false;
  options.cancelCheck = TiledGridOptions::CancelCheck::kAfterProgress;
  options.drawBlocks = true;
  options.reopenFailureText = " - unable to reopen dsm file";
  options.maskRaster = true;
  options.previewIndex = TiledGridOptions::PreviewIndex::kProcessedFromStart;

  // The builder is declared before the writer that uses it, so it is destroyed after it.
  CTiledPolyDataBlockBuilder builder(settings);
  CTiledGridWriter writer(request, options, builder);
  return writer.Run();
}

// Splits the cloud into temporary tiles in a "DTM" folder beside the output, grids them with the
// default block layout and deletes them again, whether or not the gridding succeeded.
int PolyDataToGrid_Tiled(vtkPolyData* cloud, CString outputPath, double cellSize, int passCount,
                         double thinningSpacing, CPgon* area, CPgon* holes, int reserved,
                         CProgressCtrl* progress, int* cancel, GridPreviewFunc preview, void* reserved2,
                         void* drawing, void* layer, ProgressFunc progressCallback, IplImage* mask,
                         double* maskGeoTransform, vtkPoints* extraPoints, int removeIsolatedPoints,
                         void* reserved3, int mode, double tuning1, double tuning2) {
  // These refusals come first, so a bad call leaves no folder behind.
  if (cloud == nullptr || cloud->GetPoints() == nullptr || !(cellSize > 0) || outputPath.IsEmpty()) return 0;
  fs::path folder = fs::path(outputPath.GetString()).parent_path() / "DTM";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error code of the creation is ignored because this test decides: a folder that already
  // existed is as good as a new one.
  if (!fs::is_directory(folder, ec)) return 0;

  CGridProgress tilingProgress(progress, nullptr);
  std::vector<CloudTile> tiles;
  int result = 0;
  const CStatus tiled = WriteCloudTiles(cloud, cellSize, folder, tilingProgress, tiles);
  if (!tiled) {
    WriteGridLog("Grid %s not completed: %s", outputPath.GetString(), tiled.Reason().c_str());
  } else {
    CStringArray tileFiles;
    for (const CloudTile& tile : tiles) tileFiles.Add(CString(tile.file.c_str()));
    result = PolyDatasToGrid_Tiled(&tileFiles, outputPath, cellSize, passCount, thinningSpacing,
                                   kDefaultBlockCells, kDefaultOverlapCells, area, holes, reserved, progress,
                                   cancel, preview, reserved2, drawing, layer, progressCallback, mask,
                                   maskGeoTransform, extraPoints, removeIsolatedPoints, reserved3, mode,
                                   tuning1, tuning2);
  }
  // Runs after a failed tiling too, for whatever tiles are listed by then. The error code overload
  // keeps a file that cannot be deleted from throwing or changing the result.
  for (const CloudTile& tile : tiles) {
    fs::remove(tile.file, ec);
    fs::remove(tile.profile, ec);
  }
  fs::remove(folder, ec);  // only when empty: a folder the user keeps other files in stays
  return result;
}
