// Rasterisation of a triangulated point cloud into a height grid over a tile.
#include "engine/reconstruction/stages/PolyDataToDEM.h"

#include <opencv2/core/core_c.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>

#include "engine/common/ImageRows.h"
#include "engine/common/NoDataHeight.h"
#include "platform/maths/WmlMath.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

// Each triangle is enlarged by this many cells around its centroid.
constexpr double kEnlargeCells = 2.0;

using Point = Wml::Point3<double>;

// What RasteriseTriangle needs to place cells: the image, borrowed from PolyDataToDEM, the grid's
// upper-left corner (xmin, ymax) and the side of a square cell.
struct Grid {
  IplImage* image;
  double xmin, ymax, cell;
};

// Crossing-number test of (x, y) against a polygon in plan, edges taken as (a, b) pairs.
bool InsideInPlan(const Point (&edges)[3][2], double x, double y) {
  bool inside = false;
  for (const auto& edge : edges) {
    const Point& a = edge[0];
    const Point& b = edge[1];
    // Each edge is half-open in y, so a vertex shared by two edges is not counted twice at its
    // height. A horizontal edge fails both tests, which also keeps the division below from meeting
    // a zero difference.
    if (((a.Y() <= y && y < b.Y()) || (b.Y() <= y && y < a.Y())) &&
        x < a.X() + (b.X() - a.X()) * (y - a.Y()) / (b.Y() - a.Y()))
      inside = !inside;
  }
  return inside;
}

// Tests cell centres against the enlarged triangle but visits only the box of the original one, so
// the enlargement fills cells near slanted edges without spreading past the box. Heights there are
// extrapolated from the same plane.
void RasteriseTriangle(const Grid& grid, const Point (&p)[3]) {
  // Plane through the vertices; a vertical plane has no height to give.
  const Wml::Vector3<double> side1 = p[1] - p[0], side2 = p[2] - p[0];
  const Wml::Vector3<double> normal = side1.Cross(side2);
  // The z component is twice the signed plan area, and the height formula divides by it. NaN does
  // not equal 0, so it needs the separate finite test.
  if (normal.Z() == 0.0 || !std::isfinite(normal.Z())) return;

  const Point centroid((p[0].X() + p[1].X() + p[2].X()) / 3.0, (p[0].Y() + p[1].Y() + p[2].Y()) / 3.0,
                       (p[0].Z() + p[1].Z() + p[2].Z()) / 3.0);
  Point enlarged[3];
  for (int k = 0; k < 3; ++k) {
    const Wml::Vector3<double> away = p[k] - centroid;
    const double length = away.Length();
    // Written as a negation so that a NaN length is refused along with zero, before the division.
    if (!(length > 0.0)) return;
    // With 0.5 cells, a vertex 6 from the centroid moves to 7. The length is spatial, so a steep
    // triangle grows by less than two cells in plan.
    enlarged[k] = centroid + away * ((length + kEnlargeCells * grid.cell) / length);
  }
  const Point edges[3][2] = {
      {enlarged[0], enlarged[2]}, {enlarged[1], enlarged[0]}, {enlarged[2], enlarged[1]}};

  const double boxMinX = std::min({p[0].X(), p[1].X(), p[2].X()});
  const double boxMaxX = std::max({p[0].X(), p[1].X(), p[2].X()});
  const double boxMinY = std::min({p[0].Y(), p[1].Y(), p[2].Y()});
  const double boxMaxY = std::max({p[0].Y(), p[1].Y(), p[2].Y()});
  // Cells whose centres lie in the plan box (halves to even), without the outermost ring.
  const int width = grid.image->width, height = grid.image->height;
  // Rounding works because centres lie half a cell in. With xmin 100 and cell 2, a box from 104.5
  // to 108.2 gives c0 = 2 and c1 = 4: columns 2 and 3, centred at 105 and 107.
  const int c0 = std::max(1, static_cast<int>(std::nearbyint((boxMinX - grid.xmin) / grid.cell)));
  const int c1 = std::min(width - 1, static_cast<int>(std::nearbyint((boxMaxX - grid.xmin) / grid.cell)));
  // Rows count downwards from ymax, so the largest y gives the first row.
  const int r0 = std::max(1, static_cast<int>(std::nearbyint((grid.ymax - boxMaxY) / grid.cell)));
  const int r1 = std::min(height - 1, static_cast<int>(std::nearbyint((grid.ymax - boxMinY) / grid.cell)));

  // The upper limits are exclusive. A triangle outside the grid, or too small to reach a centre,
  // gives an empty span and writes nothing.
  for (int row = r0; row < r1; ++row) {
    const double y = grid.ymax - (row + 0.5) * grid.cell;
    float* cells = quivane::FloatRow(grid.image, row);
    for (int column = c0; column < c1; ++column) {
      const double x = grid.xmin + (column + 0.5) * grid.cell;
      if (!InsideInPlan(edges, x, y)) continue;
      // Where the vertical line through the cell centre meets the plane.
      const double z =
          centroid.Z() - (normal.X() * (x - centroid.X()) + normal.Y() * (y - centroid.Y())) / normal.Z();
      cells[column] = static_cast<float>(z);
    }
  }
}

}  // namespace

IplImage* PolyDataToDEM(vtkPolyData* cloud, double cellSize, const double* bounds) {
  if (!cloud || !bounds || !(cellSize > 0.0)) return nullptr;
  const double columns = (bounds[1] - bounds[0]) / cellSize, rows = (bounds[3] - bounds[2]) / cellSize;
  // The negated tests also refuse NaN, and the upper limits keep the casts to int in range. A
  // result of 10.7 columns becomes 10, leaving the remainder uncovered at the east edge; for rows
  // it is the south edge.
  if (!(columns >= 1.0) || !(rows >= 1.0) || columns > 1.0e6 || rows > 1.0e6) return nullptr;
  IplImage* image =
      cvCreateImage(cvSize(static_cast<int>(columns), static_cast<int>(rows)), IPL_DEPTH_32F, 1);
  // Filled before any triangle, so cells that none reaches keep the no-data height.
  cvSet(image, cvScalarAll(kNoDataHeight));
  const Grid grid{image, bounds[0], bounds[3], cellSize};

  vtkCellArray* polygons = cloud->GetPolys();
  // A cloud without polygons or points still yields a grid, entirely no-data; null is kept for
  // unusable arguments.
  if (!polygons || !cloud->GetPoints()) return image;
  // NewIterator hands over a reference, which TakeSmartPointer adopts without adding another, so
  // the iterator is freed on return.
  auto cells = vtk::TakeSmartPointer(polygons->NewIterator());
  for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
    GRV_PumpMessages();
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    cells->GetCurrentCell(size, ids);
    if (size != 3) continue;
    Point p[3];
    for (int k = 0; k < 3; ++k) {
      double xyz[3];
      cloud->GetPoint(ids[k], xyz);
      p[k] = Point(xyz[0], xyz[1], xyz[2]);
    }
    RasteriseTriangle(grid, p);
  }
  return image;
}
