// The coverage mask of a tile.
#include "engine/variants/CTileCoverage.h"

#include <algorithm>

namespace {

// Take compares with >=, so the filled mark has to stay below this one.
constexpr uint8_t kMeasured = 200;
constexpr uint8_t kFilled = 100;
// Pairs whose second image is this candidate or a later one add only where nothing was measured.
constexpr int kFirstLimitedImage = 2;

}  // namespace

CTileCoverage::CTileCoverage(const CvRect& tile, const double* gridGeoTransform, int rasterFactor,
                             double cellFactor)
    : m_Tile(tile), m_Divisor(rasterFactor * cellFactor) {
  std::copy(gridGeoTransform, gridGeoTransform + 6, m_GridGeoTransform);
  // Truncation leaves a partial last cell out: width 1000 with divisor 6 gives 166 columns,
  // covering 996 grid cells.
  m_Columns = m_Divisor > 0.0 ? static_cast<int>(tile.width / m_Divisor) : 0;
  m_Rows = m_Divisor > 0.0 ? static_cast<int>(tile.height / m_Divisor) : 0;
  m_Cells.assign(static_cast<size_t>(std::max(0, m_Columns)) * std::max(0, m_Rows), 0);
}

PairSampleFilter CTileCoverage::FilterFor(int secondImage) {
  // The filter holds this object's address, so it must not outlive the coverage.
  return [this, secondImage](const PairSample& sample) { return Take(sample, secondImage); };
}

bool CTileCoverage::Take(const PairSample& sample, int secondImage) {
  const double* gt = m_GridGeoTransform;
  const int gridX = static_cast<int>((sample.ground.X() - gt[0]) / gt[1] - m_Tile.x);
  const int gridY = static_cast<int>((sample.ground.Y() - gt[3]) / gt[5] - m_Tile.y);
  // Truncation towards zero puts gridX -5 with divisor 6 in column 0; -6 gives -1 and is dropped.
  const int column = static_cast<int>(gridX / m_Divisor), row = static_cast<int>(gridY / m_Divisor);
  if (column < 0 || row < 0 || column >= m_Columns || row >= m_Rows) return false;
  uint8_t& cell = m_Cells[static_cast<size_t>(row) * m_Columns + column];
  if (secondImage >= kFirstLimitedImage && cell >= kMeasured) return false;
  // Marking at once means a later pair's first measured sample also closes the cell to that pair's
  // remaining samples.
  cell = sample.measured ? kMeasured : kFilled;
  return true;
}
