// Overviews of the rasters that the product front-ends write (DTM grids, the overview mosaic).
#pragma once

#include <gdal.h>

#include <vector>

class GDALDataset;

// The overview factors 2, 4, 8, ... of a raster: one level for every halving (integer division by 2)
// of the larger side whose result is still greater than 512. None for a larger side up to 1024.
std::vector<int> OverviewFactors(int width, int height);

// Builds the OverviewFactors levels with NEAREST resampling over all bands. True when there are
// none to build or GDAL built them with no failure recorded on this thread meanwhile (GDAL's error
// state is cleared first).
bool BuildNearestOverviews(GDALDataset* dataset, GDALProgressFunc progress, void* progressArg);
