// Height rasters for the tests of reference surfaces: the real SRTM tile as a GeoTIFF, small
// geographic tiles of any band type, and a project document with a UTM coordinate system.
#pragma once

#include <gdal.h>

#include <filesystem>

class CLadrimoAppModel;
class CLadrimoDoc;

namespace ladrimo::testing {

// The SRTM tile of the test data (N44W072: longitude -72..-71, latitude 44..45, 1201 x 1201
// Int16 cells of 3 arc seconds) written as folder/N44W072.tif; empty when the data is missing.
std::filesystem::path CopySrtmTile(const std::filesystem::path& folder);

// A WGS84 tile of cells x cells of cellDegrees with its upper-left corner at (west, north), of the
// band type and band count, every cell at height.
void WriteGeographicTile(const std::filesystem::path& path, double west, double north, int cells,
                         double cellDegrees, GDALDataType type, int bands = 1, double height = 100.0);

// A raster of width x height cells of the type whose cell (column, row) holds value(column, row)
// and whose no-data value is noData.
void WriteRaster(const std::filesystem::path& path, int width, int height, GDALDataType type, double noData,
                 double (*value)(int column, int row));

// The document's coordinate system becomes UTM zone (negative: south) on WGS84, with both
// transformations.
void SetUtm(CLadrimoDoc& document, const CLadrimoAppModel& app, int zone);

}  // namespace ladrimo::testing
