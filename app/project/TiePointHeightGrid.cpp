// The height grid of a Gamrel project's tie points (rules in the header).
#include "app/project/TiePointHeightGrid.h"

#include <gdal_priv.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <numeric>
#include <random>
#include <system_error>

#include "app/project/GamrelTiePoints.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "engine/common/NoDataHeight.h"
#include "platform/delaunay/DLVDelaunay2D.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"
#include "platform/photogrammetry/PointInPolygon.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_System.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMaxMemoryMB = 4096.0;
constexpr double kMemoryReserveMB = 512.0;
constexpr double kLineHalfLength = 1000000.0;  // the vertical line met with each triangle's plane
constexpr int kOverviewLimit = 512;

// The overview factors 2, 4, ... while the larger side, halved again, stays above 512.
std::vector<int> OverviewFactors(int columns, int rows) {
  // A larger side of 3000 gives 2 and 4: the halves 1500 and 750 are above 512, the next, 375, is
  // not. Integer halving makes 1025 into 512, so a grid up to that size gets no overviews.
  std::vector<int> factors;
  int side = std::max(columns, rows);
  for (int factor = 2; side / 2 > kOverviewLimit; factor *= 2) {
    side /= 2;
    factors.push_back(factor);
  }
  return factors;
}

// A single-band Float32 GeoTIFF written under a temporary name and renamed over path. GDAL opens
// its file by name: it gets a temporary created exclusively (AtomicFile.h), never a link planted
// beside the grid.
bool WriteGrid(const CString& path, int columns, int rows, const double geoTransform[6], const CString& wkt,
               std::vector<float>& values) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!driver) return false;
  const fs::path target(path.GetString());
  RemoveStaleTemporaries(target.string());  // of runs that were killed
  const fs::path temporary = ClaimTemporaryBeside(target.string());
  if (temporary.empty()) return false;
  GDALDatasetUniquePtr dataset(driver->Create(temporary.c_str(), columns, rows, 1, GDT_Float32, nullptr));
  if (!dataset) {
    RemoveQuietly(temporary);
    return false;
  }
  double transform[6];
  std::copy(geoTransform, geoTransform + 6, transform);
  dataset->SetGeoTransform(transform);
  if (!wkt.IsEmpty()) dataset->SetProjection(wkt);
  GDALRasterBand* band = dataset->GetRasterBand(1);
  band->SetNoDataValue(kNoDataHeight);
  bool written = band->RasterIO(GF_Write, 0, 0, columns, rows, values.data(), columns, rows, GDT_Float32, 0,
                                0, nullptr) == CE_None;
  std::vector<int> factors = OverviewFactors(columns, rows);
  // The overviews are computed from the band just written, so they come after it, and a failed
  // write skips them on its way to the removal below.
  if (written && !factors.empty()) {
    written = dataset->BuildOverviews("NEAREST", static_cast<int>(factors.size()), factors.data(), 0, nullptr,
                                      nullptr, nullptr) == CE_None;
  }
  // Closing the dataset makes GDAL flush its cached blocks and let go of the file. It has to
  // happen before the rename, or an incomplete file could appear under the final name.
  dataset.reset();
  std::error_code error;
  if (written) fs::rename(temporary, target, error);
  if (!written || error) {
    RemoveQuietly(temporary);
    return false;
  }
  return true;
}

// The grid of one pass and how it is laid over the shifted frame.
struct CPassGrid {
  // left, top and cell describe the shifted frame of the points. Only heights are put back into
  // project coordinates here, through offsetZ, because the file's geotransform carries the X and Y
  // offsets. values is borrowed from the pass buffers of BuildDSMFromPointSubsets, with row 0 at
  // the largest Y.
  double left = 0.0, top = 0.0, cell = 1.0, offsetZ = 0.0;
  int columns = 0, rows = 0;
  float* values = nullptr;  // rows x columns, -9999 where no triangle reached
};

