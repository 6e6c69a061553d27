/*
 * Puts small GeoTIFF tiles with known heights on disk, each with a tile-info file beside it, and
 * looks up the grid a stopped run left behind. WriteR5Tiles samples a surface function at every
 * pixel centre into one buffer per band. It and WriteSingleBandTile share the same two steps:
 * WriteBands stores the raster, and only if that succeeds does WriteInfo store the tile's
 * rectangle. PartialGrid stands apart and only searches a folder.
 */
#include "SyntheticR5Tiles.h"

#include <cpl_string.h>
#include <gdal.h>
#include <gdal_priv.h>

#include <string>

#include "engine/clouds/TileInfoFile.h"
#include "platform/mfc/AtomicFile.h"

namespace quivane::clouds::testing {

namespace {

bool WriteBands(const std::filesystem::path& path, const double geoTransform[6], int width, int height,
                const std::vector<std::vector<float>>& bands) {
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  CPLStringList options;
  options.SetNameValue("TILED", "YES");
  options.SetNameValue("BLOCKXSIZE", "128");
  options.SetNameValue("BLOCKYSIZE", "128");
  GDALDatasetH dataset = GDALCreate(driver, path.c_str(), width, height, static_cast<int>(bands.size()),
                                    GDT_Float32, options.List());
  if (dataset == nullptr) return false;
  // Owns the dataset from here on, so every return below closes it; closing is what flushes the
  // cached blocks to the file.
  const GDALDatasetUniquePtr closer(GDALDataset::FromHandle(dataset));
  double transform[6];
  std::copy(geoTransform, geoTransform + 6, transform);
  bool ok = GDALSetGeoTransform(dataset, transform) == CE_None;
  // GDAL numbers bands from 1, the vector from 0. `ok` in the condition ends the loop at the first
  // band that fails.
  for (size_t b = 0; ok && b < bands.size(); ++b) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, static_cast<int>(b) + 1);
    ok = GDALSetRasterNoDataValue(band, -9999) == CE_None &&
         GDALRasterIO(band, GF_Write, 0, 0, width, height, const_cast<float*>(bands[b].data()), width, height,
                      GDT_Float32, 0, 0) == CE_None;
  }
  return ok;
}

// The info file takes the raster's name with another extension, "0_1.r5" giving "0_1.dsmi". The
// rectangle is ordered xmin, xmax, ymin, ymax, and the height range is stored as 0 to 0.
bool WriteInfo(const std::filesystem::path& rasterPath, double cellSize, const double rectangle[4]) {
  const double bounds[6] = {rectangle[0], rectangle[1], rectangle[2], rectangle[3], 0, 0};
  return WriteDSMI(std::filesystem::path(rasterPath).replace_extension("dsmi").c_str(), cellSize, bounds) ==
         1;
}

}  // namespace

std::vector<std::filesystem::path> WriteR5Tiles(const std::filesystem::path& folder, const R5TileSet& set,
                                                const std::function<double(double, double)>& surface,
                                                const R5PixelValue& value) {
  std::vector<std::filesystem::path> paths;
  const double c = set.cellSize;
  // With the defaults 20 + 2 * 2 + 1 = 25 pixels. The extra pixel extends the east and south sides
  // to marginCells + 1 - pixelShift cells, so a shift of up to one cell still leaves the full
  // margin there.
  const int side = set.tileCells + 2 * set.marginCells + 1;
  for (int j = 0; j < set.tilesY; ++j) {
    for (int i = 0; i < set.tilesX; ++i) {
      // Neighbours compute their common edge by the same expression, so the two values are
      // identical. Tile (1, 0) of the default set covers x 4010 to 4020 and y 9000 to 9010.
      const double rectangle[4] = {set.x0 + i * set.tileCells * c, set.x0 + (i + 1) * set.tileCells * c,
                                   set.y0 + j * set.tileCells * c, set.y0 + (j + 1) * set.tileCells * c};
      // North up: the origin is the raster's upper-left corner and rows run towards smaller y.
      // Default tile (0, 0) starts at (3999, 9011), and the centre of its first pixel is (3999.25,
      // 9010.75).
      const double transform[6] = {rectangle[0] - (set.marginCells + set.pixelShift) * c, c, 0,
                                   rectangle[3] + (set.marginCells + set.pixelShift) * c, 0, -c};
      std::vector<std::vector<float>> bands(static_cast<size_t>(set.bands),
                                            std::vector<float>(static_cast<size_t>(side) * side));
      for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
          const double x = transform[0] + (column + 0.5) * c, y = transform[3] - (row + 0.5) * c;
          const double height = surface(x, y);
          for (int b = 0; b < set.bands; ++b) {
            bands[static_cast<size_t>(b)][static_cast<size_t>(row) * side + column] =
                value ? value(i, j, b, column, row, x, y, height) : static_cast<float>(height);
          }
        }
      }
      const std::filesystem::path path = folder / (std::to_string(i) + "_" + std::to_string(j) + ".r5");
      // An empty list means failure, whichever tile it came from; files of earlier tiles stay in
      // the folder.
      if (!WriteBands(path, transform, side, side, bands) || !WriteInfo(path, c, rectangle)) return {};
      paths.push_back(path);
    }
  }
  return paths;
}

// The cell size of the info file comes from geoTransform[1], the pixel width. `cells` must hold
// width * height values, row by row from the north when geoTransform is north up.
bool WriteSingleBandTile(const std::filesystem::path& path, const double geoTransform[6], int width,
                         int height, const std::vector<float>& cells, const double rectangle[4]) {
  return WriteBands(path, geoTransform, width, height, {cells}) &&
         WriteInfo(path, geoTransform[1], rectangle);
}

// The search goes on after a match, because a second one makes the answer ambiguous and the result
// empty. `output` needs an existing parent folder, as directory_iterator throws otherwise.
std::filesystem::path PartialGrid(const std::filesystem::path& output) {
  std::filesystem::path found;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(output.parent_path())) {
    if (!IsTemporaryName(entry.path().filename().string(), output.filename().string())) continue;
    found = entry.path();
    ++count;
  }
  return count == 1 ? found : std::filesystem::path();
}

}  // namespace quivane::clouds::testing
