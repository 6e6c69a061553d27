// A tile of an area placed on the ground, with the images that see it and its stereo pairs: what
// every per-tile pipeline works out first (BuildTileFootprint, ChooseTileCandidates,
// ChooseStereoPairs, SetTileLocalFrame), each from the area's tile context (TileContext.h).
//
// Frames: corners, centre and ground bounds are absolute project coordinates; origin, local bounds
// and the raster geotransform are relative to the tile's local origin (add the origin to make them
// absolute). Owned by the pipeline run of one tile, on one thread.
#pragma once

#include <utility>
#include <vector>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CAreaVorler.h"

class CCellCentreSurfaceSampler;
struct TileContext;

struct TileFootprint {
  // c0 = grid cell (x, y), c1 = (x + s, y), c2 = (x + s, y + s), c3 = (x, y + s), with heights.
  Wml::Point3<double> corners[4];
  double fallbackHeight = kNoDataHeight;       // last valid height of the three probes; -9999 when none
  Wml::Point3<double> centre;                  // (c0 + c2) / 2
  double groundBounds[4] = {0, 0, 0, 0};       // xmin, xmax, ymin, ymax of the corners
  CArray<imageStruct> candidates;              // copies of the images that see the tile, sorted by score
  std::vector<std::pair<int, int>> pairs;      // indices into candidates, first < second, in order found
  int pairCount = 0;                           // pairs the pipeline processes: pairs 0 .. pairCount - 1
  double origin[3] = {0, 0, 0};                // local origin of the tile's points
  double localBounds[6] = {0, 0, 0, 0, 0, 0};  // xmin, xmax, ymin, ymax, zmin, zmax
  double rasterGeoTransform[6] = {0, 0, 0, 0, 0, 0};
};

// Gives the tile (grid x, y, edge) its corners with reference heights (from referenceSampler, a
// sampler of the reference surface, else, unless meshFallback is false, the area's reference
// mesh), centre and ground bounds, under the ReferenceLookup and GdalRead sections. Returns 0 when
// no corner probe found a height.
int BuildTileFootprint(const TileContext& context, const CvRect& tile,
                       CCellCentreSurfaceSampler& referenceSampler, TileFootprint& footprint,
                       bool meshFallback = true);

// Collects, sorted by score, copies of the (up to 16) images nearest to the tile's centre that
// have an orientation and see its centre or a corner (every one of them without requireSight);
// each scored by where the centre falls in it and indexed by its position in the area's images.
// Returns their number.
int ChooseTileCandidates(const TileContext& context, TileFootprint& footprint, bool requireSight = true);

// Once the pairs are chosen: the tile's local origin (the area's when it has one, else the
// projection centre of the first pair's first image at height 0), its local bounds and its raster
// geotransform of the area's cell size.
void SetTileLocalFrame(const TileContext& context, TileFootprint& footprint);

// Ranks the partners of images[0] (the master) for a ground point by baseline, attitude and, with
// the template's fiducialPenalty, nearness to the image centres, and sorts them, best first; the
// partners after the multi-view count best score 0.
void OrderSlaves(CArray<imageStruct>& images, const Wml::Point3<double>& ground,
                 const Reconstruction_Parameters& params);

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
