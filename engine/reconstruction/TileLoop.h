// The frame of the area reconstructor's tile loops and what it hands to the per-tile pipelines.
//
// A tile loop lays square, overlapping tiles over the area's tile grid and runs them on a team of
// threads (OpenMP, dynamic schedule, one tile at a time). For each tile the frame decides whether
// it is already done (its raster "%d_%d.r5" or marker "%d_%d.skip" exists in the output folder),
// reports progress, runs the loop's pipeline (a plain function, TilePipeline) and does the
// bookkeeping: counters, the .skip marker of a tile that failed, the result callbacks and the
// tile's rectangle on the drawing. The pipelines read the area, and what they use of the loop (its
// image cache, log queue, team size, drawing queue), through the run's tile context (TileContext.h),
// made once the grid is laid and shared read-only by every thread.
//
// Threads: thread 0 of the team is the caller's thread and the only reporting thread: it alone
// touches the progress control, pumps messages, calls the drawing kit and calls the run feedback's
// Progress (inside CriticalSections::TileStart), LogLine and TileResult (outside every section;
// CRunFeedback.h, which the set-up's callbacks reach through CCallbackFeedback). Worker
// threads queue the rectangles of the tiles they finish; the reporting thread shows them with its
// next finished tile or drawing refresh. Counters change under CriticalSections::TileStart / TileEnd,
// drawing state under CriticalSections::Drawing.
//
// Cancel: once the run feedback says cancelled (for the callbacks' callers: the abort flag is 1) no
// further tile starts; a tile that ends without output while it does gets no marker, so a later run
// does it again.
//
// Log: every tile that ends without output (other than one already present) gives one line
// "Area <name>: tile <x>_<y> (<n>/<count>): <reason>" (AreaLog.h), the reason coming from its
// pipeline's outcome; "cancelled" when the abort flag was up.
//
// Exceptions: what a pipeline throws (an OpenCV error, a failed allocation) fails its tile like any
// tile without output, with the reason "failed: <what>". Should the frame's own bookkeeping of a
// tile throw, the team still runs the other tiles, the loop ends as usual with the line
// "Area <name>: tile loop failed: <what>", and the run is not a success.
//
// Write failures: a tile whose files could not be written (a full disk) gets no marker either, so
// that a run after space was freed does it again, and the run is not a success.
#pragma once

#include <opencv2/core/types_c.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/CStatus.h"
#include "engine/reconstruction/AreaLog.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CPairImageCache.h"
#include "engine/reconstruction/CPairImageOpener.h"
#include "engine/reconstruction/CRunFeedback.h"
#include "engine/reconstruction/TileAlgorithm.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/reconstruction/TileTeam.h"

// What a pipeline returns to the frame for one tile. There is no default outcome: a pipeline says
// which it is, Written or NotProduced / Failed, or gives its run's status with what it made.
struct TileOutcome {
  // Done when the tile's files were written. Otherwise why not, for the log line of the tile (an
  // empty reason: not said); a write failure when the tile was computed but its files could not be
  // written (nothing left behind).
  quivane::CStatus status;
  int points = 0;      // 3-D points of the tile
  CString outputPath;  // the tile raster's path when produced, else empty

  TileOutcome(quivane::CStatus status, int points, CString outputPath)
      : status(std::move(status)), points(points), outputPath(std::move(outputPath)) {}

  bool Produced() const { return status.IsOk(); }
  // A tile whose files were written, with its points and its output's path.
  static TileOutcome Written(int points, const CString& outputPath) {
    return TileOutcome(quivane::CStatus::Ok(), points, outputPath);
  }
  // A tile without output, and why.
  static TileOutcome Failed(quivane::CStatus why) { return TileOutcome(std::move(why), 0, CString()); }
  // A tile without output, the reason not said.
  static TileOutcome NotProduced() { return Failed(quivane::CStatus::Failed("")); }
};

// How a loop moves the progress control and calls ProgressFunc.
enum class TileProgressStyle {
  kFrame,  // as percentProgress says: the position at the tiles started (0 to the tile count) or at
           // their percentage (0 to 100), ProgressFunc with it
  // The cloud loops: ProgressFunc(tiles started, tile count) at each start and, with kStereoPairs,
  // the range 0 to (multi-view count - 1) x tile count in stereo pairs, the position at
  // (multi-view count - 1) x (s + 1) once tile s ends; with kCallbackOnly the range 0 to 100 and the
  // position left at 0.
  kStereoPairs,
  kCallbackOnly,
};

struct TileLoopState;

// The rectangles of tiles that worker threads finished, waiting for the reporting thread to show
// them, and the redraws since the drawing was last regenerated. Under CriticalSections::Drawing.
struct TileDrawingQueue {
  std::vector<uint64_t> visible;
  int drawCounter = 0;
  int regenerateEvery = 50;  // the loop's TileLoopKind::regenerateEvery
};

