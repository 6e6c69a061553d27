// A small dense matrix of doubles stored column by column.
#include "engine/stereo/geometry/CDoubleMatrix.h"

CDoubleMatrix::CDoubleMatrix(std::size_t rows, std::size_t columns, bool flag)
    : m_data(rows * columns, 0.0), m_rows(rows), m_columns(columns), m_flag(flag) {}

void CDoubleMatrix::Resize(std::size_t rows, std::size_t columns, bool flag) {
  m_flag = flag;
  // The flag is already stored, so a call that changes only the flag ends here. Shape is compared,
  // not element count: going from 2 x 3 to 3 x 2 clears all six elements.
  if (rows == m_rows && columns == m_columns) return;
  m_data.assign(rows * columns, 0.0);
  m_rows = rows;
  m_columns = columns;
}

void CDoubleMatrix::Assign(const CDoubleMatrix& source) {
  if (this == &source) return;
  Resize(source.m_rows, source.m_columns, source.m_flag);
  m_data = source.m_data;
}
