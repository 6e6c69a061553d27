// Reads the bands of the per-tile rasters that the DSM fusions need for one block after another.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/clouds/CGridBlockBuilder.h"

namespace quivane::clouds {

// Rows [firstRow, lastRow] of one band of a tile raster, with what places them on the ground.
// Valid until the next CR5TileCache::Gather.
struct TileBandRecord {
  const float* rows = nullptr;  // `width` floats per row, first row = firstRow; kNoDataHeight = none
  int width = 0;                // of the whole tile raster
  int height = 0;
  int firstRow = 0;
  int lastRow = -1;
  double geoTransform[6] = {};      // of the tile raster (elements 2 and 4 are not used)
  double centreX = 0, centreY = 0;  // of the tile's rectangle (tile-info bounds)
  double radius = 0;                // half the diagonal of that rectangle

  // The column (int)((x - g0) / g1) under the ground coordinate x and the row (int)((y - g3) / g5)
  // under y, truncated toward zero, so that a point up to one cell before the first column or row
  // maps to it; -1 outside the raster.
  int Column(double x) const;
  int Row(double y) const;
  float At(int px, int py) const { return rows[static_cast<size_t>(py - firstRow) * width + px]; }
  const float* RowCells(int py) const { return rows + static_cast<size_t>(py - firstRow) * width; }
};

// Which tiles and rows one block needs.
struct TileGatherRequest {
  double left = 0, right = 0, bottom = 0, top = 0;  // tiles whose rectangle meets this (borders included)
  double firstCellY = 0, lastCellY = 0;             // y of the block's first and last row of cell points
  int windowRadius = 0;  // rows above and below a cell's pixel that the fusion reads
  bool firstBandOnly = false;
};

// The request of a block's window widened by `margin` (ground units) on every side: its cells' rows
// from the block's top at the cell size, and `windowRadius` rows around each.
TileGatherRequest BlockGatherRequest(const TiledGridBlock& block, double cellSize, double margin,
                                     int windowRadius);

// The fusions visit blocks row by row from the top, each row from the left. A tile that meets a
// block also meets the blocks after it in the same row until it is passed, so the cache keeps the
// rows of the tiles that meet the current block and reads each tile once per block row: only the
// rows that the block row needs, all bands at once, opening the raster read-only and closing it
// right after. Tiles that meet no longer are dropped, so memory holds the tiles of one block. A
// tile raster is the reconstruction's own GeoTIFF and is opened only as one (OpenOwnGeoTiff): a
// regular file, read by the GeoTIFF driver, nothing beside it looked at.
//
// Raster values that are not finite are taken as no height. A tile raster that cannot be opened,
// has no geotransform, a geotransform with a zero or non-finite cell size, or no band contributes
// nothing for the whole run; one whose rows cannot be read contributes nothing to that block. Both
// are written to the grid log (GridLog.h), once per tile, and counted (UnreadableTiles). Pumps
// messages (GRV_PumpMessages) after opening a raster, after each band read and after closing it.
// Not thread-safe: one cache per run, on the run's thread.
class CR5TileCache {
 public:
  explicit CR5TileCache(const std::vector<TiledGridInput>& inputs);

  // The band records of every usable tile that meets the request, in the order of the inputs and,
  // within a tile, of its bands.
  void Gather(const TileGatherRequest& request, std::vector<TileBandRecord>& records);

  // Bytes of band values read from the tile rasters so far.
  std::uint64_t BytesRead() const { return m_bytesRead; }
  // Tiles whose raster could not be opened or read so far (each logged once).
  int UnreadableTiles() const { return m_unreadable; }

 private:
  struct Tile {
    bool probed = false;
    bool usable = false;
    bool readFailureLogged = false;
    double geoTransform[6] = {};
    int width = 0, height = 0, bandCount = 0;
    int firstRow = 0, lastRow = -1;  // rows held
    std::vector<std::vector<float>> bands;
  };
  // Makes the tile hold the rows that the request needs; false when it contributes nothing.
  bool Load(size_t index, const TileGatherRequest& request);
  static bool Probe(void* dataset, Tile& tile);
  static void RowsNeeded(const Tile& tile, const TileGatherRequest& request, int& firstRow, int& lastRow);
  bool ReadRows(void* dataset, Tile& tile, int firstRow, int lastRow, int bandCount);

  const std::vector<TiledGridInput>& m_inputs;
  std::vector<Tile> m_tiles;
  std::uint64_t m_bytesRead = 0;
  int m_unreadable = 0;
};

}  // namespace quivane::clouds
