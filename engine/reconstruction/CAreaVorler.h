// The area reconstructor of the processing library and the records that cross its interface.
//
// One CAreaVorler reconstructs one area of a project: the caller constructs it, sets it up with
// Initialize (or SetUp, its named form), copies its reconstruction parameters in with
// SetReconstructionParameters, runs the tile loop of its algorithm (RunTileLoop; the numbered
// BuildCloud_5, BuildCloud_7 and BuildCloud_7_RPC run the same loops for callers that name them),
// reads GetResults and destroys it. A run reports through one feedback object (CRunFeedback.h) or,
// for callers that give them, through the set-up's callbacks, which are adapted to it.
// The further tile loops and pipelines of the library are members of this class too and work on the
// same state. This is the only declaration of CAreaVorler, imageStruct, Reconstruction_Parameters
// and Reconstruction_Results: every caller includes it.
//
// Units and frames: coordinates and heights are doubles in the project's coordinate system
// (metres for projected systems); no-data is -9999. The tile grid of an area is north-up with one
// cell per average ground sample distance (GSD), its corner at (xmin, ymax) of the area bounds.
//
// Ownership: the object owns what it creates (polygons, reference-surface dataset and working
// copy, meshes and locators, cached datasets and images, the tile-entity list). It does not own the
// caller's image records or their array, the progress control, the abort flag, the drawing, the
// coordinate transformations or the callbacks' targets. Its state lies behind a private struct
// (CAreaVorlerState.h); the tile pipelines read it through a TileContext (TileContext.h).
//
// Threads: the object belongs to the caller's thread. During a tile loop the worker threads read
// the loop's tile context; only the reporting thread (the caller's) calls the callbacks and the
// progress control. See TileLoop.h for the loop frame and its critical sections.
#pragma once

#include <gdal.h>
#include <opencv2/core/types_c.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/common/CStatus.h"
#include "engine/reconstruction/CCellCentreSurfaceSampler.h"  // and its callers' name, CDemUtils
#include "engine/reconstruction/RectificationAlgo.h"
#include "engine/reconstruction/TileAlgorithm.h"
#include "platform/maths/WmlMath.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"
#include "platform/photogrammetry/COrientation.h"
#include "platform/photogrammetry/SmartRGBToGray.h"

class CCameraPassport;
class CPgon;
class CProgressCtrl;
class GDALDataset;
class OGRCoordinateTransformation;
class vtkCellLocator;
class vtkPointLocator;
class vtkPolyData;
struct TileContext;
struct TileOutcome;
struct TileTask;
struct TileLoopState;
struct TileLoopKind;
class CPairImageOpener;
class CAreaImageCache;
class CCallbackFeedback;
class CRunFeedback;
struct AreaCallbacks;
struct AreaSetupOptions;

// Reconstruction settings, filled field by field from a reconstruction template in this order.
struct Reconstruction_Parameters {
  double step = 0.5;              // cell size of the tile rasters, ground units (at least the GSD)
  int32_t tileSize = 1600;        // tile edge in grid cells, before the raster-level factor
  int32_t tileOverlap = 400;      // overlap of neighbouring tiles in grid cells, before that factor
  double baselineFactor = 0.3;    // wanted ratio of stereo baseline to viewing distance
  bool fiducialPenalty = true;    // rank partners also by nearness to the image centres
  double angularPenalty = 2.0;    // exponent of the attitude-difference score
  int32_t multiView = 2;          // images around a master (ranking) or stereo pairs per tile
  int32_t windowSize = 11;        // matching window of the dense matcher, pixels
  int32_t disparity = -1;         // disparity count; below 1 selects the automatic range
  int32_t outlierRadius = 16;     // radius setting of the outlier removal, cells
  int32_t outlierMinPoints = -1;  // minimum points of the outlier removal; -2, -3, -4 other methods
  int32_t minArea = 256;          // area limit of the spike cleaning, pixels; 0 disables it
  int32_t rasterLevel = 0;        // tiles grow and image windows shrink by 2 to this power
  bool fillHoles = true;          // fill holes of the disparity images
  bool extraFlag = false;         // further flag of the templates (the application sets 0)
  int32_t mode = 1;  // algorithm number: 5 and 6 BuildCloud_5, 8 BuildCloud_7, 9 BuildCloud_7_RPC
};

