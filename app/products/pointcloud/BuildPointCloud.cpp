/*
 * Turns an area's DSM into tile files of coloured points, one block at a time. BuildPointCloud
 * checks the inputs and owns the open DSM; a CPointCloudBuilder made for that run walks the blocks
 * and adds up their points. A block goes through three steps in a fixed order: its cells are given
 * an image and a pixel, the pixel windows so gathered are read from the images, and the points are
 * written with the colours found there. The steps share the builder's cell, point and window
 * buffers, which hold one block at a time.
 */
#include "app/products/pointcloud/BuildPointCloud.h"

#include <gdal_priv.h>
#include <opencv2/core/types_c.h>
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <opencv2/core.hpp>
#include <system_error>
#include <vector>

#include "app/products/pointcloud/CImageCentreSet.h"
#include "app/products/pointcloud/DsmBlocks.h"
#include "app/products/pointcloud/PointColours.h"
#include "app/products/pointcloud/ShowCloud.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "engine/clouds/CBlockRectangles.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/GridTypes.h"
#include "engine/reconstruction/SharedFlag.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/LocalPaths.h"

namespace fs = std::filesystem;

namespace {

// Upper limit of images tried for one cell. A cell that none of these nearest images sees gets no
// point, even if an image farther away sees it.
constexpr int kCandidateImages = 8;
constexpr int kRowsPerPump = 10;

void* KitHandle(uint64_t handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(handle)); }

// A DSM cell that became a point, with the image chosen to colour it.
struct KeptPoint {
  // Ground coordinates of the cell's centre; the block's corner is subtracted only when the point
  // is stored.
  double x, y, z;
  int image;           // position in the image order
  double column, row;  // its pixel in that image
};

// The pixels that one image must give in a block, and the window read to give them.
struct ImageWindow {
  // The bounds start inverted, so the first Widen sets both ends: a first column of 100.7 becomes
  // minimum and maximum alike.
  double minColumn = std::numeric_limits<double>::max(), maxColumn = -1.0;
  double minRow = std::numeric_limits<double>::max(), maxRow = -1.0;
  int left = 0, top = 0;
  cv::Mat pixels;  // 8-bit, one channel per band; empty when not read

  void Widen(double column, double row) {
    minColumn = std::min(minColumn, column);
    maxColumn = std::max(maxColumn, column);
    minRow = std::min(minRow, row);
    maxRow = std::max(maxRow, row);
  }
};

// Works one area's DSM. The area's document must not be null, since the constructor binds a
// reference to it, and the dataset must stay open for as long as the builder lives. Building the
// centre set already uses the progress bar, so Run sets the bar's range anew.
class CPointCloudBuilder {
 public:
  CPointCloudBuilder(CReconstructionArea& area, GDALDataset* dsm, CProgressCtrl* progress, int* abortFlag)
      : m_Area(area),
        m_Doc(*area.m_pDoc),
        m_Dsm(dsm),
        m_Progress(progress),
        m_Abort(abortFlag),
        m_Layout(ChooseCloudColourLayout(m_Doc)),
        m_Centres(m_Doc, progress) {
    // The result is not tested because BuildPointCloud makes the same call first and builds
    // nothing when it fails.
    dsm->GetGeoTransform(m_Gt);
    // The band count becomes a channel count and a component count, which must be at least one.
    if (m_Layout.bands < 1) m_Layout.bands = 1;
    // Sized once for a full block. A smaller block at the DSM's edge fills the front of the
    // buffer, its rows packed at the block's own width.
    m_Cells.resize(static_cast<size_t>(kDsmBlockCells) * kDsmBlockCells);
    m_Kept.reserve(m_Cells.size());
  }