// A cell bound rounded to the nearest integer (halves to even), kept within lowest..highest.
int CellIndex(double value, int lowest, int highest) {
  // 2.5 becomes 2 and 3.5 becomes 4. The clamp works on doubles before the cast, so a vertex far
  // outside the grid cannot overflow the int. lowest must not exceed highest, which std::clamp
  // requires.
  return static_cast<int>(std::clamp(std::nearbyint(value), double(lowest), double(highest)));
}

// Rasterises one triangle (shifted frame) into the pass grid (rules in the header).
void RasteriseTriangle(const double p[3][3], CPassGrid& grid) {
  const double cx = (p[0][0] + p[1][0] + p[2][0]) / 3.0;
  const double cy = (p[0][1] + p[1][1] + p[2][1]) / 3.0;
  const double cz = (p[0][2] + p[1][2] + p[2][2]) / 3.0;
  // The plane of the three vertices, through their centroid.
  const double ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], uz = p[1][2] - p[0][2];
  const double vx = p[2][0] - p[0][0], vy = p[2][1] - p[0][1], vz = p[2][2] - p[0][2];
  // The cross product of two edges. nz is twice the triangle's signed area in plan, so it is also
  // zero when the vertices coincide or lie on one line in plan. The height formula below divides
  // by it.
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  if (nz == 0.0) return;  // a vertical plane: no vertical line meets it once

  double xs[3], ys[3];
  double minX = DBL_MAX, maxX = -DBL_MAX, minY = DBL_MAX, maxY = -DBL_MAX;
  for (int k = 0; k < 3; ++k) {
    minX = std::min(minX, p[k][0]);
    maxX = std::max(maxX, p[k][0]);
    minY = std::min(minY, p[k][1]);
    maxY = std::max(maxY, p[k][1]);
    const double dx = p[k][0] - cx, dy = p[k][1] - cy, dz = p[k][2] - cz;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The vertex moves two cells outward along its line in space, not in plan, so a steep triangle
    // grows less in plan. With cell 1, a vertex at dx 3, dz 4 has distance 5 and scale 7 / 5,
    // which takes dx to 4.2. The enlargement lets cell centres just outside an edge still receive
    // a height.
    const double scale = distance > 0.0 ? (distance + 2.0 * grid.cell) / distance : 0.0;
    xs[k] = cx + dx * scale;
    ys[k] = cy + dy * scale;
  }
  // Cells 1 to size - 2 only: the outermost ring of the grid is never written, and a grid of
  // fewer than three cells a side is all ring.
  if (grid.columns < 3 || grid.rows < 3) return;
  // The bounds come from the original vertices, so the enlarged outline cannot add cells beyond
  // this box. With left 0 and cell 10, X from 26 to 74 gives 3 and 7, that is columns 3 to 6; X
  // from 26 to 34 gives 3 and 3, no column at all. A triangle wholly beside the grid clamps both
  // bounds to the same value and writes nothing.
  const int firstColumn = CellIndex((minX - grid.left) / grid.cell, 1, grid.columns - 1);
  const int endColumn = CellIndex((maxX - grid.left) / grid.cell, 1, grid.columns - 1);
  // Rows count downwards from the top, so the largest Y gives the first row and the smallest Y the
  // end row.
  const int firstRow = CellIndex((grid.top - maxY) / grid.cell, 1, grid.rows - 1);
  const int endRow = CellIndex((grid.top - minY) / grid.cell, 1, grid.rows - 1);
  for (int row = firstRow; row < endRow; ++row) {
    const double y = grid.top - (row + 0.5) * grid.cell;
    for (int column = firstColumn; column < endColumn; ++column) {
      const double x = grid.left + (column + 0.5) * grid.cell;
      if (!point_in_polygon(3, xs, ys, x, y)) continue;
      // The plane's height at the cell centre. For the vertices (0, 0, 0), (10, 0, 0) and (0, 10,
      // 10) the normal is (0, -100, 100), and at y = 5 the formula gives z = 5.
      const double z = cz - (nx * (x - cx) + ny * (y - cy)) / nz;
      // The limit applies to the shifted height, before offsetZ is added. A nearly vertical
      // triangle can give such extreme heights; the cell then keeps what it had.
      if (std::fabs(z) > kLineHalfLength) continue;
      grid.values[static_cast<size_t>(row) * grid.columns + column] = static_cast<float>(z + grid.offsetZ);
    }
  }
}