// The outcome of one area.
struct Reconstruction_Results {
  int32_t success = 0;           // 1 when the loop ended without cancel and fewer tiles failed than
                                 // were produced or already present
  int32_t tileCount = 0;         // tiles laid over the area
  int32_t tilesProduced = 0;     // tiles that wrote their files in this run
  int32_t tilesNotProduced = 0;  // tiles without output: already present or failed
  int32_t pointCount = 0;        // 3-D points of the produced tiles
  double area = 0.0;             // (ymax - ymin) x (xmax - xmin) of the area bounds, ground units squared
  CString areaName;
};

// One oriented project image. Built and owned by the application; the library writes only score.
struct imageStruct {
  CString name;                                // used in log lines
  CString path;                                // image file, opened read-only with GDAL
  CCameraPassport* pPassport = nullptr;        // frame images; null for RPC images
  fenx::COrientation* pOrientation = nullptr;  // frame images; null for RPC images
  fenx::COrientation orientation;              // copy of the orientation record (frame images)
  GDALRPCInfo rpcInfo{};                       // rational polynomial coefficients (RPC images)
  void* hRpc = nullptr;                        // GDAL RPC transformer; non-null selects RPC handling
  double score = 0.0;                          // ranking score written by the library
  uint64_t hFootprint = 0;                     // drawing entity of the footprint polyline
  int32_t index = 0;                           // position in the project's image list
  int32_t width = 0;                           // raster size, pixels
  int32_t height = 0;
};

// Callbacks; each may be null, and a null callback is not called.
using LogFunc = void (*)(char* text);
using UpdateCloudFunc = void (*)(char* path, int tileNumber, int tileCount, int threadIndex,
                                 int guiThreadIndex);
using UpdateCaptionFunc = void (*)(char* text);
using ProgressFunc = void (*)(int done, int total);
using TileResultFunc = void (*)(char* text);
using ScreenShotFunc = void (*)(char* path);
using DoubleArrayFunc = void (*)(double* values);

// The per-tile work of a tile loop (TileLoop.h): receives the loop's tile context (TileContext.h)
// and the tile, returns the tile's outcome. Runs on any loop thread; what it may use of the area
// and of the loop comes through the context.
using TilePipeline = std::function<TileOutcome(const TileContext& context, TileTask& task)>;

// qsort comparators of image records by score: descending / ascending. Records with equal scores
// are ordered by their index, so each is a strict weak ordering.
int CompareImageScoreDescending(const void* first, const void* second);
int CompareStereoPairScore(const void* first, const void* second);
// Sorts image records with one of these comparators (records hold strings: never qsort them).
void SortImagesByScore(CArray<imageStruct>& images, int (*compare)(const void*, const void*));

class CAreaVorler {
 public:
  CAreaVorler();
  virtual ~CAreaVorler();
  CAreaVorler(const CAreaVorler&) = delete;
  CAreaVorler& operator=(const CAreaVorler&) = delete;