// What distinguishes the three loops the application drives, and the policies in which the further
// loops of the DSM-tile and cloud-writing variants differ (the defaults are those of the
// application's loops). A loop sets the fields it needs by name; the loop frame reads them here
// (TileLoopState::kind), nowhere else.
struct TileLoopKind {
  const char* name = "";  // the loop's name, for log lines
  // The algorithms the loop runs (TileAlgorithmOf of Reconstruction_Parameters::mode). The variant
  // loops admit their numbers themselves and name the run's own, kNone for a number without a name.
  TileAlgorithm algorithms[2] = {TileAlgorithm::kNone, TileAlgorithm::kNone};
  bool percentProgress = false;  // progress in percent (0 to 100) instead of tiles (0 to the tile count)
  bool rpcWindowDepth = false;   // find the image depth of the tile windows (RPC images)
  bool holdWholeImages = false;  // the image cache may hold whole images within a share of free memory
  TileSchedule schedule = TileSchedule::kDynamic;
  // Tests the abort flag again once the tile's start is reported; a tile refused there is not counted.
  bool recheckCancelAfterStart = false;
  // Whether tiles found done by an earlier run count for the run's success (else the run succeeds
  // when fewer tiles were not produced, present ones included, than were produced).
  bool presentTilesSucceed = true;
  // The cloud loops. Thread k of a team of n takes the tiles k, k + n, k + 2n, ... (under the static
  // schedule: the team works on neighbouring tiles side by side), not a block of the tile list.
  bool interleavedOrder = false;
  // The tile's output whose existence (or its .skip marker's) means that the tile is done.
  const char* outputExtension = "r5";
  // Called for each started tile before its files are looked for: may move the tile (task.tile, which
  // then names it) and give it a stereo pair (task.pair), which becomes the loop's previous pair
  // (TileLoopState::previousPair) once the tile ends.
  void (*placeTile)(const TileContext& context, struct TileTask& task, TileLoopState& state) = nullptr;
  TileProgressStyle progressStyle = TileProgressStyle::kFrame;
  bool tileCaption = false;          // "Area %s - Working on Tile %d/%d ..." through UpdateCaptionFunc
  bool reportThreadIndices = false;  // UpdateCloudFunc gets the tile's and the reporting thread's index
  // UpdateCloudFunc and the result text number a finished tile by the tiles started so far on all
  // threads (the started counter then, plus 1) instead of by its own start (s + 1).
  bool numberByTilesStarted = false;
  bool tileResultText = true;  // "%d points found on tile %d/%d" through TileResultFunc
  int regenerateEvery = 50;    // redraws between full regenerations of the drawing (then 0 again)
};

// State shared by all threads of one run of a tile loop; created before the parallel loop.
struct TileLoopState {
  // Fixed before the tiles run.
  // Top-left grid cell (x, y) of each tile, in laying order; iteration k of the team runs tile k.
  std::vector<std::pair<int, int>> tiles;
  int tileEdge = 0;     // T, grid cells
  int tileOverlap = 0;  // O, grid cells
  int reportingThread = 0;
  int threadCount = 1;
  int showTiles = 0;
  RectificationAlgo algo = RECTIFICATION_PLAIN;
  TilePipeline pipeline = nullptr;
  TileLoopKind kind{};  // the loop's policies
  TileContext context;  // what the pipelines read of the area and of this loop
  // Where the run reports and whether it is cancelled (never null during a run).
  CRunFeedback* feedback = nullptr;

  // Under CriticalSections::TileStart.
  int started = -1;  // tiles started before the current one, after its increment
  double percentAccumulator = 0.0;
  double percentIncrement = 0.0;
  int lastPercent = 0;

  // Under CriticalSections::TileEnd.
  int produced = 0;
  int notProduced = 0;
  int alreadyPresent = 0;  // of notProduced: tiles whose files existed before they started
  int writeFailures = 0;   // of notProduced: tiles whose files could not be written
  int64_t points = 0;

  // Set by any thread.
  std::atomic<int> cancelled{0};

  // Caller's thread, after the team: a tile's bookkeeping threw, so the run cannot be a success.
  bool interrupted = false;

  // Under CriticalSections::TileStart: the stereo pair of the tile that ended last (placeTile).
  std::pair<int, int> previousPair{-1, -1};

  TileDrawingQueue drawingQueue;

  // The log lines of the tiles (a tile without output says why); any thread queues, the reporting
  // thread hands them to the area's LogFunc.
  CAreaLogQueue log;

  // One timing file per thread (null where none); each thread writes only its own.
  std::vector<FILE*> timingFiles;

  // The shared cache of open pair images and how it opens them.
  std::unique_ptr<CPairImageOpener> imageOpener;
  std::unique_ptr<CPairImageCache> imageCache;
};

// One tile as a pipeline receives it.
struct TileTask {
  CvRect tile{0, 0, 0, 0};  // grid x, grid y of the top-left cell, edge T, edge T
  int tileNumber = 0;       // position in the tile list
  int threadIndex = 0;
  bool isReportingThread = false;
  FILE* timingFile = nullptr;  // the thread's timing file, or null
  int64_t startTicks = 0;      // cv::getTickCount() at the tile's start
  RectificationAlgo algo = RECTIFICATION_PLAIN;
  std::pair<int, int> pair{-1, -1};  // the tile's stereo pair (image numbers), when placeTile chose one
};

// On the reporting thread, between pipeline steps: when worker threads have finished tiles whose
// rectangles wait to be shown, shows them and regenerates the drawing (the draw counter at the
// loop's regeneration count) or updates it; then pumps messages. Takes CriticalSections::Drawing;
// callers must not hold it.
void RefreshDrawing(TileDrawingQueue& queue, uint64_t drawing);

// Appends a printf-formatted line to a thread's timing file; does nothing for a null file.
void WriteTimingLine(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Seconds since a cv::getTickCount() value.
double SecondsSince(int64_t startTicks);