// At most subsetSize of the points, drawn at random (the pass number seeds the draw, so a run
// can be repeated), with the eight points of a bounding triangulation: on the circle about the
// subset's bounding-box centre whose radius is the box's diagonal, at the centre's height.
vtkSmartPointer<vtkPolyData> RandomSubset(vtkPoints* points, int subsetSize, int pass) {
  const vtkIdType count = points->GetNumberOfPoints();
  std::vector<vtkIdType> ids(static_cast<size_t>(count));
  std::iota(ids.begin(), ids.end(), 0);
  // With no more points than subsetSize the draw is skipped and each pass starts from the same
  // full set. Otherwise std::sample picks without repetition, so no tie point enters a subset
  // twice.
  if (count > subsetSize) {
    std::vector<vtkIdType> chosen;
    chosen.reserve(static_cast<size_t>(subsetSize));
    // The unsigned product wraps, which is well defined, and gives each pass its own seed; pass 0
    // starts from 12345. The same draw is repeated only with the same standard library, since
    // std::sample's choice is not fixed by the standard.
    std::mt19937 random(static_cast<unsigned>(pass) * 2654435761u + 12345u);
    std::sample(ids.begin(), ids.end(), std::back_inserter(chosen), subsetSize, random);
    ids.swap(chosen);
  }
  vtkNew<vtkPoints> subset;
  subset->SetDataTypeToDouble();
  double bounds[6] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
  for (vtkIdType id : ids) {
    double p[3];
    points->GetPoint(id, p);
    subset->InsertNextPoint(p);
    for (int axis = 0; axis < 3; ++axis) {
      bounds[2 * axis] = std::min(bounds[2 * axis], p[axis]);
      bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], p[axis]);
    }
  }
  const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                            (bounds[4] + bounds[5]) / 2};
  // The whole diagonal is twice the distance from the centre to a corner of the box, so the subset
  // lies well inside the circle. Ranges of 30, 40 and 0 give radius 50, with the corners 25 away.
  const double radius = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                  (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                  (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
  // These points join the subset as ordinary points, and RunPass sets no triangle aside for
  // touching them. Cells beyond the outermost tie points can therefore get heights that slope
  // towards the centre's height.
  for (int k = 0; k < 8; ++k) {
    const double angle = k * M_PI / 4.0;
    subset->InsertNextPoint(centre[0] + radius * std::cos(angle), centre[1] + radius * std::sin(angle),
                            centre[2]);
  }
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(subset);
  return polyData;
}

// One pass: a random subset triangulated and rasterised into grid.values (already -9999).
void RunPass(vtkPoints* points, int subsetSize, int pass, CPassGrid& grid) {
  vtkSmartPointer<vtkPolyData> subset = RandomSubset(points, subsetSize, pass);
  vtkSmartPointer<vtkPolyData> triangles;
  // TakeReference adopts the reference that the call returns without adding another, so the result
  // is freed with the smart pointer. A null result leaves the pass at -9999 throughout, and
  // CombinePasses then passes over it.
  triangles.TakeReference(DLV_Delaunay2D(subset, 0.0, 0));
  if (!triangles || !triangles->GetPolys()) return;
  vtkNew<vtkIdList> cell;
  vtkCellArray* polys = triangles->GetPolys();
  polys->InitTraversal();
  while (polys->GetNextCell(cell)) {
    if (cell->GetNumberOfIds() != 3) continue;
    double p[3][3];
    for (int k = 0; k < 3; ++k) triangles->GetPoint(cell->GetId(k), p[k]);
    RasteriseTriangle(p, grid);
  }
}

// The sixteen pass grids into one: per cell the mean of the values near the mean (header).
void CombinePasses(const std::vector<std::vector<float>>& passes, double secondStep,
                   std::vector<float>& result) {
  const size_t cells = result.size();
  // Fifteen passes at 100 and one at 116 have mean 101 and deviation sqrt(240 / 16), about 3.87.
  // The limit is then about 7.75, the 116 is left out and the cell becomes 100. Cells no triangle
  // reached still hold the exact fill value, so comparing for equality is enough.
  for (size_t i = 0; i < cells; ++i) {
    float sum = 0.0f;
    int count = 0;
    for (const auto& pass : passes) {
      if (pass[i] != kNoDataHeight) {
        sum += pass[i];
        ++count;
      }
    }
    if (count == 0) {
      result[i] = kNoDataHeight;
      continue;
    }
    const float mean = sum / static_cast<float>(count);
    float squares = 0.0f;
    for (const auto& pass : passes) {
      if (pass[i] != kNoDataHeight) squares += (pass[i] - mean) * (pass[i] - mean);
    }
    // Zero squares mean a single value or equal ones. The limit can then be 0, and the test below
    // keeps them because it uses <= rather than <.
    const float deviation = squares == 0.0f ? 0.0f : std::sqrt(squares / static_cast<float>(count));
    const float limit = secondStep < 100.0 ? 2.0f * deviation : 1.0f;
    float kept = 0.0f;
    int keptCount = 0;
    for (const auto& pass : passes) {
      if (pass[i] != kNoDataHeight && std::fabs(pass[i] - mean) <= limit) {
        kept += pass[i];
        ++keptCount;
      }
    }
    // The fixed limit can leave nothing: eight passes at 10 and eight at 20 have mean 15, none
    // lies within 1.0 of it, and the cell becomes no-data instead of dividing by zero.
    result[i] = keptCount > 0 ? kept / static_cast<float>(keptCount) : kNoDataHeight;
  }
}

// The free memory in megabytes, as the tools library reports it.
double FreeMemoryMB() { return std::atof(GRV_GetFreeRam().GetString()); }

// A polydata of the points (shifted by -shift), one vertex cell each.
vtkSmartPointer<vtkPolyData> MakePointSet(const std::vector<Wml::Point3<double>>& points,
                                          const Wml::Point3<double>& shift) {
  // vtkPoints stores floats unless told otherwise. The tiled route passes unshifted coordinates,
  // and near 5,000,000 a float can only step by 0.5.
  vtkNew<vtkPoints> vtkPts;
  vtkPts->SetDataTypeToDouble();
  vtkNew<vtkCellArray> vertices;
  for (const auto& p : points) {
    const vtkIdType id = vtkPts->InsertNextPoint(p.X() - shift.X(), p.Y() - shift.Y(), p.Z() - shift.Z());
    vertices->InsertNextCell(1, &id);
  }
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(vtkPts);
  polyData->SetVerts(vertices);
  return polyData;
}

}  // namespace