  // Sets up one area (the overload the application calls). Returns 1, or 0 when the output folder
  // does not exist after the attempt to create it, the reference surface cannot be opened, no image
  // sees the area, or no ground sample distance is known; each refusal writes one line with its
  // reason to the library's log and to logFunc (AreaLog.h).
  //   channel: grey-conversion channel; origin: local origin x, y, z (null: 0, 0, 0);
  //   avgGSD: the GSD the caller knows, 0 to compute it; areaName, outputFolder: the area's name and
  //   the folder of its tile files (created, one level); images: all project images (not owned);
  //   refPath: the reference surface (GDAL raster; a tiled working copy goes into the output folder);
  //   area: the area polygon with the holes already subtracted (may be null or empty: the images'
  //   footprints then bound the area); holes: the hole outlines, accepted and not used;
  //   tiePoints: may be null; cancel: the abort flag, 1 = cancel (may be null); unusedDouble,
  //   pointsFunc, pointsFunc2, unusedInt: accepted and not used; progress, drawing, tileLayer: may be
  //   null or 0; geoToProject / projectToGeo: between the RPC models' geographic system and the
  //   project's (may be null; not owned).
  int Initialize(SmartRGBToGray_Channel channel, const double* origin, double avgGSD, CString areaName,
                 CString outputFolder, CArray<imageStruct*>* images, CString refPath, CPgon* area,
                 CArray<CArray<Wml::Point2<double>>*>* holes, CArray<Wml::Point3<double>>* tiePoints,
                 int* cancel, double unusedDouble, CProgressCtrl* progress, uint64_t drawing,
                 uint64_t tileLayer, LogFunc logFunc, UpdateCloudFunc updateCloudFunc,
                 UpdateCaptionFunc updateCaptionFunc, DoubleArrayFunc pointsFunc, ProgressFunc progressFunc,
                 TileResultFunc tileResultFunc, DoubleArrayFunc pointsFunc2, int unusedInt,
                 OGRCoordinateTransformation* geoToProject, OGRCoordinateTransformation* projectToGeo);

  // Sets up one area from an outline and hole outlines given as point arrays (kept, not owned).
  int Initialize(SmartRGBToGray_Channel channel, const double* origin, double avgGSD, CString areaName,
                 CString outputFolder, CArray<imageStruct*>* images, CString refPath,
                 CArray<Wml::Point2<double>>* areaPoints, CArray<CArray<Wml::Point2<double>>*>* holePoints,
                 CArray<Wml::Point3<double>>* tiePoints, int* cancel, CProgressCtrl* progress,
                 uint64_t drawing, uint64_t tileLayer, LogFunc logFunc, UpdateCloudFunc updateCloudFunc,
                 UpdateCaptionFunc updateCaptionFunc, OGRCoordinateTransformation* geoToProject,
                 OGRCoordinateTransformation* projectToGeo);

  // Sets up one area from named options (AreaSetupOptions.h); both Initialize overloads come
  // here. Returns and logs as Initialize does. The area is set up from setup.areaPoints and
  // setup.holePoints when an outline is given, else from setup.area.
  int SetUp(const AreaSetupOptions& setup);

  // The tile loops the application drives, for the algorithm numbers 5 and 6, 8 and 9; each
  // returns at once for any other number. unused: not read. nThreads: worker threads (values
  // outside 1 .. OpenMP maximum - 1 use the OpenMP maximum). logFolder: per-thread timing files
  // when not empty. showTiles: draw the tile rectangles. Cancel: tiles stop starting once the abort
  // flag is 1; running tiles end through their pipelines' own tests; a cancelled tile leaves no
  // marker. The outcome is read with GetResults.
  void BuildCloud_5(int unused, RectificationAlgo algo, int nThreads, CString logFolder, int showTiles);
  void BuildCloud_7(int unused, RectificationAlgo algo, int nThreads, CString logFolder, int showTiles);
  void BuildCloud_7_RPC(int unused, RectificationAlgo algo, int nThreads, CString logFolder, int showTiles);

  // The tile loop of the algorithm, as the application runs it: kSgbm and kParallelRpc the loop of
  // BuildCloud_5, kCensus that of BuildCloud_7, kRpc that of BuildCloud_7_RPC, each with plain
  // rectification, no timing files and the tile rectangles undrawn; kNone returns at once. An
  // algorithm other than the parameters' is refused as those refuse it. The run reports to
  // `feedback` (CRunFeedback.h; null: the set-up's feedback, else its callbacks and abort flag),
  // where its header says what a cancel leaves behind. The outcome is read with GetResults.
  void RunTileLoop(TileAlgorithm algorithm, int nThreads, CRunFeedback* feedback = nullptr);

