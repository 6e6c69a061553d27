/*
 * Serves tile rows to the block builders while holding only what the current blocks need. Gather
 * walks the inputs, drops the rows of tiles outside the request and calls Load for the others.
 * Load probes a tile once, works out the needed rows with RowsNeeded and opens the raster only
 * when those are not held. The records handed out point into the cache's buffers, so they are
 * valid only until the next Gather.
 */
#include "engine/clouds/CR5TileCache.h"

#include <gdal.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>

#include "engine/clouds/GridLog.h"
#include "engine/clouds/GridTypes.h"
#include "platform/tools/CQuietGdalErrors.h"
#include "platform/tools/GRVTools.h"
#include "platform/tools/LocalPaths.h"

namespace quivane::clouds {

namespace {

// The tile as the reconstruction wrote it: whatever else stands at its name, or beside it, is not
// read (a .vrt there could name a server or any file of the disk).
GDALDatasetUniquePtr OpenReadOnly(const CString& path) {
  CQuietGdalErrors quiet;
  return GDALDatasetUniquePtr(OpenOwnGeoTiff(path.GetString(), GDAL_OF_READONLY));
}

}  // namespace

TileGatherRequest BlockGatherRequest(const TiledGridBlock& block, double cellSize, double margin,
                                     int windowRadius) {
  TileGatherRequest request;
  request.left = block.left - margin;
  request.right = block.right + margin;
  request.bottom = block.bottom - margin;
  request.top = block.top + margin;
  request.firstCellY = block.top;
  // The y of the last cell row, one cell above the block's lower edge when the height is whole:
  // top 100, 256 rows of 0.5 give -27.5.
  request.lastCellY = block.top - (block.height - 1) * cellSize;
  request.windowRadius = windowRadius;
  return request;
}

int TileBandRecord::Column(double x) const {
  const double fx = (x - geoTransform[0]) / geoTransform[1];
  return fx > -1.0 && fx < width ? static_cast<int>(fx) : -1;
}

int TileBandRecord::Row(double y) const {
  const double fy = (y - geoTransform[3]) / geoTransform[5];
  return fy > -1.0 && fy < height ? static_cast<int>(fy) : -1;
}

// Tiles and inputs share their index.
CR5TileCache::CR5TileCache(const std::vector<TiledGridInput>& inputs)
    : m_inputs(inputs), m_tiles(inputs.size()) {}

void CR5TileCache::Gather(const TileGatherRequest& request, std::vector<TileBandRecord>& records) {
  records.clear();
  for (size_t i = 0; i < m_inputs.size(); ++i) {
    const TiledGridInput& input = m_inputs[i];
    Tile& tile = m_tiles[i];
    if (!input.Meets(request.left, request.right, request.bottom, request.top)) {
      tile.bands.clear();  // passed: the blocks ahead in this row lie further right
      // An empty row range, which no request can find held. The probe results stay, so a tile that
      // is needed again is not probed twice.
      tile.firstRow = 0;
      tile.lastRow = -1;
      continue;
    }
    if (!Load(i, request)) continue;
    // Read after Load, because the band count is unknown until the tile has been probed.
    const int bandCount = request.firstBandOnly ? 1 : tile.bandCount;
    for (int b = 0; b < bandCount; ++b) {
      TileBandRecord record;
      record.rows = tile.bands[static_cast<size_t>(b)].data();
      record.width = tile.width;
      record.height = tile.height;
      record.firstRow = tile.firstRow;
      record.lastRow = tile.lastRow;
      std::copy(tile.geoTransform, tile.geoTransform + 6, record.geoTransform);
      record.centreX = (input.xmin + input.xmax) / 2;
      record.centreY = (input.ymin + input.ymax) / 2;
      // Half the diagonal of the tile's rectangle: 30 by 40 gives 25.
      record.radius = std::hypot(input.xmax - input.xmin, input.ymax - input.ymin) / 2;
      records.push_back(record);
    }
  }
}

// True when the tile holds all rows and bands the request needs. Unusable tiles and tiles with no
// row under the block return false without being opened again.
bool CR5TileCache::Load(size_t index, const TileGatherRequest& request) {
  Tile& tile = m_tiles[index];
  if (tile.probed && !tile.usable) return false;
  const int bandCount = request.firstBandOnly ? 1 : tile.bandCount;
  int firstRow = 0, lastRow = -1;
  if (tile.probed) {
    RowsNeeded(tile, request, firstRow, lastRow);
    if (firstRow > lastRow) return false;
    // Rows are not extended: with 100 to 400 held and 350 to 600 needed, the whole new range is
    // read. A tile loaded for its first band only also fails this test when all bands are wanted.
    const bool held = tile.firstRow <= firstRow && lastRow <= tile.lastRow &&
                      static_cast<int>(tile.bands.size()) >= bandCount;
    if (held) return true;
  }

  const CString& path = m_inputs[index].path;
  GDALDatasetUniquePtr opened = OpenReadOnly(path);
  GDALDatasetH dataset = GDALDataset::ToHandle(opened.get());
  GRV_PumpMessages();
  if (!tile.probed) {
    // Set before the outcome is known, so a tile that fails is not tried at every block.
    tile.probed = true;
    tile.usable = dataset != nullptr && Probe(dataset, tile);
    if (tile.usable) RowsNeeded(tile, request, firstRow, lastRow);
    if (!tile.usable) {
      ++m_unreadable;
      WriteGridLog("Tile %s skipped: its raster %s", path.GetString(),
                   dataset == nullptr ? "cannot be opened" : "has no usable size, bands or georeferencing");
    }
  }
  bool ok = tile.usable && dataset != nullptr && firstRow <= lastRow;
  // The band count is taken afresh, since on a first load the probe has only just set it.
  if (ok) ok = ReadRows(dataset, tile, firstRow, lastRow, request.firstBandOnly ? 1 : tile.bandCount);
  // A usable tile with no row under the block is no failure and stays uncounted. After a failed
  // read the tile remains usable, so later blocks try again.
  if (tile.usable && !ok && firstRow <= lastRow && !tile.readFailureLogged) {
    tile.readFailureLogged = true;  // once per tile, not once per block
    ++m_unreadable;
    WriteGridLog("Tile %s skipped where its raster cannot be %s", path.GetString(),
                 dataset == nullptr ? "opened again" : "read (damaged file)");
  }
  opened.reset();  // closed before the pump: the rows are held now
  GRV_PumpMessages();
  return ok;
}

bool CR5TileCache::Probe(void* dataset, Tile& tile) {
  double* g = tile.geoTransform;
  if (GDALGetGeoTransform(dataset, g) != CE_None) return false;
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(g[i])) return false;
  // Both pixel sizes are divisors in Column, Row and RowsNeeded.
  if (g[1] == 0 || g[5] == 0) return false;
  tile.width = GDALGetRasterXSize(dataset);
  tile.height = GDALGetRasterYSize(dataset);
  tile.bandCount = GDALGetRasterCount(dataset);
  return tile.width > 0 && tile.height > 0 && tile.bandCount > 0;
}