bool PlanTiePointGrid(const std::vector<Wml::Point3<double>>& shiftedPoints,
                      const Wml::Point3<double>& offset, const std::vector<CTiePointGridImage>& images,
                      double freeMemoryMB, CTiePointGridPlan& plan) {
  // This also makes front() below valid, since the point list cannot be empty afterwards.
  if (shiftedPoints.size() < static_cast<size_t>(kTiePointSubsets)) return false;
  double extent[4] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
  std::vector<double> gsds;
  double largestGsd = 0.0;
  int largestSide = 0;
  for (const CTiePointGridImage& image : images) {
    // Written as negated comparisons so that NaN is turned away together with zero and negative
    // values.
    if (!(image.focalLength > 0.0) || !(image.pixelSize > 0.0)) continue;
    const double x = image.centre.X() - offset.X(), y = image.centre.Y() - offset.Y();
    // A plain scan over all the points for each image, so the cost is images times tie points. Of
    // equally near points the first one stays.
    const Wml::Point3<double>* nearest = &shiftedPoints.front();
    double best = DBL_MAX;
    for (const auto& point : shiftedPoints) {
      const double d = (point.X() - x) * (point.X() - x) + (point.Y() - y) * (point.Y() - y);
      if (d < best) {
        best = d;
        nearest = &point;
      }
    }
    extent[0] = std::min(extent[0], nearest->X());
    extent[1] = std::max(extent[1], nearest->X());
    extent[2] = std::min(extent[2], nearest->Y());
    extent[3] = std::max(extent[3], nearest->Y());
    // The tie point's height back in project coordinates, as the centre's is.
    const double gsd = (image.centre.Z() - (nearest->Z() + offset.Z())) / image.focalLength * image.pixelSize;
    // A centre 1000 above its tie point, with focal length 100 and pixel size 0.005, gives 0.05. A
    // centre below the ground gives a negative value, which still takes part in the median but
    // cannot pull largestGsd under 0.
    gsds.push_back(gsd);
    largestGsd = std::max(largestGsd, gsd);
    largestSide = std::max({largestSide, image.width, image.height});
  }
  if (gsds.empty()) return false;
  std::sort(gsds.begin(), gsds.end());
  // An even count takes the upper of the two middle values: 0.04, 0.05, 0.06 and 0.08 give 0.06
  // and a cell of 15.
  plan.cellSize = gsds[gsds.size() / 2] * kTiePointCellFactor;
  if (!std::isfinite(plan.cellSize) || plan.cellSize <= 0.0) return false;
  plan.secondStep = 2.0 * plan.cellSize;

  double bounds[4] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
  for (const auto& point : shiftedPoints) {
    bounds[0] = std::min(bounds[0], point.X());
    bounds[1] = std::max(bounds[1], point.X());
    bounds[2] = std::min(bounds[2], point.Y());
    bounds[3] = std::max(bounds[3], point.Y());
  }
  const double columns = std::trunc((bounds[1] - bounds[0]) / plan.cellSize);
  const double rows = std::trunc((bounds[3] - bounds[2]) / plan.cellSize);
  // The 4 is the size of a float in bytes. 8192 rows by 8192 columns need 8 x 8 x 4 x 16 = 4096
  // MB, which is not yet above the fixed limit.
  plan.memoryNeedMB = (rows / 1024.0) * (columns / 1024.0) * 4.0 * kTiePointSubsets;
  // When the free memory is given as 0, the first comparison is against -512, so the tiled way is
  // chosen.
  plan.tiled = plan.memoryNeedMB > freeMemoryMB - kMemoryReserveMB || plan.memoryNeedMB > kMaxMemoryMB;
  // Bounds of 1000 by 600 with a second step of 25 give 40 x 24 = 960 points. The clamp comes
  // before the cast, so a vast area cannot overflow the int and a narrow strip still gets 16.
  const double squares =
      std::trunc(((bounds[3] - bounds[2]) / plan.secondStep) * ((bounds[1] - bounds[0]) / plan.secondStep));
  plan.subsetSize = static_cast<int>(std::clamp(squares, double(kTiePointSubsets), double(INT32_MAX)));

  // The largest side and the largest sample distance may come from different images. 8000 pixels
  // at 0.05 widen each side by 800.
  const double margin = largestSide * largestGsd * 2.0;
  plan.extent[0] = extent[0] - margin;
  plan.extent[1] = extent[1] + margin;
  plan.extent[2] = extent[2] - margin;
  plan.extent[3] = extent[3] + margin;
  return true;
}