  // --- The cloud-writing variants (engine/variants). ---
  // Moves a tile cloud (points relative to `offset`, three doubles; null: absolute) as a rigid body
  // so that its heights fit the area's tie points: every tie point within half the cloud's box
  // diagonal of its centre whose nearest cloud point lies within 3 tile steps across and in height
  // pairs that point's height with its own (same x and y), and at least 5 such pairs are fitted by
  // a rigid-body landmark transform. Returns the moved cloud (new, the caller's; same offset, point
  // data passed through), or null, with nothing logged, without tie points, for a null or empty
  // cloud, or with fewer than 5 pairs. The input is not changed. Threads may call it at once.
  vtkPolyData* AdjustPointCloudOnTiePoints(vtkPolyData* cloud, const double* offset);

  // The cloud tile loops, on an initialised reconstructor, from the thread that owns the progress
  // control and the drawing. Each lays the area's tiles (T = tile size x 2^raster level cells, laid
  // every T - O from -T; tiles that miss the area polygon or lie wholly in a hole are left out) and
  // runs one pipeline per tile, interleaved over its team (thread k takes tiles k, k + n, ...):
  // with pipelineSwitch 0 ProcessTile on a team of one, otherwise by the algorithm number
  // ProcessTile_Jurla_Parallel_1 (multi-view count set to 2), _2 (set to 3), _3, _4 or _5 on the
  // configured threads. A tile whose output (.cloud; .rdsm for 3 and 4, .r5 for 5 with the switch)
  // or .skip exists is not run and counts as failed; a tile that fails gets a .skip unless the abort
  // flag is set or its output could not be written (a full disk: the run then fails). They refuse, laying
  // nothing, an algorithm number without a pipeline and a tile size that does not exceed its overlap (with a
  // log line). Results: tiles, produced, failed (present ones included), points; success when not cancelled
  // and fewer tiles failed than were produced. BuildCloud: tile rectangles on the drawing (shown once their
  // tile ends, erased at the end), progress in stereo pairs ((multi-view count - 1) per tile), ProgressFunc
  // and the caption "Area %s - Working on Tile %d/%d ..." at each tile's start, UpdateCloudFunc and
  // TileResultFunc for a per-thread pipeline's output; with pairShift non-zero a tile not at raster column 0
  // moves by 0, (O - 100) / 2 or twice that to a place whose stereo pair (EvalStereoPair) differs from the
  // tile before's. BuildCloud_2: no rectangles, the progress range 0 to 100 left at 0, ProgressFunc
  // at each start, UpdateCloudFunc only, its tile number the tiles started so far on all threads.
  // Cancel: no tile starts once the abort flag is 1.
  void BuildCloud(int unused, RectificationAlgo algo, int pipelineSwitch, int pairShift);
  void BuildCloud_2(int unused, RectificationAlgo algo, int pipelineSwitch);

  // Sets point.z to the height of the reference mesh at its x and y and returns 1, or returns 0 and
  // leaves the point unchanged. Safe to call from several threads at once.
  int GetValueAtPosition(Wml::Point3<double>& point);

  // Replaces the per-tile work of every tile loop (null: the library's own pipelines).
  void SetTilePipeline(TilePipeline pipeline);

  double* GetBounds();
  Reconstruction_Results GetResults() const;
  void SetLogFunc(LogFunc func);
  void SetUpdateCloudFunc(UpdateCloudFunc func);
  void SetUpdateCaptionFunc(UpdateCaptionFunc func);
  void SetScreenShotFunc(ScreenShotFunc func);
  void SetReconstructionParameters(const Reconstruction_Parameters& params);
  double GetAvgGSD() const;

  // Read access for callers and tests (the tile pipelines read a TileContext instead).
  const Reconstruction_Parameters& GetParams() const;
  // The algorithm that the parameters' number selects (kNone for a number of no tile pipeline).
  TileAlgorithm GetAlgorithm() const;
  const CString& GetOutputFolder() const;
  const CString& GetAreaName() const;
  int* GetCancelFlag() const;
  uint64_t GetDrawing() const;
  const CArray<imageStruct*>& GetImages() const;
  const double* GetGridGeoTransform() const;
  int GetGridCols() const;
  int GetGridRows() const;
  double GetCellSize() const;
  double GetPointStep() const;
  GDALDataset* GetRefCopy(int index) const;
  CString GetRefCopyPath(int index) const;
  int GetConfiguredThreadCount() const;
  // The locators are built at set-up and only queried afterwards; the transformations are the
  // caller's: tile threads use clones of them.
  vtkPointLocator* GetImageCentreLocator() const;
  vtkCellLocator* GetRefMeshLocator() const;
  const double* GetOrigin() const;
  SmartRGBToGray_Channel GetGrayChannel() const;
  OGRCoordinateTransformation* GetGeoToProject() const;
  OGRCoordinateTransformation* GetProjectToGeo() const;
  // The image cache of the DSM-tile variants (never null).
  CAreaImageCache* GetImageCache() const;

