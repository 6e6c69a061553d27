// Neighbour counts within a fixed radius over a point set, for the outlier filters.
//
// The points are bucketed into square columns in x and y at least one radius wide, and sorted by z
// inside each column, so a query visits the 3 x 3 columns around its point and, in each, only the
// points whose z lies within the radius. Point clouds of a stereo pair are 2.5-D (one height per
// place), which keeps each column's z range short; any 3-D set gives correct counts, only slower.
//
// The index copies the coordinates; it is immutable after construction, so several threads may
// query one index at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class vtkPoints;

class CPointGridIndex {
 public:
  // points: the set (may be empty). radius: the query radius in the points' units (0 or more).
  CPointGridIndex(vtkPoints* points, double radius);

  // Number of points whose 3-D distance to point `index` is at most the radius, the point itself
  // included (a squared distance compared with the squared radius, as VTK's locators do). Counting
  // stops once it reaches `limit`, which is then returned.
  int64_t CountWithin(int64_t index, int64_t limit) const;

  int64_t GetPointCount() const { return static_cast<int64_t>(m_X.size()); }

 private:
  int ColumnOf(double value, double origin, int count) const;

  double m_Radius;
  double m_RadiusSquared;
  double m_Bucket = 1.0;  // column width, at least the radius
  double m_MinX = 0.0, m_MinY = 0.0;
  int m_Columns = 1, m_Rows = 1;
  std::vector<double> m_X, m_Y, m_Z;   // coordinates by point index
  std::vector<int> m_Cell;             // column of each point (row-major cell index)
  std::vector<size_t> m_CellStart;     // first sorted position of each cell, plus one end entry
  std::vector<double> m_SortedZ;       // z of the points in cell order, ascending within a cell
  std::vector<int64_t> m_SortedIndex;  // point index in the same order
};