int BuildDSMFromPointSubsets(vtkPolyData* points, const double extent[4], const double offset[3],
                             double cellSize, int subsetSize, double secondStep, CString outputPath,
                             CString wkt) {
  if (!points || !points->GetPoints() || !(cellSize > 0.0) || subsetSize < 3) return 0;
  const double columnsValue = std::trunc((extent[1] - extent[0]) / cellSize);
  const double rowsValue = std::trunc((extent[3] - extent[2]) / cellSize);
  // Counts and product are checked as doubles, before the casts that could overflow. The negated
  // test also rejects NaN from an unusable extent.
  if (!(columnsValue >= 1.0 && rowsValue >= 1.0) || columnsValue * rowsValue > double(INT32_MAX)) return 0;
  const int columns = static_cast<int>(columnsValue), rows = static_cast<int>(rowsValue);
  const double geoTransform[6] = {extent[0] + offset[0], cellSize, 0.0,
                                  extent[3] + offset[1], 0.0,      -cellSize};

  std::vector<std::vector<float>> passes;
  std::vector<float> result;
  try {
    // All buffers are claimed before any pass runs, so a shortage of memory ends here with no file
    // begun. The fill with -9999 is what RunPass and CombinePasses rely on to tell untouched
    // cells.
    passes.assign(kTiePointSubsets, std::vector<float>(static_cast<size_t>(columns) * rows, kNoDataHeight));
    result.assign(static_cast<size_t>(columns) * rows, kNoDataHeight);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int pass = 0; pass < kTiePointSubsets; ++pass) {
    // Window messages are handled here, so other handlers of the program can run between two
    // passes.
    GRV_PumpMessages();
    CPassGrid grid;
    grid.left = extent[0];
    grid.top = extent[3];
    grid.cell = cellSize;
    grid.offsetZ = offset[2];
    grid.columns = columns;
    grid.rows = rows;
    grid.values = passes[pass].data();
    RunPass(points->GetPoints(), subsetSize, pass, grid);
  }
  CombinePasses(passes, secondStep, result);
  // Frees the sixteen pass grids before the file is written; only the combined grid is still
  // needed.
  passes.clear();
  GRV_PumpMessages();
  GRV_PumpMessages();
  return WriteGrid(outputPath, columns, rows, geoTransform, wkt, result) ? 1 : 0;
}

