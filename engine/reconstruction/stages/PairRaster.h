// From the disparity of one stereo pair to that pair's height raster over the tile: spike
// cleaning and hole filling of the disparity, 3-D points by intersecting the two images' rays,
// outlier removal, 2-D Delaunay triangulation and rasterisation.
//
// Frames: points and rasters are in the tile's local frame (project coordinates minus the tile's
// origin, TileFootprint.h); the raster covers the tile's local bounds with the tile-grid cell size,
// north-up (PolyDataToDEM).
#pragma once

#include <opencv2/core/types_c.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"

namespace fenx {
class COrientation;
}
struct PairDisparity;
struct RectifiedPair;
struct TileFootprint;
class CTileTrace;

struct PairRasterSettings {
  double cellSize = 0.0;      // tile-grid cell, ground units
  double pointStep = 1.0;     // left-image pixels between point samples (at least 1)
  int outlierRadius = 16;     // cells
  int outlierMinPoints = -1;  // >= 1 minimum neighbours; -2 statistical, -3 none, -4 percentile (census)
  int minArea = 256;          // spike area limit in pixels; 0 none, below 0 1024
  bool fillHoles = true;
  bool census = false;  // algorithm 8: NaN-marked disparities and its own cleaning order
};

// What the pairs of one tile accumulate (owned by the tile run).
struct TileRasters {
  TileRasters() = default;
  ~TileRasters();
  TileRasters(const TileRasters&) = delete;
  TileRasters& operator=(const TileRasters&) = delete;

  std::vector<IplImage*> rasters;  // 32-bit float, -9999 where none; one per successful pair, in order
  double zmin = DBL_MAX;           // local height range of the successful pairs' triangulations
  double zmax = -DBL_MAX;
  int64_t points = 0;  // points of the successful pairs' triangulations

  // Why pairs gave no raster, for the tile's log line: the pipeline names the pair it starts
  // ("pair 0 (a - b)"), and each stage that gives up on it notes its reason.
  void StartPair(const std::string& label) { currentPair = label; }
  void NotePairFailure(const std::string& reason) { pairFailures.push_back(currentPair + ": " + reason); }
  // "no pair gave heights (<each pair's reason>)", or "no pair was tried".
  std::string NoRasterReason() const;
  std::string currentPair;
  std::vector<std::string> pairFailures;
};

// The ground point (project coordinates, heights in the images' height system) nearest to the
// viewing rays of a full-image left pixel and a full-image right pixel (RectifiedPair.h frames);
// false when the rays do not meet. Frame pairs intersect their orientations' rays; pairs of
// rational polynomial images their models' rays. Called on the tile's thread only.
using PairRayIntersection = std::function<bool(
    const Wml::Point2<double>& left, const Wml::Point2<double>& right, Wml::Point3<double>& ground)>;

// Which way heights run with the disparity, for the hole filling: 1 when larger disparities lie
// lower (the ground point of +d at the left window's centre is not above that of -d), 0 when they
// lie higher, -1 when the centre's rays cannot be intersected even at the smallest probe.
int HeightDirection(const PairRayIntersection& rays, const RectifiedPair& pair);
int HeightDirection(const fenx::COrientation& left, const fenx::COrientation& right,
                    const RectifiedPair& pair);

// Turns the pair into its raster and appends it to `tile` (true), or leaves `tile` unchanged
// (false), noting why in `tile`, when too few points remain (outlierMinPoints, or 7.5 % of the
// sample positions), the run was cancelled (*cancel is 1), the centre's rays cannot be intersected,
// or cleaning, triangulation or rasterisation leave nothing. Releases the pair's disparity images and left
// window. Writes the timing lines of its steps and "*** Pair <n> - END" for every pair that reached
// its outlier removal. The grey images may have any depth: a pixel has content where its value
// is not 0.
bool MakePairRaster(int pairNumber, const PairRayIntersection& rays, RectifiedPair& pair,
                    PairDisparity& disparity, const TileFootprint& footprint,
                    const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                    CTileTrace& trace);
// As above with the rays of two frame orientations.
bool MakePairRaster(int pairNumber, const fenx::COrientation& left, const fenx::COrientation& right,
                    RectifiedPair& pair, PairDisparity& disparity, const TileFootprint& footprint,
                    const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                    CTileTrace& trace);
