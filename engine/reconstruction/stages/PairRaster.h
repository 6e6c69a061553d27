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
#include <mutex>
#include <string>
#include <vector>

#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"

namespace fenx {
class COrientation;
}
struct PairDisparity;
struct RectifiedPair;
class vtkPoints;
class vtkPolyData;
class vtkUnsignedCharArray;
struct TileFootprint;
class CTileTrace;

// How a pair's points are triangulated before rasterisation: Delvane's 2-D Delaunay keeping edges up
// to 5 cells (the tile loops), or VTK's 2-D Delaunay with an alpha of 5 cells (some variants).
enum class PairTriangulator { kDelvane, kVtkAlpha };

// How the outliers of a pair's points are removed (OutlierRemoval.h).
enum class PairOutlierMethod {
  kMinNeighbours,  // radius filter: a point stays with enough neighbours within outlierRadius cells
  kStatistical,    // PCL's statistical filter, 2 standard deviations
  kNone,           // every point stays
  kPercentile,     // the 2 % of the points with the fewest neighbours within 10 cells go
};

struct PairOutlierRule {
  PairOutlierMethod method = PairOutlierMethod::kMinNeighbours;
  // kMinNeighbours: the neighbours a point needs (itself included), which is also the least point
  // count of the pair; 0 takes the radius filter's own count and 7.5 % of the samples as least count.
  int minNeighbours = 0;
};

// The template's outlierMinPoints as a rule: 1 and more that many neighbours, -2 statistical, -3 none,
// -4 the percentile filter where the pipeline offers it (`percentileFilter`), and every other value
// (-4 elsewhere included) the radius filter with its own count.
PairOutlierRule OutlierRuleFromSetting(int outlierMinPoints, bool percentileFilter);

// Which islands of the scaled disparity the spike cleaning clears.
enum class SpikeCleaning {
  kNone,       // none (and the census cleaning then leaves the disparity unmarked too)
  kBelowArea,  // those whose contour encloses fewer than `pixels` (CGridder::CleanSpikes)
};

// Spike area of the templates that ask for the default.
constexpr int kDefaultSpikeArea = 1024;

struct SpikeAreaRule {
  SpikeCleaning cleaning = SpikeCleaning::kBelowArea;
  int pixels = 256;
};

// The template's minArea as a rule: 0 no spike cleaning, below 0 the default area, else that area.
SpikeAreaRule SpikeAreaRuleFromSetting(int minArea);

struct PairRasterSettings {
  double cellSize = 0.0;   // tile-grid cell, ground units
  double pointStep = 1.0;  // left-image pixels between point samples (at least 1)
  int outlierRadius = 16;  // cells
  PairOutlierRule outliers;
  SpikeAreaRule spikeArea;
  bool fillHoles = true;
  bool census = false;  // algorithm 8: NaN-marked disparities and its own cleaning order

