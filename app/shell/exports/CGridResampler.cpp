/*
 * Resamples a block of a height grid in bands of output rows. For each band, Sample works out the
 * source cells needed, Read loads them into one window with no-data turned into NaN, and
 * SampleCell computes each output height from that window through At. The window and its two spans
 * are shared state: SampleCell is only meaningful after Read has loaded the cells around its
 * position.
 */
#include "app/shell/exports/CGridResampler.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Source cells read at a time, a bound that holds whatever the ratio of the cell sizes.
constexpr double kWindowCells = 4.0e6;

}  // namespace

CGridResampler::CGridResampler(GDALRasterBand& source, double ratio) : m_source(source), m_ratio(ratio) {
  int hasNoData = FALSE;
  const double noData = source.GetNoDataValue(&hasNoData);
  m_hasNoData = hasNoData != FALSE;
  // Narrowed to float because the window holds floats and Read looks for this value by exact
  // comparison.
  m_noData = static_cast<float>(noData);
}

// Takes the larger of two ends, since either can reach further. At ratio 2.5, cells 2 to 4 start
// at 5; the last corner needs 11 but the area covered reaches 12, giving 5..12. At ratio 0.5,
// cells 0 to 3 cover up to 1 but interpolation needs 2, giving 0..2.
CGridResampler::Span CGridResampler::SourceSpan(int first, int count, int sourceCells) const {
  // The cell under the first corner, up to the one after the last corner or the last one covered.
  const double low = std::floor(first * m_ratio);
  const double lastCorner = std::floor((first + count - 1) * m_ratio) + 1.0;
  const double lastCovered = std::ceil((first + count) * m_ratio) - 1.0;
  Span span;
  // The start may be clamped to one past the last cell, so a range wholly beyond the source comes
  // out empty (last below first).
  span.first = static_cast<int>(std::clamp(low, 0.0, double(sourceCells)));
  span.last = static_cast<int>(std::clamp(std::max(lastCorner, lastCovered), -1.0, sourceCells - 1.0));
  return span;
}

bool CGridResampler::Read(const Span& columns, const Span& rows) {
  m_columns = columns;
  m_rows = rows;
  const int width = columns.last - columns.first + 1, height = rows.last - rows.first + 1;
  // An empty window counts as success: At then answers NaN everywhere and the output becomes
  // no-data.
  if (width <= 0 || height <= 0) {
    m_window.clear();
    return true;
  }
  m_window.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (m_source.RasterIO(GF_Read, columns.first, rows.first, width, height, m_window.data(), width, height,
                        GDT_Float32, 0, 0) != CE_None) {
    return false;
  }
  if (m_hasNoData)
    std::replace(m_window.begin(), m_window.end(), m_noData, std::numeric_limits<float>::quiet_NaN());
  return true;
}

float CGridResampler::At(int column, int row) const {
  if (column < m_columns.first || column > m_columns.last || row < m_rows.first || row > m_rows.last)
    return std::numeric_limits<float>::quiet_NaN();
  const size_t width = static_cast<size_t>(m_columns.last - m_columns.first + 1);
  return m_window[static_cast<size_t>(row - m_rows.first) * width +
                  static_cast<size_t>(column - m_columns.first)];
}

float CGridResampler::SampleCell(int c, int r) const {
  const double u = c * m_ratio, v = r * m_ratio;
  const double u0 = std::floor(u), v0 = std::floor(v);
  const double fx = u - u0, fy = v - v0;
  const int column = static_cast<int>(u0), row = static_cast<int>(v0);
  double sum = 0.0, weights = 0.0;
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const double weight = (dx ? fx : 1.0 - fx) * (dy ? fy : 1.0 - fy);
      const float height = At(column + dx, row + dy);
      if (weight <= 0.0 || std::isnan(height)) continue;
      sum += weight * height;
      weights += weight;
    }
  }
  // Dividing by the weights used makes up for missing neighbours: with 10 and NaN at weight 0.5
  // each, 5 / 0.5 gives 10, not 5.
  if (weights > 0.0) return static_cast<float>(sum / weights);

  // None of the four: the mean of the valid cells that the output cell covers.
  const int lastColumn = std::max(column, static_cast<int>(std::ceil((c + 1) * m_ratio)) - 1);
  const int lastRow = std::max(row, static_cast<int>(std::ceil((r + 1) * m_ratio)) - 1);
  // The sum is still 0 here, as it grows only together with the weights, so it is reused.
  int count = 0;
  for (int y = row; y <= lastRow; ++y) {
    for (int x = column; x <= lastColumn; ++x) {
      const float height = At(x, y);
      if (std::isnan(height)) continue;
      sum += height;
      ++count;
    }
  }
  return count > 0 ? static_cast<float>(sum / count) : kNoDataHeight;
}

// Replaces whatever the vector held. After a failed read, the rows not yet reached stay at
// no-data.
bool CGridResampler::Sample(int x0, int y0, int width, int height, std::vector<float>& cells) {
  cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kNoDataHeight);
  const int sourceWidth = m_source.GetXSize(), sourceHeight = m_source.GetYSize();
  const Span columns = SourceSpan(x0, width, sourceWidth);
  // At least 1, as it divides below. With 10,000 columns and ratio 2, a band is 4,000,000 /
  // (10,000 x 4) = 100 output rows; the 2 allows for the extra source rows at a band's edges.
  const double columnCount = std::max(1, columns.last - columns.first + 1);
  // Output rows per window, so that the window holds at most about kWindowCells source cells.
  const int rowsPerWindow =
      std::clamp(static_cast<int>(kWindowCells / (columnCount * (m_ratio + 2.0))), 1, std::max(1, height));
  for (int top = 0; top < height; top += rowsPerWindow) {
    const int rows = std::min(rowsPerWindow, height - top);
    if (!Read(columns, SourceSpan(y0 + top, rows, sourceHeight))) return false;
    for (int r = top; r < top + rows; ++r) {
      float* row = cells.data() + static_cast<size_t>(r) * static_cast<size_t>(width);
      for (int c = 0; c < width; ++c) row[c] = SampleCell(x0 + c, y0 + r);
    }
  }
  return true;
}