int ExportPolyDataToGeoTiff(vtkPolyData* points, double cellSize, double secondStep, CString outputPath,
                            CString wkt) {
  if (!points || points->GetNumberOfPoints() < kTiePointSubsets || !(secondStep > 0.0) ||
      !GetGDALDriverManager()->GetDriverByName("GTiff")) {
    return 0;
  }
  GRV_PumpMessages();
  int result = PolyDataToGrid_Tiled(points, outputPath, cellSize, kTiePointSubsets, secondStep, nullptr,
                                    nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, 0, nullptr, 2, 0.0, 0.0);
  GRV_PumpMessages();
  // Only a grid the library reports as made is reopened. The dataset closes at the end of this
  // block, which brings the coordinate system into the file.
  if (result && !wkt.IsEmpty()) {
    // The library writes no coordinate system: the grid takes the project's.
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(outputPath, GDAL_OF_RASTER | GDAL_OF_UPDATE));
    result = dataset && dataset->SetProjection(wkt) == CE_None ? 1 : 0;
  }
  return result;
}

CString BuildTiePointHeightGrid(const fs::path& gbxPath, const std::vector<CTiePointGridImage>& images,
                                const CString& outputPath, const CString& wkt) {
  const Wml::Point3<double> offset = ReadGamrelOffset(GamrelOffsetPath(gbxPath));
  std::vector<Wml::Point3<double>> tiePoints;
  // The tie points are kept in both frames: planning uses the shifted copy, while each route below
  // builds its own point set from the originals.
  if (!ReadGamrelTiePoints(GamrelTiePointPath(gbxPath), tiePoints)) return CString();
  std::vector<Wml::Point3<double>> shifted;
  shifted.reserve(tiePoints.size());
  for (const auto& p : tiePoints)
    shifted.emplace_back(p.X() - offset.X(), p.Y() - offset.Y(), p.Z() - offset.Z());

  CTiePointGridPlan plan;
  if (!PlanTiePointGrid(shifted, offset, images, FreeMemoryMB(), plan)) return CString();
  if (plan.tiled) {
    // The library grids absolute coordinates: the points go in unshifted.
    ExportPolyDataToGeoTiff(MakePointSet(tiePoints, Wml::Point3<double>(0, 0, 0)), plan.cellSize,
                            plan.secondStep, outputPath, wkt);
  } else {
    // MakePointSet takes the offset away and these values put it back. With offset Z 300, a tie
    // point at 350 is triangulated at 50, and its surroundings are written near 350.
    const double offsetValues[3] = {offset.X(), offset.Y(), offset.Z()};
    BuildDSMFromPointSubsets(MakePointSet(tiePoints, offset), plan.extent, offsetValues, plan.cellSize,
                             plan.subsetSize, plan.secondStep, outputPath, wkt);
  }
  // The path comes back whatever the chosen route returned, so it says that a grid was attempted,
  // not that the file exists.
  return outputPath;
}
