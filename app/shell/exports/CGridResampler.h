// The heights of a grid at another cell size, for the GeoTIFF export.
//
// With k the output's cell size over the source's (the same along both axes), output cell (c, r)
// covers source cells [c k, (c + 1) k) x [r k, (r + 1) k) and its height stands at its upper-left
// corner, source position (c k, r k), a source cell's height standing at its own column and row
// (CCellCornerSurfaceSampler's reading of a grid). The height there is bilinear between the valid
// ones of the four source cells around it (their weights made to sum to 1); when none of them is
// valid, it is the mean of the valid source cells that the output cell covers; with neither,
// no-data. So at k = 1 every cell is copied exactly, and elsewhere an output cell over valid data
// always has a height, at the grid's edges and beside holes too.
//
// Source no-data: the band's no-data value and NaN. Reads the source by windows of rows, at most a
// few million cells at a time whatever k is. One thread.
#pragma once

#include <vector>

#include "engine/common/NoDataHeight.h"

class GDALRasterBand;

class CGridResampler {
 public:
  // ratio: the output's cell size over the source's, above 0.
  CGridResampler(GDALRasterBand& source, double ratio);

  // The heights of output cells [x0, x0 + width) x [y0, y0 + height), row after row; false when the
  // source cannot be read.
  bool Sample(int x0, int y0, int width, int height, std::vector<float>& cells);

 private:
  struct Span {
    int first = 0, last = -1;  // source cells, inclusive
  };
  // The source cells that output cells [first, first + count) read along one axis.
  Span SourceSpan(int first, int count, int sourceCells) const;
  // Reads the window of source cells (NaN where no data).
  bool Read(const Span& columns, const Span& rows);
  float At(int column, int row) const;  // NaN outside the window or without data
  float SampleCell(int c, int r) const;

  GDALRasterBand& m_source;
  double m_ratio;
  bool m_hasNoData = false;
  float m_noData = kNoDataHeight;
  Span m_columns, m_rows;  // of the window read
  std::vector<float> m_window;
};