  // The point-cloud and image operations of the tile pipelines as members of the reconstructor;
  // each forwards to its stage (stages/OutlierRemoval.h, ImageOffsetMatching.h,
  // GreedyProjectionTriangulation.h), where its arguments, results and ownership are described.
  // They keep no state: threads may call them at once, each on its own clouds and images.
  // CleanOutliers with the parameters' outlierRadius and outlierMinPoints, or with both given.
  static vtkPolyData* CleanOutliers(vtkPolyData* cloud, double cellSize,
                                    const Reconstruction_Parameters& params, int withVertices);
  static vtkPolyData* CleanOutliers(vtkPolyData* cloud, double cellSize, int cleanRadius, int minNeighbours,
                                    int withVertices);
  static vtkPolyData* StatisticalOutlierRemoval(vtkPolyData* cloud, double multiplier, int withVertices);
  static vtkPolyData* StatisticalOutlierRemoval_Perc(vtkPolyData* cloud, double cellSize, double percentage,
                                                     int withVertices);
  static int ComputeOffset_MultiMatching(IplImage* const pair[2], int& low, int& high, int& median,
                                         double threshold, CvSize window);
  static int ComputeOffset_SingleMatching(IplImage* const pair[2]);
  static vtkPolyData* GreedyProjectionTriangulation(vtkPolyData* cloud, double searchRadius,
                                                    int withVertices);

  // --- The DSM-tile variants (engine/variants). ---
  // Further tile loops, on an initialised reconstructor, from the thread that owns the progress
  // control and the drawing; both lay the tiles of the loops above, draw their rectangles whenever
  // a drawing and a tile layer are given, skip tiles whose .r5 or .skip exists and mark failed ones
  // with a .skip. They return at once, leaving everything as it was, for an algorithm number without
  // a pipeline or tiles that cannot be laid (tile size, laying step or GSD not positive).
  // BuildCloud_3: one tile after another on the calling thread, for the algorithm numbers 5 to 8
  // only; pipelineSwitch 0 runs the serial cloud pipeline ProcessTile on every tile (a tile is done
  // when its .cloud or .skip exists); any other switch runs, by algorithm number, 5
  // ProcessTile_Jurla_Parallel_5_3, 6 ProcessTile_Jurla_Parallel_5_3_RPC and 8
  // ProcessTile_Jurla_Parallel_7_1, and refuses 7, which has no such pipeline. BuildCloud_4:
  // algorithm number 5, every tile at once on OpenMP's threads, each thread a block of the tile
  // list, through ProcessTile_Jurla_Parallel_5_4 and the library's named sections; UpdateCloudFunc
  // numbers a finished tile by the tiles started so far on all threads. Progress: the range 0 to
  // the tile count, the position at the tiles started. Success, computed afresh by each run: not
  // cancelled, no tile left unwritten, and fewer tiles not produced (tiles done before included)
  // than produced; an empty tile list is no success.
  void BuildCloud_3(int unused, RectificationAlgo algo, int pipelineSwitch);
  void BuildCloud_4(int unused, RectificationAlgo algo);

