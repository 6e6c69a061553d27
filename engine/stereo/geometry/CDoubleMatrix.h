// A small dense matrix of doubles stored column by column.
#pragma once

#include <cstddef>
#include <vector>

// The matrix through which the frame-camera tile pipelines hand a fundamental matrix to the pair
// rectification and get its homography back. Element (i, j) lies at Data()[i + j * Rows()].
// A value type: copies are deep. Not synchronised; one thread per object.
class CDoubleMatrix {
 public:
  CDoubleMatrix() = default;
  // rows x columns elements, all 0.0.
  CDoubleMatrix(std::size_t rows, std::size_t columns, bool flag = false);

  // Sets the flag and, when the dimensions change, reallocates (the elements are then 0.0);
  // with unchanged dimensions the elements keep their values.
  void Resize(std::size_t rows, std::size_t columns, bool flag);
  // Takes the source's dimensions, flag and elements.
  void Assign(const CDoubleMatrix& source);

  double& operator()(std::size_t row, std::size_t column) { return m_data[row + column * m_rows]; }
  double operator()(std::size_t row, std::size_t column) const { return m_data[row + column * m_rows]; }

  double* Data() { return m_data.data(); }
  const double* Data() const { return m_data.data(); }
  std::size_t Rows() const { return m_rows; }
  std::size_t Columns() const { return m_columns; }
  std::size_t Count() const { return m_data.size(); }
  // Carried along with the matrix; nothing in the rectification reads it.
  bool Flag() const { return m_flag; }

 private:
  std::vector<double> m_data;
  std::size_t m_rows = 0;
  std::size_t m_columns = 0;
  bool m_flag = false;
};
