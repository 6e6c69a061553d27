// The coverage mask of a tile in the reference DSM-tile pipeline and its rdsm variants: which parts
// of the tile earlier pairs already measured, so that later pairs only add where they did not.
//
// The mask has one cell per f x factor grid cells of the tile (f = 2 to the raster level, factor the
// area's cell factor): trunc(width / (f factor)) x trunc(height / (f factor)). A point falls in the
// cell of its grid position relative to the tile's corner, each coordinate truncated and divided by
// f factor (truncated towards zero). A cell holds 0, 100 (last filled by a hole-filled disparity) or
// 200 (by a measured one). Points outside the mask are dropped; from the third candidate image on
// (a pair whose second image is candidate 2 or later) points in cells at 200 are dropped too.
//
// Thread safety: one object per tile run, used by one thread.
#pragma once

#include <opencv2/core/types_c.h>

#include <cstdint>
#include <vector>

#include "engine/reconstruction/stages/PairRaster.h"

class CTileCoverage {
 public:
  // tile: the tile's grid rectangle; gridGeoTransform: the area grid's; rasterFactor f; cellFactor:
  // the area's cell factor.
  CTileCoverage(const CvRect& tile, const double* gridGeoTransform, int rasterFactor, double cellFactor);

  int Columns() const { return m_Columns; }
  int Rows() const { return m_Rows; }
  // Cells of the mask: the base of the least point count of a pair.
  int64_t Cells() const { return static_cast<int64_t>(m_Columns) * m_Rows; }
  int At(int column, int row) const { return m_Cells[static_cast<size_t>(row) * m_Columns + column]; }

  // The filter of the samples of the pair whose second image is candidate `secondImage`: keeps a
  // sample inside the mask (and, from candidate 2 on, not in a measured cell) and marks its cell.
  PairSampleFilter FilterFor(int secondImage);

 private:
  bool Take(const PairSample& sample, int secondImage);

  CvRect m_Tile;
  double m_GridGeoTransform[6];
  double m_Divisor;
  int m_Columns, m_Rows;
  std::vector<uint8_t> m_Cells;
};