  // Adds to points block by block, so the caller keeps what was counted before an abort.
  void Run(uint64_t drawing, uint64_t layer, long long& points) {
    const std::vector<DsmBlock> blocks = TileDsmIntoBlocks(m_Dsm->GetRasterXSize(), m_Dsm->GetRasterYSize());
    if (m_Progress) {
      m_Progress->SetRange32(0, static_cast<int>(blocks.size()));
      if (auto* timed = dynamic_cast<TProgressTimeToComplete*>(m_Progress)) timed->RestartClock();
    }
    quivane::clouds::CBlockRectangles rectangles(KitHandle(drawing), KitHandle(layer));
    for (size_t k = 0; k < blocks.size(); ++k) {
      if (m_Progress) m_Progress->SetPos(static_cast<int>(k));
      GRV_PumpMessages();
      if (ReadSharedFlag(m_Abort) == 1) return;  // the rectangles erase themselves
      const DsmBlock& block = blocks[k];
      // The rectangle is given by its centre and size. With an origin x of 1000 and cells of 0.5,
      // a block at column 512 that is 512 wide has its centre at (512 + 256) * 0.5 + 1000 = 1384
      // and a width of 256. The row step is negative in a north-up raster, hence the absolute
      // value for the height.
      rectangles.Add((block.column + block.width * 0.5) * m_Gt[1] + m_Gt[0],
                     (block.row + block.height * 0.5) * m_Gt[5] + m_Gt[3], block.width * m_Gt[1],
                     block.height * std::fabs(m_Gt[5]));
      points += BuildBlock(block);
    }
    rectangles.FinishLast();
    if (m_Progress) m_Progress->SetPos(0);
  }

 private:
  // The points of one block's tile file (0 when the block gives no file).
  long long BuildBlock(const DsmBlock& block) {
    // A block without points writes no file, so a later run works it again. A file whose header
    // cannot be read falls through and is built anew.
    const fs::path tile = m_Area.GridFolder() / DsmBlockTileName(block).GetString();
    std::error_code error;
    if (fs::exists(tile, error)) {
      double bounds[6];
      int count = 0;
      if (CCloud::ReadCloudProp(tile.c_str(), bounds, count)) return count;
    }
    // A failed read costs this block alone; the run goes on with the next one.
    if (m_Dsm->GetRasterBand(1)->RasterIO(GF_Read, block.column, block.row, block.width, block.height,
                                          m_Cells.data(), block.width, block.height, GDT_Float32, 0,
                                          0) != CE_None)
      return 0;
    // Choosing the images for the whole block first lets each image be opened once per block, for
    // one window that spans the pixels needed from it.
    CollectPoints(block);
    if (m_Kept.empty()) return 0;
    ReadImageWindows();
    return WriteTile(block, tile);
  }

  // Fills m_Kept and m_Windows together: a kept point has widened the window of its image, which
  // WriteTile relies on.
  void CollectPoints(const DsmBlock& block) {
    m_Kept.clear();
    m_Windows.clear();
    const bool passports = !m_Doc.m_Passports.IsEmpty();
    std::vector<CImageCentreSet::Centre> candidates;
    for (int row = 0; row < block.height; ++row) {
      if (row % kRowsPerPump == 0) GRV_PumpMessages();
      for (int column = 0; column < block.width; ++column) {
        const float z = m_Cells[static_cast<size_t>(row) * block.width + column];
        if (z == kNoDataHeight || !std::isfinite(z)) continue;
        // The half cell moves the point from the cell's corner to its centre. With origin 1000,
        // cells of 0.5, block column 512 and column 3, x is 1000 + 515.5 * 0.5 = 1257.75.
        const double x = m_Gt[0] + (block.column + column + 0.5) * m_Gt[1];
        const double y = m_Gt[3] + (block.row + row + 0.5) * m_Gt[5];
        if (passports) {
          m_Centres.FindNearest(x, y, kCandidateImages, candidates);
        } else {
          // Without passports no search is made: the first centre of the set is the sole
          // candidate. An empty set gives index -1, which leaves no candidates and so no point.
          candidates.assign(1, m_Centres.First());
          if (candidates[0].imageIndex < 0) candidates.clear();
        }
        KeptPoint point{x, y, z, -1, 0.0, 0.0};
        if (ChooseImage(candidates, point)) {
          m_Kept.push_back(point);
          m_Windows[point.image].Widen(point.column, point.row);
        }
      }
    }
  }

