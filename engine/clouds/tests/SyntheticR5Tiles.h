// Synthetic per-tile rasters (.r5) with their tile-info files, as a reconstruction leaves them.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace quivane::clouds::testing {

// A grid of tiles whose rectangles touch: tile (i, j) covers [x0 + i T c, x0 + (i + 1) T c] x
// [y0 + j T c, y0 + (j + 1) T c] (T = tileCells, c = cellSize). Each raster reaches marginCells
// (plus pixelShift cells) beyond its rectangle on every side, so that neighbouring rasters overlap.
// With pixelShift 0 the rasters' pixels line up with the cells of a DSM over the tiles: the point
// where a DSM cell's height is computed (its centre) falls on a raster pixel's centre, never on
// its edge.
struct R5TileSet {
  double x0 = 4000, y0 = 9000;
  double cellSize = 0.5;
  int tileCells = 20;
  int tilesX = 3, tilesY = 3;
  int marginCells = 2;
  int bands = 3;
  double pixelShift = 0.0;  // cells the rasters' pixels lie west and north of the DSM's cells
};

// The value of pixel (column, row) of band `band` of tile (i, j), given the surface's height at the
// pixel centre (x, y); -9999 for no height.
using R5PixelValue =
    std::function<float(int i, int j, int band, int column, int row, double x, double y, double height)>;

// Writes "<i>_<j>.r5" (tiled GeoTIFF, 128 x 128 blocks, Float32, no-data -9999, the geotransform
// above) and "<i>_<j>.dsmi" into `folder` for every tile, row by row from j = 0; returns the raster
// paths in that order. `value` may be null: every band then holds the surface.
std::vector<std::filesystem::path> WriteR5Tiles(const std::filesystem::path& folder, const R5TileSet& set,
                                                const std::function<double(double, double)>& surface,
                                                const R5PixelValue& value = nullptr);

// The same band grid written as a single-band tile (".rdsm") with its tile-info file.
bool WriteSingleBandTile(const std::filesystem::path& path, const double geoTransform[6], int width,
                         int height, const std::vector<float>& cells, const double rectangle[4]);

// The grid that a stopped run left beside `output` under a temporary name (AtomicFile's marked
// name of the output); empty when there is none, or more than one.
std::filesystem::path PartialGrid(const std::filesystem::path& output);

}  // namespace quivane::clouds::testing
