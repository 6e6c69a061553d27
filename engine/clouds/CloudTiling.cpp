/*
 * Cuts one large cloud held in memory into tiles of 200 x 200 cells and stores each tile that
 * received points as a polydata file with a text profile beside it. WriteCloudTiles drives the
 * work: LayTiles fixes the rectangles, SortIntoTiles gives each point to at most one of them
 * through TileOf, and the tiles are then written from the last to the first. A tile's number is
 * its index both in the layout and in the sorted point lists, so the two must keep the same order.
 */
#include "engine/clouds/CloudTiling.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkErrorCode.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataWriter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "engine/clouds/CGridProgress.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CProfileFile.h"
#include "platform/mfc/FilePaths.h"
#include "platform/tools/GRVTools.h"

namespace quivane::clouds {

namespace {

constexpr int kPointsPerPump = 100;

// Tiles are numbered along a row from xmin eastward, then row by row from ymin, so a tile's number
// is row x columns + column: with 3 columns, tile 5 lies in row 1, column 2.
struct TileLayout {
  int columns = 0;
  int rows = 0;
  std::vector<Bounds3d> bounds;  // by tile number
  std::vector<int> tileRow;      // the row of 200-cell tiles of each tile
};

// Only whole cells count: with c = 1, a cloud of 500.7 x 450 units has 500 x 450 cells, hence 3
// columns and 3 rows, the last column 100 cells wide and the last row 50 high. An extent below one
// cell lays no tile and still returns true.
bool LayTiles(const double cloudBounds[6], double c, TileLayout& layout) {
  const double nx = std::trunc((cloudBounds[1] - cloudBounds[0]) / c);
  const double ny = std::trunc((cloudBounds[3] - cloudBounds[2]) / c);
  // The test is negated so that NaN, which fails every comparison, is refused too. It has to come
  // before the casts, which are undefined for values an int cannot hold.
  if (!(nx >= 0 && ny >= 0 && nx < std::numeric_limits<int>::max() && ny < std::numeric_limits<int>::max())) {
    return false;
  }
  const int cellsX = static_cast<int>(nx);
  const int cellsY = static_cast<int>(ny);
  layout.columns = (cellsX + kCloudTileCells - 1) / kCloudTileCells;
  layout.rows = (cellsY + kCloudTileCells - 1) / kCloudTileCells;
  // Multiplied as double because the product of two int counts could overflow, and tested before
  // the vectors start to grow.
  if (static_cast<double>(layout.columns) * layout.rows > 1e8) return false;
  for (int r0 = 0; r0 < cellsY; r0 += kCloudTileCells) {
    for (int c0 = 0; c0 < cellsX; c0 += kCloudTileCells) {
      Bounds3d tile;
      tile.MinX = cloudBounds[0] + c0 * c;
      tile.MaxX = tile.MinX + std::min(cellsX - c0, kCloudTileCells) * c;
      tile.MinY = cloudBounds[2] + r0 * c;
      tile.MaxY = tile.MinY + std::min(cellsY - r0, kCloudTileCells) * c;
      tile.MinZ = cloudBounds[4];
      tile.MaxZ = cloudBounds[5];
      layout.bounds.push_back(tile);
      layout.tileRow.push_back(r0 / kCloudTileCells);
    }
  }
  return true;
}

// Borders belong to the tile, so a point on a shared edge is held by two tiles and one on a shared
// corner by four; the search order in TileOf decides between them.
bool Holds(const Bounds3d& tile, double x, double y) {
  return tile.MinX <= x && x <= tile.MaxX && tile.MinY <= y && y <= tile.MaxY;
}

// The highest-numbered tile holding the point, or -1: the tiles around the point's nominal tile,
// tried from the highest number down, as a scan of all tiles from the last would find it.
int TileOf(const TileLayout& layout, const double cloudBounds[6], double c, double x, double y) {
  const double side = kCloudTileCells * c;
  const double column = std::floor((x - cloudBounds[0]) / side);
  const double row = std::floor((y - cloudBounds[2]) / side);
  // A point on the cloud's far edge may divide to a column equal to layout.columns, so that value
  // passes: with 600 cells of size 1 from xmin = 0, x = 600 gives column 3, and the search finds
  // it in column 2, whose MaxX is 600. NaN ends here as -1, before the casts.
  if (!(column > -2 && row > -2 && column <= layout.columns && row <= layout.rows)) return -1;
  for (int r = static_cast<int>(row) + 1; r >= static_cast<int>(row) - 1; --r) {
    if (r < 0 || r >= layout.rows) continue;
    // With c = 1 and xmin = 0, x = 200 has nominal column 1: column 2 starts at 400 and fails,
    // column 1 takes the point, and column 0, which holds it too, is not reached.
    for (int k = static_cast<int>(column) + 1; k >= static_cast<int>(column) - 1; --k) {
      if (k < 0 || k >= layout.columns) continue;
      const int tile = r * layout.columns + k;
      if (Holds(layout.bounds[static_cast<size_t>(tile)], x, y)) return tile;
    }
  }
  return -1;
}

bool WriteTileProfile(const CloudTile& tile) {
  const Bounds3d& b = tile.bounds;
  const struct {
    const char* section;
    const char* key;
    double value;
  } entries[] = {{"PolyData Offset", "X", b.MinX},    {"PolyData Offset", "Y", b.MinY},
                 {"PolyData Offset", "Z", b.MinZ},    {"PolyData Bounds", "MinX", b.MinX},
                 {"PolyData Bounds", "MaxX", b.MaxX}, {"PolyData Bounds", "MinY", b.MinY},
                 {"PolyData Bounds", "MaxY", b.MaxY}, {"PolyData Bounds", "MinZ", b.MinZ},
                 {"PolyData Bounds", "MaxZ", b.MaxZ}};
  CProfileFile profile;
  for (const auto& entry : entries) {
    CString value;
    value.Format("%lf", entry.value);
    if (!profile.SetString(entry.section, entry.key, value)) return false;
  }
  return profile.Save(tile.profile.c_str()) != FALSE;
}

bool WriteTileFile(const CloudTile& tile, const std::vector<double>& relative) {
  const vtkIdType count = static_cast<vtkIdType>(relative.size() / 3);
  vtkNew<vtkPoints> points;
  // The type must be set before the points are sized: it decides which array is allocated, and the
  // cast to vtkDoubleArray below would give null for the default float array.
  points->SetDataTypeToDouble();
  points->SetNumberOfPoints(count);
  std::copy(relative.begin(), relative.end(), vtkDoubleArray::SafeDownCast(points->GetData())->GetPointer(0));
  vtkNew<vtkCellArray> vertices;
  for (vtkIdType i = 0; i < count; ++i) vertices->InsertNextCell(1, &i);
  vtkNew<vtkPolyData> polyData;
  polyData->SetPoints(points);
  polyData->SetVerts(vertices);
  // VTK writes by name: into a new file of ours, renamed over the tile's name once complete, so
  // that a link found in the tiles' folder is replaced rather than written through.
  const std::string temporary = ClaimTemporaryBeside(tile.file.string());
  if (temporary.empty()) return false;
  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetFileName(temporary.c_str());
  writer->SetInputData(polyData);
  writer->SetDataModeToBinary();
  const bool written = writer->Write() == 1 && writer->GetErrorCode() == vtkErrorCode::NoError;
  std::error_code error;
  if (written) std::filesystem::rename(temporary, tile.file, error);
  // A failed rename leaves the temporary behind just as a failed write does, so both cases remove
  // it.
  if (!written || error) RemoveQuietly(temporary);
  return written && !error;
}

// The points of the cloud by tile, relative to each tile's (MinX, MinY, MinZ).
std::vector<std::vector<double>> SortIntoTiles(vtkPolyData* cloud, const double cloudBounds[6],
                                               double cellSize, const TileLayout& layout,
                                               CGridProgress& progress) {
  const vtkIdType count = cloud->GetNumberOfPoints();
  std::vector<std::vector<double>> tilePoints(layout.bounds.size());
  // Progress positions are ints while VTK counts points in vtkIdType, so larger clouds are capped
  // here and at each SetPos.
  const int progressTotal = static_cast<int>(std::min<vtkIdType>(count, std::numeric_limits<int>::max()));
  progress.SetRange(progressTotal);
  vtkPoints* points = cloud->GetPoints();
  for (vtkIdType i = 0; i < count; ++i) {
    if (i % kPointsPerPump == 0) {
      progress.SetPos(static_cast<int>(std::min<vtkIdType>(i, progressTotal)));
      GRV_PumpMessages();
    }
    double p[3];
    points->GetPoint(i, p);
    const int tile = TileOf(layout, cloudBounds, cellSize, p[0], p[1]);
    if (tile < 0) continue;
    const Bounds3d& b = layout.bounds[static_cast<size_t>(tile)];
    std::vector<double>& target = tilePoints[static_cast<size_t>(tile)];
    target.insert(target.end(), {p[0] - b.MinX, p[1] - b.MinY, p[2] - b.MinZ});
  }
  return tilePoints;
}

}  // namespace

CStatus WriteCloudTiles(vtkPolyData* cloud, double cellSize, const std::filesystem::path& folder,
                        CGridProgress& progress, std::vector<CloudTile>& written) {
  double cloudBounds[6];
  cloud->GetBounds(cloudBounds);
  TileLayout layout;
  if (!LayTiles(cloudBounds, cellSize, layout)) return CStatus::Failed("the cloud spans too many cells");
  std::vector<std::vector<double>> tilePoints = SortIntoTiles(cloud, cloudBounds, cellSize, layout, progress);

  const int tileCount = static_cast<int>(layout.bounds.size());
  progress.SetRange(tileCount);
  for (int k = tileCount - 1; k >= 0; --k) {
    progress.SetPos(tileCount - 1 - k);
    GRV_PumpMessages();
    std::vector<double>& relative = tilePoints[static_cast<size_t>(k)];
    if (relative.empty()) continue;
    CloudTile tile;
    tile.bounds = layout.bounds[static_cast<size_t>(k)];
    const std::string name =
        "DTM_" + std::to_string(layout.tileRow[static_cast<size_t>(k)]) + "-" + std::to_string(k);
    tile.file = folder / (name + ".vtp");
    tile.profile = folder / (name + ".vtw");
    // Listed before anything is written, so that a tile whose file or profile fails halfway is
    // also among those the caller deletes.
    written.push_back(tile);
    if (!WriteTileFile(tile, relative) || !WriteTileProfile(tile))
      return CStatus::Failed("the temporary tile " + tile.file.string() + " cannot be written");
    // Swapping with an empty vector releases the memory; clear() would keep the capacity until the
    // whole run ends.
    std::vector<double>().swap(relative);  // the tile's points are on disk now
  }
  progress.SetPos(0);
  // This reverses the entire list, so `written` has to be empty on entry. After a failure it stays
  // in descending order.
  std::reverse(written.begin(), written.end());  // in tile order
  return CStatus::Ok();
}

}  // namespace quivane::clouds