  // The DSM-tile pipelines of one tile (CVariantTileRun.h): each returns 1 when it wrote the
  // tile's files into the output folder, with *pointCount (when not null) and resultPath set, and 0
  // otherwise, both untouched; a tile whose output or .skip exists returns 0 at once. The int
  // after the tile, and the reporting thread's index, are not read.
  // _5: the reference pipeline, one pair after another on the calling thread, on the reference
  // surface's working copy threadIndex (0 for an index without a copy); .r5 and .dsmi.
  // _3 and _4: as _5 with the pair grids fused into one .rdsm grid; _4 also writes every pair's
  // .rsd, .dsmi and .vtp and cleans neither the disparities nor the points.
  int ProcessTile_Jurla_Parallel_3(int threadIndex, int reportingThreadIndex, CvRect tile, int unused,
                                   int* pointCount, RectificationAlgo algo, CString& resultPath);
  int ProcessTile_Jurla_Parallel_4(int threadIndex, int reportingThreadIndex, CvRect tile, int unused,
                                   int* pointCount, RectificationAlgo algo, CString& resultPath);
  int ProcessTile_Jurla_Parallel_5(int threadIndex, int reportingThreadIndex, CvRect tile, int unused,
                                   int* pointCount, RectificationAlgo algo, CString& resultPath);
  // _5_1 and _5_2: the pixel loops of each pair on every thread OpenMP offers; _5_1 opens the
  // images once per call, _5_2 keeps them in the image cache. Seconds are added to the timers given
  // (each may be null): the whole call (only when written), dataset window reads, matching, and
  // (_5_2) decoding into and cutting out of the cache. Not for use beside other calls.
  int ProcessTile_Jurla_Parallel_5_1(CvRect tile, int unused, int* pointCount, RectificationAlgo algo,
                                     CString& resultPath, double* totalSeconds, double* readSeconds,
                                     double* matchSeconds);
  int ProcessTile_Jurla_Parallel_5_2(CvRect tile, int unused, int* pointCount, RectificationAlgo algo,
                                     CString& resultPath, double* totalSeconds, double* readSeconds,
                                     double* cacheSeconds, double* matchSeconds);
  // _5_3 and _5_3_RPC (rational polynomial images): the pairs on every thread OpenMP offers (one
  // inside a running team), images in the image cache.
  int ProcessTile_Jurla_Parallel_5_3(CvRect tile, int unused, int* pointCount, RectificationAlgo algo,
                                     CString& resultPath);
  int ProcessTile_Jurla_Parallel_5_3_RPC(CvRect tile, int unused, int* points, RectificationAlgo algo,
                                         CString& outputPath);
  // _5_4: for tiles beside each other on one reconstructor; the pair rectification, hole filling
  // and rasterisation are taken under the given locks (null: not serialised). Window copies and
  // reads are serialised by the image cache and CriticalSections::GdalRead whatever the first two
  // locks are.
  int ProcessTile_Jurla_Parallel_5_4(CvRect tile, int unused, int* pointCount, RectificationAlgo algo,
                                     CString& resultPath, std::mutex* imageCopyLock,
                                     std::mutex* imageReadLock, std::mutex* rectificationLock,
                                     std::mutex* holeFillingLock, std::mutex* rasterisationLock);
  // _7_1: the census and semi-global matcher, images in the image cache.
  int ProcessTile_Jurla_Parallel_7_1(CvRect tile, int unused, int* pointCount, RectificationAlgo algo,
                                     CString& resultPath);

 private:
  // Tests reach the steps from here to the private part through CAreaVorlerTestAccess only.
  // Lays the area grid (cell size, cell factor, geotransform, size, grid path) that every tile
  // pipeline reads, as each tile loop does before its first tile; T and O as TileEdges gives them.
  void PrepareTileGrid(int& tileEdge, int& tileOverlap);

  // The geometry step of the set-up: area polygon and bounds, reference mesh, image selection and
  // average GSD. Returns 1 when at least one image sees the area.
  int InitGeometry(CPgon* area, CPgon* holes);

  // Ranks the partners of images[0] (the master) for a ground point and sorts them, best first.
  void OrderSlaves(CArray<imageStruct>& images, Wml::Point3<double> ground);

  // Writes a VTK XML polydata file and its offset file ("vtw"); 0 when the polydata is null or the
  // path empty.
  int WritePolyData(vtkPolyData* polyData, CString path, double* offset);

