// A tile of an area placed on the ground, with the images that see it and its stereo pairs: what
// every per-tile pipeline works out first (CAreaVorler::BuildTileFootprint, ChooseTileCandidates,
// ChooseStereoPairs, SetTileLocalFrame).
//
// Frames: corners, centre and ground bounds are absolute project coordinates; origin, local bounds
// and the raster geotransform are relative to the tile's local origin (add the origin to make them
// absolute). Owned by the pipeline run of one tile, on one thread.
#pragma once

#include <utility>
#include <vector>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CAreaVorler.h"

struct TileFootprint {
  // c0 = grid cell (x, y), c1 = (x + s, y), c2 = (x + s, y + s), c3 = (x, y + s), with heights.
  Wml::Point3<double> corners[4];
  double fallbackHeight = kNoDataHeight;  // last valid height of the three probes; -9999 when none
  Wml::Point3<double> centre;                  // (c0 + c2) / 2
  double groundBounds[4] = {0, 0, 0, 0};       // xmin, xmax, ymin, ymax of the corners
  CArray<imageStruct> candidates;              // copies of the images that see the tile, sorted by score
  std::vector<std::pair<int, int>> pairs;      // indices into candidates, first < second, in order found
  int pairCount = 0;                           // pairs the pipeline processes: pairs 0 .. pairCount - 1
  double origin[3] = {0, 0, 0};                // local origin of the tile's points
  double localBounds[6] = {0, 0, 0, 0, 0, 0};  // xmin, xmax, ymin, ymax, zmin, zmax
  double rasterGeoTransform[6] = {0, 0, 0, 0, 0, 0};
};

// Steps of the pair choice that need nothing of the area: appends to footprint.pairs every pair
// (i, j), i < j, of footprint.candidates whose baseline to viewing-distance ratio scores between
// 0.5 and 2.0 (score 1 - |baselineFactor - baseline / distance| to the tile centre) and whose
// first `comparedAngles` Euler angles (x, y, z order; 3 or 2) differ by at most pi / 4; then sets
// pairCount to the smaller of their number and multiView. Returns pairCount.
int ChooseStereoPairs(TileFootprint& footprint, double baselineFactor, int multiView, int comparedAngles);

// Once the origin is set: the local bounds (the corners relative to the origin, c0 the north-west and
// c2 the south-east one; heights not yet known: DBL_MAX, -DBL_MAX) and the north-up geotransform of
// the tile raster of `cellSize` cells from the local bounds' north-west corner.
void SetTileLocalBounds(TileFootprint& footprint, double cellSize);

// The raster geotransform made absolute: the origin added to its x and y origin.
void AbsoluteRasterGeoTransform(const TileFootprint& footprint, double geoTransform[6]);

// The local plan bounds made absolute, with the absolute height range given: xmin, xmax, ymin,
// ymax, zmin, zmax, as a tile-info file holds them.
void AbsoluteTileBounds(const TileFootprint& footprint, double zmin, double zmax, double bounds[6]);
