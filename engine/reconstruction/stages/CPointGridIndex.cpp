// Neighbour counts within a fixed radius over a point set, for the outlier filters.
#include "engine/reconstruction/stages/CPointGridIndex.h"

#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Columns per side at most; wider sets get wider columns (still at least one radius).
constexpr double kMaxColumnsPerSide = 2048.0;

// z as sorted inside a column: NaN last, so that the order is a strict weak ordering.
double SortKey(double z) { return std::isnan(z) ? HUGE_VAL : z; }

}  // namespace

CPointGridIndex::CPointGridIndex(vtkPoints* points, double radius)
    : m_Radius(std::max(0.0, radius)), m_RadiusSquared(m_Radius * m_Radius) {
  // A null set is treated as an empty one: the coordinate arrays stay empty and the grid is a
  // single cell.
  const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
  m_X.resize(static_cast<size_t>(count));
  m_Y.resize(static_cast<size_t>(count));
  m_Z.resize(static_cast<size_t>(count));
  double maxX = 0.0, maxY = 0.0;
  for (vtkIdType i = 0; i < count; ++i) {
    double p[3];
    points->GetPoint(i, p);
    m_X[static_cast<size_t>(i)] = p[0];
    m_Y[static_cast<size_t>(i)] = p[1];
    m_Z[static_cast<size_t>(i)] = p[2];
    // The first point seeds all four bounds, so the zeros they start from cannot stretch the box
    // to the origin.
    if (i == 0 || p[0] < m_MinX) m_MinX = p[0];
    if (i == 0 || p[1] < m_MinY) m_MinY = p[1];
    if (i == 0 || p[0] > maxX) maxX = p[0];
    if (i == 0 || p[1] > maxY) maxY = p[1];
  }
  const double extent = std::max(maxX - m_MinX, maxY - m_MinY);
  // The width must not drop below the radius, because CountWithin looks only one column to each
  // side. With radius 0.5, an extent of 100 gives 201 columns of width 0.5; an extent of 4096
  // widens them to 2, giving 2049 columns.
  m_Bucket = std::max(m_Radius, extent / kMaxColumnsPerSide);
  // Radius 0 with all points at one place in plan gives width 0, which would divide by zero below
  // and in ColumnOf.
  if (!(m_Bucket > 0.0) || !std::isfinite(m_Bucket)) m_Bucket = 1.0;
  m_Columns = std::isfinite(extent) ? static_cast<int>((maxX - m_MinX) / m_Bucket) + 1 : 1;
  m_Rows = std::isfinite(extent) ? static_cast<int>((maxY - m_MinY) / m_Bucket) + 1 : 1;

  // Counting sort of the points by cell, then by z inside each cell.
  const size_t cells = static_cast<size_t>(m_Columns) * static_cast<size_t>(m_Rows);
  m_Cell.resize(static_cast<size_t>(count));
  m_CellStart.assign(cells + 1, 0);
  for (size_t i = 0; i < m_Cell.size(); ++i) {
    m_Cell[i] = ColumnOf(m_Y[i], m_MinY, m_Rows) * m_Columns + ColumnOf(m_X[i], m_MinX, m_Columns);
    // Counts go one slot late so that the running sum turns them into start positions: counts 2,
    // 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
    ++m_CellStart[static_cast<size_t>(m_Cell[i]) + 1];
  }
  std::partial_sum(m_CellStart.begin(), m_CellStart.end(), m_CellStart.begin());
  // The write cursors are a copy, because m_CellStart must keep the starts for the sort and the
  // queries.
  std::vector<size_t> next(m_CellStart.begin(), m_CellStart.end() - 1);
  m_SortedIndex.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < m_Cell.size(); ++i) m_SortedIndex[next[static_cast<size_t>(m_Cell[i])]++] = i;
  for (size_t c = 0; c < cells; ++c) {
    std::sort(m_SortedIndex.begin() + static_cast<std::ptrdiff_t>(m_CellStart[c]),
              m_SortedIndex.begin() + static_cast<std::ptrdiff_t>(m_CellStart[c + 1]),
              [this](int64_t a, int64_t b) {
                const double za = SortKey(m_Z[static_cast<size_t>(a)]),
                             zb = SortKey(m_Z[static_cast<size_t>(b)]);
                // Equal heights are ordered by point index, so the result does not depend on the
                // sort implementation.
                return za < zb || (za == zb && a < b);
              });
  }
  m_SortedZ.resize(static_cast<size_t>(count));
  for (size_t k = 0; k < m_SortedIndex.size(); ++k)
    m_SortedZ[k] = SortKey(m_Z[static_cast<size_t>(m_SortedIndex[k])]);
}

// Clamps to the grid, so every value gets a valid column. The tests come before the cast because
// converting NaN or a value beyond the range of int is undefined.
int CPointGridIndex::ColumnOf(double value, double origin, int count) const {
  const double column = std::floor((value - origin) / m_Bucket);
  if (!(column >= 0.0)) return 0;  // also NaN
  if (column >= count - 1) return count - 1;
  return static_cast<int>(column);
}

int64_t CPointGridIndex::CountWithin(int64_t index, int64_t limit) const {
  const size_t i = static_cast<size_t>(index);
  const double x = m_X[i], y = m_Y[i], z = m_Z[i];
  // Undoes the row-major numbering: with 10 columns, cell 23 is row 2, column 3.
  const int column = m_Cell[i] % m_Columns, row = m_Cell[i] / m_Columns;
  int64_t found = 0;
  for (int r = std::max(0, row - 1); r <= std::min(m_Rows - 1, row + 1); ++r) {
    for (int c = std::max(0, column - 1); c <= std::min(m_Columns - 1, column + 1); ++c) {
      const size_t cell = static_cast<size_t>(r) * static_cast<size_t>(m_Columns) + static_cast<size_t>(c);
      const auto begin = m_SortedZ.begin() + static_cast<std::ptrdiff_t>(m_CellStart[cell]);
      const auto end = m_SortedZ.begin() + static_cast<std::ptrdiff_t>(m_CellStart[cell + 1]);
      // The z range only narrows the candidates; the full distance test inside the loop decides.
      for (auto it = std::lower_bound(begin, end, z - m_Radius); it != end && *it <= z + m_Radius; ++it) {
        const size_t other = static_cast<size_t>(m_SortedIndex[static_cast<size_t>(it - m_SortedZ.begin())]);
        // This takes the raw z, not the sort key, so a NaN makes the sum NaN, fails the test and
        // is not counted.
        const double dx = m_X[other] - x, dy = m_Y[other] - y, dz = m_Z[other] - z;
        if (dx * dx + dy * dy + dz * dz <= m_RadiusSquared && ++found >= limit) return found;
      }
    }
  }
  return found;
}