  // --- The cloud-writing variants (engine/variants). ---
  // The stereo pair of a tile (grid cells): the image seeing one of its corners (through its
  // passport's ideal-to-raw mapping) that looks down on its centre most steeply is the master, and
  // the first partner with a non-zero score among the multi-view count best (OrderSlaves) is the
  // slave. Corner heights come from the reference surface alone (the last of the corners 0, 2, 3
  // with one serves the others). Returns 1 with both image numbers (imageStruct::index), or 0 with
  // both -1: no reference height, fewer than two images seeing the tile, a multi-view count of 1 or
  // less, or no partner. Only reads the object; threads may call it at once.
  int EvalStereoPair(CvRect tile, int& master, int& slave);

  // The cloud pipelines of one tile (CCloudTileRun.h): each returns 1 when it wrote the tile's
  // cloud "%d_%d.cloud" into the output folder, with *pointCount (when not null) set, and 0
  // otherwise; the int after the tile, and the reporting thread's index, are not read.
  // ProcessTile: the serial pipeline, on the caller's thread, with its log texts, progress, tile
  // rectangles and UpdateCloudFunc. ProcessTile_Jurla: the same with heights completed from the
  // reference mesh, no area clipping, its own disparity range and matcher, and the disparity-
  // neighbourhood test. ProcessTile_Jurla_Parallel_1: the twin on any thread, silent, on the
  // reference surface's working copy threadIndex (an index without one is refused), statistical
  // cleaning for the clean minimum points -2; outputPath receives the written cloud's path.
  // ProcessTile_Jurla_Parallel_2: the same with a cloud per stereo pair, the pair clouds fused
  // (MergePairClouds) or, for -3, joined.
  int ProcessTile(CvRect tile, int unused, int* pointCount, RectificationAlgo algo);
  int ProcessTile_Jurla(CvRect tile, int unused, int* pointCount, RectificationAlgo algo);
  int ProcessTile_Jurla_Parallel_1(int threadIndex, int reportingThreadIndex, CvRect tile, int unused,
                                   int* pointCount, RectificationAlgo algo, CString& outputPath);
  int ProcessTile_Jurla_Parallel_2(int threadIndex, int reportingThreadIndex, CvRect tile, int unused,
                                   int* pointCount, RectificationAlgo algo, CString& outputPath);
  // Takes a further working copy of the reference surface, without a file (one in memory); it is
  // closed with the others.
  void AdoptRefCopy(GDALDataset* copy);
  int GetRefCopyCount() const;
  // The per-tile work of the cloud loops by algorithm number and switch (null: none), and the
  // loops' team size; failed, with the reason, when the loop is refused.
  static TilePipeline CloudLoopPipeline(int mode, int pipelineSwitch);
  quivane::CStatus PrepareCloudLoop(int pipelineSwitch, TilePipeline& pipeline, int& threads);

  // Tests set an area up by name without images, and reach the steps above (tests/CAreaVorlerTestAccess.h).
  friend struct CAreaVorlerTestAccess;
  // Everything the object holds (CAreaVorlerState.h).
  struct State;

  // What the tile pipelines read of the area, as it stands now (TileContext.h); valid while the
  // object is neither set up again nor destroyed.
  TileContext MakeTileContext() const;

