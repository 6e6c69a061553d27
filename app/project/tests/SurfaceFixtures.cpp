/*
 * Writes small GeoTIFF height rasters through GDAL and gives a project document its coordinate
 * system. Each raster writer registers the drivers itself and closes its dataset before it
 * returns, so a test needs no setup of its own and can open the file at once. Failures reach the
 * caller in two ways: the copied tile comes back as an empty path, while the void helpers use
 * ASSERT, which leaves only the helper, so the calling test runs on unless it checks for a fatal
 * failure.
 */
#include "app/project/tests/SurfaceFixtures.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <vector>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/tests/ProjectFixtures.h"
#include "testing/TestData.h"

namespace fs = std::filesystem;

namespace ladrimo::testing {

// The empty path also stands for a tile that GDAL cannot open or copy, so a caller cannot tell
// these cases from missing data.
fs::path CopySrtmTile(const fs::path& folder) {
  RegisterGdal();
  const fs::path source = quivane::testing::DataPath("srtm/N44W072.hgt");
  if (source.empty()) return {};
  fs::create_directories(folder);
  const fs::path tile = folder / "N44W072.tif";
  GDALDataset* hgt = GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  if (!hgt) return {};
  GDALDataset* copy = GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(tile.c_str(), hgt, FALSE,
                                                                                   nullptr, nullptr, nullptr);
  // The source must stay open until the copy is made, and is closed before the result is checked
  // so that both outcomes release it.
  GDALClose(hgt);
  if (!copy) return {};
  GDALClose(copy);
  return tile;
}

void WriteGeographicTile(const fs::path& path, double west, double north, int cells, double cellDegrees,
                         GDALDataType type, int bands, double height) {
  RegisterGdal();
  fs::create_directories(path.parent_path());
  GDALDataset* tile = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), cells, cells,
                                                                               bands, type, nullptr);
  ASSERT_NE(tile, nullptr);
  // The negative cell height makes rows run southwards. With west -72, north 45 and 10 cells of
  // 0.1 degrees, the tile reaches longitude -71 and latitude 44.
  double g[6] = {west, cellDegrees, 0.0, north, 0.0, -cellDegrees};
  tile->SetGeoTransform(g);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  tile->SetSpatialRef(&wgs84);
  // The cast comes before the product, so the count is not computed in int. The one buffer of
  // doubles serves each band, and GDAL converts it to the band type, rounding for integer types.
  std::vector<double> values(static_cast<size_t>(cells) * cells, height);
  for (int band = 1; band <= bands; ++band) {
    EXPECT_EQ(tile->GetRasterBand(band)->RasterIO(GF_Write, 0, 0, cells, cells, values.data(), cells, cells,
                                                  GDT_Float64, 0, 0),
              CE_None);
  }
  GDALClose(tile);
}

void WriteRaster(const fs::path& path, int width, int height, GDALDataType type, double noData,
                 double (*value)(int column, int row)) {
  RegisterGdal();
  fs::create_directories(path.parent_path());
  // With SPARSE_OK, blocks that are never written take no space in the file, so a null value
  // function gives even a very large raster cheaply; its cells read back as no-data.
  const char* options[] = {"SPARSE_OK=TRUE", "TILED=YES", nullptr};
  GDALDataset* raster = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), width, height, 1, type, const_cast<char**>(options));
  ASSERT_NE(raster, nullptr);
  // Cell (column 3, row 2) has its centre at (1003.5, 1997.5). No spatial reference is set.
  double g[6] = {1000.0, 1.0, 0.0, 2000.0, 0.0, -1.0};
  raster->SetGeoTransform(g);
  GDALRasterBand* band = raster->GetRasterBand(1);
  band->SetNoDataValue(noData);
  if (value) {
    // Only one row is held in memory, whatever the height.
    std::vector<double> row(static_cast<size_t>(width));
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) row[static_cast<size_t>(c)] = value(c, r);
      EXPECT_EQ(band->RasterIO(GF_Write, 0, r, width, 1, row.data(), width, 1, GDT_Float64, 0, 0), CE_None);
    }
  }
  GDALClose(raster);
}

void SetUtm(CLadrimoDoc& document, const CLadrimoAppModel& app, int zone) {
  document.m_ProjectionCode = 1;
  document.m_ZoneCode = zone;
  document.m_UnitCode = 0;
  document.SetDatum(app.FindDatumByName("World Geodetic System 1984"));
  ASSERT_TRUE(document.RebuildTransformations());
}

}  // namespace ladrimo::testing