  // Tries the candidates in order, each that lies strictly nearer than the best found so far.
  bool ChooseImage(const std::vector<CImageCentreSet::Centre>& candidates, KeptPoint& point) const {
    // With candidates at 10, 12 and 15 where the first does not see the point, the second is taken
    // at 12 and the third is passed over without being projected. A candidate that fails leaves
    // the point untouched, so image stays -1 when none succeeds.
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const CImageCentreSet::Centre& centre : candidates) {
      const double distance = std::hypot(centre.x - point.x, centre.y - point.y);
      if (!(distance < bestDistance)) continue;
      const CVorlImage* image = ImageAt(centre.imageIndex);
      Wml::Point2<double> pixel;
      if (!image || !ProjectIntoImage(m_Doc, *image, Wml::Point3<double>(point.x, point.y, point.z), pixel))
        continue;
      bestDistance = distance;
      point.image = centre.imageIndex;
      point.column = pixel.X();
      point.row = pixel.Y();
    }
    return point.image >= 0;
  }

  // Null for an index outside the image order; callers test the result before using it.
  const CVorlImage* ImageAt(int index) const {
    if (index < 0 || index >= m_Doc.m_ImageOrder.GetSize()) return nullptr;
    return m_Doc.FindImage(m_Doc.m_ImageOrder[index]);
  }

  // An image that cannot be found, opened or read leaves its window's pixels empty. Its points are
  // still written, with zero bytes as their source colour.
  void ReadImageWindows() {
    for (auto& [index, window] : m_Windows) {
      const CVorlImage* image = ImageAt(index);
      const GDALDatasetUniquePtr dataset(image ? OpenLocalRaster(image->m_Path) : nullptr);
      if (!dataset) continue;
      // Fractions are cut off and the box is held inside the image. Columns from 100.7 to 230.2
      // give left 100 and right 230, a width of 131.
      const int left = std::max(0, static_cast<int>(window.minColumn));
      const int top = std::max(0, static_cast<int>(window.minRow));
      const int right = std::min(image->m_Width - 1, static_cast<int>(window.maxColumn));
      const int bottom = std::min(image->m_Height - 1, static_cast<int>(window.maxRow));
      // Inclusive: every pixel of the box, so the points at its edges find theirs.
      const int width = right - left + 1, height = bottom - top + 1;
      if (width >= 1 && height >= 1) {
        cv::Mat pixels(height, width, CV_8UC(m_Layout.bands), cv::Scalar::all(0));
        // The header shares the matrix's memory, so what is extracted through it lands in pixels
        // without a copy.
        IplImage header = cvIplImage(pixels);
        const CvRect rect = cvRect(left, top, width, height);
        if (GDALExtractROI(dataset.get(), &header, &rect, kExtractColour8, nullptr)) {
          // Set only after a successful read. The matrix is reference counted, so the window keeps
          // the buffer alive beyond this loop.
          window.pixels = pixels;
          window.left = left;
          window.top = top;
        }
      }
      GRV_PumpMessages();
    }
  }

  // Returns the points written, or 0 when the writer fails, in which case the tile is not shown
  // either.
  long long WriteTile(const DsmBlock& block, const fs::path& tile) {
    // The height of the origin is 0, so heights are stored unshifted. In the example of block
    // column 512, the corner is at x 1256 and the point at 1257.75 is stored as 1.75.
    double origin[3] = {block.column * m_Gt[1] + m_Gt[0], block.row * m_Gt[5] + m_Gt[3], 0.0};
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints holds floats unless told otherwise.
    points->SetDataTypeToDouble();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName(m_Layout.arrayName);
    colours->SetNumberOfComponents(m_Layout.bands);
    std::vector<unsigned char> none(static_cast<size_t>(m_Layout.bands), 0), stored(none.size());
    for (const KeptPoint& point : m_Kept) {
      points->InsertNextPoint(point.x - origin[0], point.y - origin[1], point.z);
      const ImageWindow& window = m_Windows[point.image];
      const int column = static_cast<int>(point.column - window.left);
      const int row = static_cast<int>(point.row - window.top);
      const unsigned char* bytes = none.data();
      // The test for empty pixels comes first, and the bounds test keeps the byte pointer inside
      // the window. Column 230.2 with left 100 reads window column 130, the last of 131.
      if (!window.pixels.empty() && column >= 0 && row >= 0 && column < window.pixels.cols &&
          row < window.pixels.rows)
        bytes = window.pixels.ptr<unsigned char>(row) + static_cast<size_t>(column) * m_Layout.bands;
      StoreColourBytes(bytes, m_Layout.bands, stored.data());
      for (int b = 0; b < m_Layout.bands; ++b) colours->InsertNextValue(stored[static_cast<size_t>(b)]);
    }
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(points);
    cloud->GetPointData()->AddArray(colours);
    if (!CCloud::WritePolyDataToCloud(cloud, tile.c_str(), origin)) return 0;
    ShowCloud(tile.c_str());
    return cloud->GetNumberOfPoints();
  }

  CReconstructionArea& m_Area;
  CLadrimoDoc& m_Doc;
  GDALDataset* m_Dsm;
  CProgressCtrl* m_Progress;
  int* m_Abort;
  CloudColourLayout m_Layout;
  CImageCentreSet m_Centres;
  // In GDAL's order: 0 and 3 are the corner, 1 and 5 the cell steps. The rotation terms 2 and 4
  // are not used, so the DSM must be aligned with the axes.
  double m_Gt[6] = {0, 1, 0, 0, 0, -1};
  std::vector<float> m_Cells;
  std::vector<KeptPoint> m_Kept;
  // Keyed by position in the image order, as KeptPoint::image is.
  std::map<int, ImageWindow> m_Windows;
};

}  // namespace

