// World files (.tfw) of the raster products: six lines, the pixel's width, the two rotation terms,
// the pixel's height (negative for north-up rasters) and the ground position of the centre of the
// upper-left pixel. The numbers are written with a decimal point whatever the program's locale, and
// the file is replaced atomically (a failed write leaves the former file).
#pragma once

#include <filesystem>

// The six lines of the world file of a raster with GDAL's geotransform (whose origin is the outer
// corner of the upper-left pixel).
void WorldFileLines(const double geoTransform[6], double lines[6]);

// Writes the six lines with `decimals` digits after the point; false when the file cannot be written.
bool WriteWorldFile(const std::filesystem::path& path, const double lines[6], int decimals);