  // The loop frame of every tile loop; `pipeline`, when given, is the loop's own per-tile work
  // (the test's pipeline of SetTilePipeline still takes its place); `feedback` as FeedbackFor.
  void RunLoopFrame(const TileLoopKind& kind, RectificationAlgo algo, int nThreads, const CString& logFolder,
                    int showTiles, const TilePipeline& pipeline = nullptr, CRunFeedback* feedback = nullptr);
  // The set-up's callbacks and abort flag, for their adapter (CCallbackFeedback.h).
  AreaCallbacks Callbacks() const;
  // Where a run reports: `given`, else the set-up's feedback, else `callbacks`.
  CRunFeedback& FeedbackFor(CRunFeedback* given, CCallbackFeedback& callbacks) const;
  // The steps of SetUp that keep what it was given: KeepSetupOptions before its checks (name,
  // folder, abort flag, channel, origin, drawing, transformations, the log callback and feedback),
  // KeepReportTargets once the reference surface is open (progress control, cloud and caption
  // callbacks), so that a refused set-up keeps the earlier ones.
  void KeepSetupOptions(const AreaSetupOptions& setup);
  void KeepReportTargets(const AreaSetupOptions& setup);
  // The steps of a run: BeginTileLoop refuses (with its log line) an algorithm number the loop does
  // not run, an area without GSD and edges that cannot be laid, and otherwise lays the grid and
  // clears the counts; StartLoopProgress sets the progress control's range for the laid tiles;
  // OpenLoopImageCache makes the run's image cache; RunLoopTeam runs the tiles in `order` (empty:
  // iteration k runs tile k) on the team.
  bool BeginTileLoop(const TileLoopKind& kind, int& tileEdge, int& tileOverlap,
                     CRunFeedback* feedback = nullptr);
  void StartLoopProgress(TileLoopState& state);
  void OpenLoopImageCache(TileLoopState& state) const;
  void RunLoopTeam(TileLoopState& state, const std::vector<int>& order);
  // The tile edge T and overlap O in grid cells for the parameters' tile size, overlap and raster
  // level; CanLayTiles: T, T - O and the GSD are positive, so that the grid walk advances.
  void TileEdges(int& tileEdge, int& tileOverlap) const;
  bool CanLayTiles() const;
  // CanLayTiles with the tile size and overlap in the reason when it is false.
  quivane::CStatus CheckTileEdges() const;
  // The line "Area <name>: tile loop refused: <reason>" (AreaLog.h); caller's thread.
  void LogLoopRefusal(const quivane::CStatus& refusal, CRunFeedback* feedback = nullptr) const;
  void LayTiles(int tileEdge, int tileOverlap, int showTiles, TileLoopState& state);
  // One tile of the loop, in steps: StartTile counts it as started and reports its start on the
  // reporting thread (false: the abort flag refused it); ShowTileCaption names it in the caption;
  // ReportEndedTile moves the progress and calls the result callbacks for its output (reporting
  // thread only).
  void RunTile(TileLoopState& state, int tileNumber, int thread);
  bool StartTile(TileLoopState& state, bool reporting, int& started);
  void ShowTileCaption(TileLoopState& state, int started);
  void ReportEndedTile(TileLoopState& state, const TileOutcome& outcome, int started, int thread);
  void ReportTileStart(TileLoopState& state, int started);
  void LogTileFailure(TileLoopState& state, const CvRect& tile, int started, const std::string& reason);
  void ShowFinishedTile(TileLoopState& state, int tileNumber, bool reporting);
  void FinishTileLoop(TileLoopState& state);
  TilePipeline PipelineFor(TileAlgorithm algorithm) const;
  TilePipeline BuiltInPipeline(TileAlgorithm algorithm) const;
  // How the image cache of a loop for this algorithm opens the area's images.
  std::unique_ptr<CPairImageOpener> NewImageOpener(TileAlgorithm algorithm) const;
  void ClearObjectCaches();
  // Frees what a set-up made (reference dataset and working copies, meshes, locators, polygons,
  // caches): on destruction, and before a set-up replaces an earlier one.
  void ReleaseAreaState();
  int MakeReferenceWorkingCopy();
  // One log line "Area <name>: set-up refused: <reason>" (AreaLog.h); caller's thread.
  void LogRefusal(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Why no image sees the area, when the reference surface or a transformation can tell: ": <reason>",
  // else empty.
  std::string WhyNoImageSeesTheArea() const;
  // The first image that cannot take part in a set-up (AreaSetupChecks.h), logged; false then.
  bool CheckImages() const;
  bool SetAreaPolygon(CPgon* area);
  void BuildReferenceLocators();
  void BuildImageCentres();
  void BuildTiePoints(CArray<Wml::Point3<double>>* tiePoints);
  bool SampleImage(imageStruct& image, double& gsdSum, int& gsdCount, Wml::Point3<double>& seenAt);
  bool TryAreaVertices(imageStruct& image, class CCellCentreSurfaceSampler& sampler, double& gsdSum,
                       int& gsdCount, Wml::Point3<double>& seenAt);

  std::unique_ptr<State> m_State;
};
