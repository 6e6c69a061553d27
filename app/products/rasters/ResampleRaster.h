// Resampling of a raster file to another cell size with GDAL's warper (bilinear).
#pragma once

struct CGDALListener;

// Writes target: the source raster scaled by factor (width and height x factor, rounded; cells
// 1 / factor as large), every band warped bilinearly, no-data values kept, with the source's driver,
// band type, projection and no-data value, the creation options (a null-terminated list, or null)
// and NEAREST overviews. The listener (may be null: GDAL's terminal progress) is first called with 0
// and "Resizing Image...". Returns 1 on success; 0 when the target is null, the source cannot be read,
// the factor is not positive or the warp fails (no target is then left).
int ResampleRaster(const char* sourcePath, const char* targetPath, double factor, char** creationOptions,
                   CGDALListener* listener);