int BuildPointCloud(CReconstructionArea& area, CProgressCtrl* progress, int* abortFlag, uint64_t drawing,
                    uint64_t layer, int* pointCount) {
  // Set before the first return, so a caller reads 0 after a refusal.
  if (pointCount) *pointCount = 0;
  if (!area.m_pDoc) return 0;
  const fs::path dsmPath = area.AreaFolder() / (area.m_Name + "_DSM.gtif").GetString();
  std::error_code error;
  if (area.AreaFolder().empty() || !fs::is_regular_file(dsmPath, error)) return 0;
  const fs::path grid = area.GridFolder();
  // The error is not read here; the directory test below decides, and it also accepts a folder
  // that already existed.
  fs::create_directories(grid, error);
  if (!fs::is_directory(grid, error)) return 0;

  const GDALDatasetUniquePtr dsm(GDALDataset::Open(dsmPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dsm) return 0;
  double gt[6];
  // The order matters: band 1 is asked for its type only once the raster is known to have exactly
  // one band.
  const bool usable = dsm->GetRasterCount() == 1 &&
                      dsm->GetRasterBand(1)->GetRasterDataType() == GDT_Float32 &&
                      dsm->GetGeoTransform(gt) == CE_None;
  long long points = 0;
  if (usable) {
    CPointCloudBuilder builder(area, dsm.get(), progress, abortFlag);
    builder.Run(drawing, layer, points);
  }
  // The sum is kept in 64 bits and capped for the int result: 3,000,000,000 points are reported as
  // 2,147,483,647.
  if (pointCount)
    *pointCount = static_cast<int>(std::min<long long>(points, std::numeric_limits<int>::max()));
  return usable ? 1 : 0;
}