  // Differences of the variant pipelines (the defaults are the tile loops' stages).
  bool cleanDisparity = true;         // false: neither spike cleaning nor hole filling, only the marking
                                      // of pixels without scaled value or content as no-data
  bool nearestDisparityTest = false;  // also keep a sample only when the disparity of its nearest
                                      // pixel lies in the search range
  // The cloud pipelines' tests of a sample's neighbourhood: with a radius r > 0 the (2r + 1)-pixel
  // square around its nearest rectified pixel must lie inside the rectified image and have content
  // everywhere; and with maxOutOfRangeNeighbours >= 0 at most that many disparities of the square
  // may lie outside the search range (no disparity counts as outside, the range's ends do not).
  int contentBlockRadius = 0;
  int maxOutOfRangeNeighbours = -1;
  int64_t minimumBase = 0;     // the 7.5 % least point count is of this; 0: of the sample positions
  bool removeOutliers = true;  // false: no least point count and no outlier removal
  PairTriangulator triangulator = PairTriangulator::kDelvane;
  // Threads of the row loops of the cleaning and the intersection (1: the calling thread alone).
  int rowThreads = 1;
  // When set, hole filling and rasterisation are taken under these locks (the library's named
  // sections, CriticalSections.h), for the variants whose steps are serialised across tiles.
  std::mutex* holeFillingLock = nullptr;
  std::mutex* rasterisationLock = nullptr;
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

// How a pair ends in PairToRaster.
enum class PairRasterResult {
  kRaster,        // the pair's raster was appended
  kNoRaster,      // the pair failed (no direction, or cleaning, triangulation or rasterisation gave nothing)
  kTooFewPoints,  // fewer points than the least point count
  kCancelled,     // the abort flag was 1 once the points were made
};

// One intersected sample, as the sample loop hands it to a filter before it keeps it: the ground
// point (project coordinates) and whether its disparity was measured (scaled disparity not 0)
// rather than filled.
struct PairSample {
  Wml::Point3<double> ground;
  bool measured = false;
};
// Decides whether a sample becomes a point (null: every sample does). Called in sample order when the
// loop runs on one thread.
using PairSampleFilter = std::function<bool(const PairSample&)>;

// The points of one pair in the tile's local frame, in sample order.
struct PairPoints {
  PairPoints();
  ~PairPoints();
  PairPoints(const PairPoints&) = delete;
  PairPoints& operator=(const PairPoints&) = delete;
  // Owned, released by the destructor; plain pointers keep VTK's headers out of this one, which
  // reaches targets built without them.
  vtkPoints* points;                        // single precision
  vtkUnsignedCharArray* colours = nullptr;  // "RGB" of the left window pixel, when asked
  int64_t positions = 0;                    // sample positions visited
};

// The disparity cleaning of a matched pair: spike cleaning of the scaled disparity, no-data where the
// scaled value is 0 or either grey image lacks content, and hole filling inside the content mask
// (filled pixels get the disparity their scaled value stands for) with `direction` (HeightDirection)
// choosing the side of a split neighbourhood. Without settings.cleanDisparity only the no-data
// marking runs. Releases the content mask.
void CleanPairDisparity(PairDisparity& disparity, int direction, const PairRasterSettings& settings,
                        CTileTrace& trace);

// The sample loop: left-image samples every pointStep pixels, 3 pixels inside the left window, carried
// by their bilinear disparity (dropped where it touches a cell without disparity) into the right
// image (at least 10 pixels inside it) and intersected by `rays`; each sample that `filter` keeps
// becomes a point (relative to the footprint's origin), with its left-window colour when
// `withColours`. With settings.rowThreads > 1 the rows are dealt to the threads in turn
// (DealSampleRows) and their points joined in row order: the same points in the same order as on
// one thread (the filter is then called on several threads).
void IntersectPairSamples(const PairRayIntersection& rays, const RectifiedPair& pair,
                          const PairDisparity& disparity, const TileFootprint& footprint,
                          const PairRasterSettings& settings, const PairSampleFilter& filter,
                          bool withColours, const CTileTrace& trace, PairPoints& out);

// The sample rows dealt to `threads` threads in turn (row k to thread k mod threads) and listed
// thread by thread, so that a static split of the list gives each thread its rows (4 threads, rows
// r0 .. r9: r0 r4 r8 r1 r5 r9 r2 r6 r3 r7).
std::vector<int> DealSampleRows(const std::vector<int>& rows, int threads);

// A new cloud (one reference, the caller's) of a pair's points: "RGB" colours when the points carry
// them, no cells.
vtkPolyData* NewPairCloud(const PairPoints& points);

// From a pair's points to its raster: the abort flag and the least point count (the outlier rule's
// minNeighbours, or 7.5 % of settings.minimumBase or of the sample positions), outlier removal, the
// triangulation and rasterisation over the footprint's local bounds; the raster goes to `tile`, or
// why not to its notes.
PairRasterResult RasterisePairPoints(int pairNumber, PairPoints& points, const TileFootprint& footprint,
                                     const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                                     CTileTrace& trace);

// The whole way from a matched pair to its raster: HeightDirection, CleanPairDisparity,
// IntersectPairSamples (with `filter`), the pair's images released, RasterisePairPoints. Writes the
// timing lines of its steps and "*** Pair <n> - END" for every pair that reached its outlier
// removal. The grey images may have any depth: a pixel has content where its value is not 0.
PairRasterResult PairToRaster(int pairNumber, const PairRayIntersection& rays, RectifiedPair& pair,
                              PairDisparity& disparity, const TileFootprint& footprint,
                              const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                              CTileTrace& trace, const PairSampleFilter& filter = nullptr);

// Turns the pair into its raster and appends it to `tile` (true), or leaves `tile` unchanged
// (false), noting why in `tile`, when too few points remain (the outlier rule's minNeighbours, or
// 7.5 % of the sample positions), the run was cancelled (*cancel is 1), the centre's rays cannot be
// intersected, or cleaning, triangulation or rasterisation leave nothing (PairToRaster).
bool MakePairRaster(int pairNumber, const PairRayIntersection& rays, RectifiedPair& pair,
                    PairDisparity& disparity, const TileFootprint& footprint,
                    const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                    CTileTrace& trace);
// As above with the rays of two frame orientations.
bool MakePairRaster(int pairNumber, const fenx::COrientation& left, const fenx::COrientation& right,
                    RectifiedPair& pair, PairDisparity& disparity, const TileFootprint& footprint,
                    const PairRasterSettings& settings, const int* cancel, TileRasters& tile,
                    CTileTrace& trace);
// The rays of two frame orientations (one intersection object shared by any number of threads).
PairRayIntersection CollinearityRays(const fenx::COrientation& left, const fenx::COrientation& right);