void CR5TileCache::RowsNeeded(const Tile& tile, const TileGatherRequest& request, int& firstRow,
                              int& lastRow) {
  const double* g = tile.geoTransform;
  // Rows of the block's first and last cells. With origin 1000, pixel height -0.5 and cells from y
  // = 990 to 862.5, these are 20 and 275; a radius of 2 widens them to 18 and 277. A positive
  // pixel height swaps the two, hence the min and max.
  const double a = (request.firstCellY - g[3]) / g[5];
  const double b = (request.lastCellY - g[3]) / g[5];
  const double lo = std::min(a, b), hi = std::max(a, b);
  firstRow = 0;
  lastRow = -1;
  // The same open lower limit of -1 as in Row, so that each row it can return is loaded.
  if (!(hi > -1.0 && lo < tile.height)) return;  // no cell of the block maps into the raster
  // Clamped before the cast, as a value far outside the raster might not fit an int.
  const int top = lo <= 0 ? 0 : static_cast<int>(lo);
  const int bottom = hi >= tile.height ? tile.height - 1 : static_cast<int>(hi);
  firstRow = std::max(0, top - request.windowRadius);
  lastRow = std::min(tile.height - 1, bottom + request.windowRadius);
}

bool CR5TileCache::ReadRows(void* dataset, Tile& tile, int firstRow, int lastRow, int bandCount) {
  const int rows = lastRow - firstRow + 1;
  const size_t cells = static_cast<size_t>(rows) * tile.width;
  tile.bands.assign(static_cast<size_t>(bandCount), std::vector<float>());
  // Marked empty until every band is read, so a failure halfway cannot leave a range that looks
  // held.
  tile.firstRow = 0;
  tile.lastRow = -1;
  for (int b = 0; b < bandCount; ++b) {
    std::vector<float>& values = tile.bands[static_cast<size_t>(b)];
    values.resize(cells);
    // GDAL counts bands from 1.
    GDALRasterBandH band = GDALGetRasterBand(dataset, b + 1);
    CQuietGdalErrors quiet;
    const bool read =
        band != nullptr && GDALRasterIO(band, GF_Read, 0, firstRow, tile.width, rows, values.data(),
                                        tile.width, rows, GDT_Float32, 0, 0) == CE_None;
    GRV_PumpMessages();
    if (!read) {
      tile.bands.clear();
      return false;
    }
    m_bytesRead += cells * sizeof(float);
    // NaN and infinities become the empty marker here, so the fusion has one kind of gap to test
    // for.
    for (float& v : values)
      if (!std::isfinite(v)) v = kNoDataHeight;
  }
  tile.firstRow = firstRow;
  tile.lastRow = lastRow;
  return true;
}

}  // namespace quivane::clouds
