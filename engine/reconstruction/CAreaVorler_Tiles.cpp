// The tile loops of the area reconstructor: grid, tile list, the parallel loop frame and its
// bookkeeping.
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <mutex>
#include <opencv2/core/utility.hpp>
#include <string>

#include "engine/clouds/CDrawingAccess.h"
#include "engine/reconstruction/AreaLog.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CAreaVorlerState.h"
#include "engine/reconstruction/CCallbackFeedback.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/TileTeam.h"
#include "engine/reconstruction/pipelines/TileFiles.h"
#include "engine/reconstruction/stages/CMatcherAdmission.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/tools/GRVTools.h"
#include "platform/tools/LocalPaths.h"

namespace {

// A loop of the application for the algorithms `first` and `second`, with the default policies.
TileLoopKind ApplicationLoop(const char* name, TileAlgorithm first, TileAlgorithm second) {
  TileLoopKind kind;
  kind.name = name;
  kind.algorithms[0] = first;
  kind.algorithms[1] = second;
  return kind;
}

const TileLoopKind kSgbmLoop =
    ApplicationLoop("BuildCloud_5", TileAlgorithm::kSgbm, TileAlgorithm::kParallelRpc);
// Progress in percent; the census matcher holds its images whole.
const TileLoopKind kCensusLoop = [] {
  TileLoopKind kind = ApplicationLoop("BuildCloud_7", TileAlgorithm::kCensus, TileAlgorithm::kCensus);
  kind.percentProgress = true;
  kind.holdWholeImages = true;
  return kind;
}();
// The tile windows take the depth of the first image that opens.
const TileLoopKind kRpcLoop = [] {
  TileLoopKind kind = ApplicationLoop("BuildCloud_7_RPC", TileAlgorithm::kRpc, TileAlgorithm::kRpc);
  kind.rpcWindowDepth = true;
  return kind;
}();

// Most decoded whole images a census loop may hold: this share of the free memory at its start
// (the census matchers are admitted against the free memory as well).
constexpr double kWholeImageMemoryShare = 0.25;
// Cached images above which idle ones are evicted.
constexpr int kImageCacheLimit = 64;
// While the grid is laid, the drawing is regenerated after every this many rectangles.
constexpr int kRegenerateRectangles = 100;

// A tile's pipeline. What it throws (an OpenCV error, a failed allocation) fails the tile, with
// the reason for its log line, like any tile without output: nothing leaves a team's thread.
TileOutcome RunPipeline(const TilePipeline& pipeline, const TileContext& context, TileTask& task) {
  try {
    return pipeline(context, task);
  } catch (...) {
    return TileOutcome::Failed(quivane::CStatus::Failed(CaughtExceptionReason()));
  }
}

// The loop's pipeline on a tile that is not done yet.
TileOutcome RunTilePipeline(const TileLoopState& state, TileTask& task) {
  if (state.pipeline) return RunPipeline(state.pipeline, state.context, task);
  return TileOutcome::Failed(quivane::CStatus::Failed("no pipeline for this algorithm"));
}

// The task of the tile `tileNumber` on `thread`, started now.
TileTask NewTileTask(TileLoopState& state, int tileNumber, int thread, bool reporting) {
  const std::pair<int, int> cell = state.tiles[static_cast<size_t>(tileNumber)];
  TileTask task;
  task.tile = cvRect(cell.first, cell.second, state.tileEdge, state.tileEdge);
  task.tileNumber = tileNumber;
  task.threadIndex = thread;
  task.isReportingThread = reporting;
  task.timingFile = state.timingFiles[static_cast<size_t>(thread)];
  task.startTicks = cv::getTickCount();
  task.algo = state.algo;
  return task;
}

// Counts an ended tile and marks one that failed with its .skip, so that a later run passes it by.
// A tile interrupted by the abort flag is not marked, so that a later run does it again; nor is a
// tile whose files could not be written (the next run, with space, writes it), nor one whose raster
// exists, since the marker would hide it from a resumed run. Under CriticalSections::TileEnd.
void CountEndedTile(TileLoopState& state, const TileOutcome& outcome, bool present, const TileFiles& files) {
  std::lock_guard<std::mutex> lock(CriticalSections::TileEnd);
  if (outcome.Produced()) {
    ++state.produced;
    state.points += outcome.points;
    return;
  }
  ++state.notProduced;
  if (present) {
    ++state.alreadyPresent;
  } else if (outcome.status.IsWriteFailure()) {
    ++state.writeFailures;
  } else if (!state.feedback->Cancelled() && !PathExists(files.raster.GetString())) {
    // Through a new file of ours renamed into place: a link found under the marker's name is
    // replaced, never followed.
    WriteFileAtomically(files.marker.GetString(), std::string());
  }
}

// Free physical memory in bytes; 0 when unknown.
double FreeMemoryBytes() {
  const double megabytes = CMatcherAdmission::ReadFreeRamMB();
  return megabytes > 0.0 ? megabytes * 1024.0 * 1024.0 : 0.0;
}

// OpenCV depth of band 1 of the first image that GDAL can open, or the depth of data type 0.
int FirstImageWindowDepth(const CArray<imageStruct*>& images) {
  for (INT_PTR i = 0; i < images.GetSize(); ++i) {
    GDALDatasetH dataset = OpenLocalRaster(images[i]->path.GetString());
    if (!dataset) continue;
    GDALDataType type = GDT_Unknown;
    if (GDALGetRasterCount(dataset) >= 1) type = GDALGetRasterDataType(GDALGetRasterBand(dataset, 1));
    GDALClose(dataset);
    return GetCVDepth(type);
  }
  return GetCVDepth(GDT_Unknown);
}

// A new file of ours opened for writing under `path`: created exclusively beside it and renamed
// there at once, so that whatever stood under that name (a link too) is replaced, never written
// through. The file grows while the run writes it, as a log does. Null when it cannot be made.
FILE* CreateLogFile(const std::filesystem::path& path) {
  std::string temporary;
  const int descriptor = CreateTemporaryBeside(path.string(), temporary);
  if (descriptor < 0) return nullptr;
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  FILE* file = error ? nullptr : fdopen(descriptor, "w");
  if (!file) {
    ::close(descriptor);
    RemoveQuietly(error ? std::filesystem::path(temporary) : path);
  }
  return file;
}

// One timing file per thread of the team in `logFolder` ("thread_<t>_<n>.txt"); none without a
// folder.
void OpenTimingFiles(TileLoopState& state, const CString& logFolder) {
  state.timingFiles.assign(static_cast<size_t>(state.threadCount), nullptr);
  if (logFolder.IsEmpty()) return;
  for (int t = 0; t < state.threadCount; ++t) {
    CString name;
    name.Format("thread_%02d_%02d.txt", t, state.threadCount);
    const std::filesystem::path path = std::filesystem::path(logFolder.GetString()) / name.GetString();
    state.timingFiles[static_cast<size_t>(t)] = CreateLogFile(path);
  }
}

// The tile each iteration of the team runs: with the interleaved order, for each thread t the
// tiles t, t + n, t + 2n, ..., so that a static schedule's blocks give thread t every n-th tile;
// otherwise empty (iteration k runs tile k).
std::vector<int> TileOrder(const TileLoopState& state) {
  std::vector<int> order;
  const int tileCount = static_cast<int>(state.tiles.size());
  if (state.kind.interleavedOrder)
    for (int t = 0; t < state.threadCount; ++t)
      for (int i = t; i < tileCount; i += state.threadCount) order.push_back(i);
  return order;
}

// Shows the rectangles that worker threads queued; under CriticalSections::Drawing.
void ShowQueuedTiles(CDrawingAccess& kit, TileDrawingQueue& queue) {
  for (uint64_t entity : queue.visible) kit.EntityPutVisible(entity, 1);
  queue.visible.clear();
}

// Regenerates the drawing when the draw counter has reached the loop's regeneration count,
// otherwise only updates it.
void Redraw(CDrawingAccess& kit, uint64_t drawing, const TileDrawingQueue& queue) {
  if (queue.drawCounter == queue.regenerateEvery)
    kit.Regen(drawing);
  else
    kit.Update(drawing);
}

}  // namespace

void CAreaVorler::BuildCloud_5(int, RectificationAlgo algo, int nThreads, CString logFolder, int showTiles) {
  RunLoopFrame(kSgbmLoop, algo, nThreads, logFolder, showTiles);
}

void CAreaVorler::BuildCloud_7(int, RectificationAlgo algo, int nThreads, CString logFolder, int showTiles) {
  RunLoopFrame(kCensusLoop, algo, nThreads, logFolder, showTiles);
}

void CAreaVorler::BuildCloud_7_RPC(int, RectificationAlgo algo, int nThreads, CString logFolder,
                                   int showTiles) {
  RunLoopFrame(kRpcLoop, algo, nThreads, logFolder, showTiles);
}

void CAreaVorler::RunTileLoop(TileAlgorithm algorithm, int nThreads, CRunFeedback* feedback) {
  const TileLoopKind* kind = nullptr;
  switch (algorithm) {
    case TileAlgorithm::kSgbm:
    case TileAlgorithm::kParallelRpc:
      kind = &kSgbmLoop;
      break;
    case TileAlgorithm::kCensus:
      kind = &kCensusLoop;
      break;
    case TileAlgorithm::kRpc:
      kind = &kRpcLoop;
      break;
    case TileAlgorithm::kNone:
      return;
  }
  RunLoopFrame(*kind, RECTIFICATION_PLAIN, nThreads, CString(), 0, nullptr, feedback);
}

AreaCallbacks CAreaVorler::Callbacks() const {
  const State& s = *m_State;
  AreaCallbacks callbacks;
  callbacks.log = s.logFunc;
  callbacks.progress = s.progressFunc;
  callbacks.updateCloud = s.updateCloudFunc;
  callbacks.tileResult = s.tileResultFunc;
  callbacks.cancel = s.cancel;
  return callbacks;
}

CRunFeedback& CAreaVorler::FeedbackFor(CRunFeedback* given, CCallbackFeedback& callbacks) const {
  if (given) return *given;
  if (m_State->feedback) return *m_State->feedback;
  return callbacks;
}

void CAreaVorler::PrepareTileGrid(int& tileEdge, int& tileOverlap) {
  State& s = *m_State;
  const double gsd = s.avgGSD;
  s.cellSize = std::max(s.params.step, gsd);
  s.pointStep = gsd > 0.0 ? std::nearbyint(s.cellSize / gsd) : 0.0;  // ties to even
  const double geoTransform[6] = {s.bounds[0], gsd, 0.0, s.bounds[3], 0.0, -gsd};
  std::copy(geoTransform, geoTransform + 6, s.gridGeoTransform);
  s.gridCols = gsd > 0.0 ? static_cast<int32_t>((s.bounds[1] - s.bounds[0]) / gsd) : 0;
  s.gridRows = gsd > 0.0 ? static_cast<int32_t>((s.bounds[3] - s.bounds[2]) / gsd) : 0;
  s.mosaicPath =
      (std::filesystem::path(s.outputFolder.GetString()) / (s.areaName.ToStdString() + ".gtif")).string();

  TileEdges(tileEdge, tileOverlap);
  s.results.tileCount = 0;
}

void CAreaVorler::TileEdges(int& tileEdge, int& tileOverlap) const {
  const State& s = *m_State;
  const double factor = std::pow(2.0, s.params.rasterLevel);
  tileEdge = static_cast<int>(s.params.tileSize * factor);
  tileOverlap = static_cast<int>(s.params.tileOverlap * factor);
}

bool CAreaVorler::CanLayTiles() const {
  int tileEdge = 0, tileOverlap = 0;
  TileEdges(tileEdge, tileOverlap);
  return tileEdge > 0 && tileEdge - tileOverlap > 0 && m_State->avgGSD > 0.0;
}

quivane::CStatus CAreaVorler::CheckTileEdges() const {
  if (CanLayTiles()) return quivane::CStatus::Ok();
  int tileEdge = 0, tileOverlap = 0;
  TileEdges(tileEdge, tileOverlap);
  return quivane::CStatus::Failed(
      FormatText("tile size %d must exceed its overlap %d (cells)", tileEdge, tileOverlap));
}

void CAreaVorler::LogLoopRefusal(const quivane::CStatus& refusal, CRunFeedback* feedback) const {
  CCallbackFeedback callbacks(Callbacks());
  WriteAreaLog(FeedbackFor(feedback, callbacks),
               AreaLogLine(m_State->areaName, "tile loop refused: %s", refusal.Reason().c_str()));
}

void CAreaVorler::LayTiles(int tileEdge, int tileOverlap, int showTiles, TileLoopState& state) {
  State& s = *m_State;
  CDrawingAccess* kit = GetDrawingAccess();
  const bool drawing = kit && s.drawing != 0 && s.tileLayer != 0;
  const uint64_t layerId = kit && s.tileLayer != 0 ? kit->LayerGetID(s.tileLayer) : 0;
  const double g = s.avgGSD;
  const double* gt = s.gridGeoTransform;

  s.tileEntities.RemoveAll();
  for (int y = -tileEdge; y <= s.gridRows; y += tileEdge - tileOverlap) {
    for (int x = -tileEdge; x <= s.gridCols; x += tileEdge - tileOverlap) {
      const double left = gt[0] + x * g, right = gt[0] + (x + tileEdge) * g;
      const double top = gt[3] - y * g, bottom = gt[3] - (y + tileEdge) * g;
      if (s.areaPolygon || s.holePolygon) {
        const Wml::Point2<double> corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        const CPgon tilePolygon(corners, 4);
        if (s.areaPolygon && (tilePolygon & *s.areaPolygon).GetContourCount() == 0) continue;
        if (s.holePolygon) {
          CPgon inHoles = tilePolygon & *s.holePolygon;
          const double tileArea = tilePolygon.GetArea();
          if (inHoles.GetContourCount() == 1 && std::fabs(inHoles.GetArea() - tileArea) <= 1e-9 * tileArea)
            continue;
        }
      }
      state.tiles.emplace_back(x, y);
      if (!drawing) continue;
      uint64_t entity = 0;
      if (showTiles) {
        entity = kit->AddRect(s.drawing, (left + right) / 2, (top + bottom) / 2, 0.0, right - left,
                              top - bottom, 0.0);
        if (entity) {
          kit->EntityPutLayerID(entity, s.drawing, layerId);
          kit->EntityPutColor(entity, 3);
          kit->EntityPutFilled(entity, 1);
          kit->EntityPutVisible(entity, 0);
        }
      }
      s.tileEntities.Add(entity);
      if (showTiles && s.tileEntities.GetSize() % kRegenerateRectangles == 0) kit->Regen(s.drawing);
    }
  }
  if (drawing) kit->Regen(s.drawing);
}

TilePipeline CAreaVorler::PipelineFor(TileAlgorithm algorithm) const {
  if (m_State->tilePipeline) return m_State->tilePipeline;
  return BuiltInPipeline(algorithm);
}

void CAreaVorler::RunLoopFrame(const TileLoopKind& kind, RectificationAlgo algo, int nThreads,
                               const CString& logFolder, int showTiles, const TilePipeline& pipeline,
                               CRunFeedback* feedback) {
  CCallbackFeedback callbacks(Callbacks());
  TileLoopState state;
  state.feedback = &FeedbackFor(feedback, callbacks);
  if (!BeginTileLoop(kind, state.tileEdge, state.tileOverlap, state.feedback)) return;
  state.showTiles = showTiles;
  state.algo = algo;
  state.pipeline = pipeline && !m_State->tilePipeline ? pipeline : PipelineFor(GetAlgorithm());
  state.kind = kind;
  state.drawingQueue.regenerateEvery = kind.regenerateEvery;
  state.context = MakeTileContext();
  if (kind.rpcWindowDepth) state.context.windowDepth = FirstImageWindowDepth(m_State->images);

  LayTiles(state.tileEdge, state.tileOverlap, showTiles, state);
  m_State->results.tileCount = static_cast<int>(state.tiles.size());
  StartLoopProgress(state);

  const int maxThreads = MaxTileTeamThreads();
  state.threadCount = nThreads > 0 && nThreads < maxThreads ? nThreads : maxThreads;
  state.reportingThread = 0;
  OpenLoopImageCache(state);
  state.context.pairImages = state.imageCache.get();
  state.context.pairImageOpener = state.imageOpener.get();
  state.context.tileLog = &state.log;
  state.context.loopThreads = state.threadCount;
  state.context.drawingQueue = &state.drawingQueue;
  OpenTimingFiles(state, logFolder);
  RunLoopTeam(state, TileOrder(state));
  FinishTileLoop(state);
}

bool CAreaVorler::BeginTileLoop(const TileLoopKind& kind, int& tileEdge, int& tileOverlap,
                                CRunFeedback* feedback) {
  State& s = *m_State;
  const TileAlgorithm algorithm = GetAlgorithm();
  if (algorithm != kind.algorithms[0] && algorithm != kind.algorithms[1]) {
    LogLoopRefusal(
        quivane::CStatus::Failed(FormatText("algorithm %d is not run by %s", s.params.mode, kind.name)),
        feedback);
    return false;
  }

  PrepareTileGrid(tileEdge, tileOverlap);
  s.results.success = 0;
  s.results.tilesProduced = 0;
  s.results.tilesNotProduced = 0;
  s.results.pointCount = 0;
  // A grid walk that cannot advance, or an area without a ground sample distance, lays no tile.
  if (!(s.avgGSD > 0.0)) {
    LogLoopRefusal(quivane::CStatus::Failed("the area is not set up (no ground sample distance)"), feedback);
    return false;
  }
  const quivane::CStatus edges = CheckTileEdges();  // the GSD is known: only the edges can refuse
  if (!edges) {
    LogLoopRefusal(edges, feedback);
    return false;
  }
  return true;
}

void CAreaVorler::StartLoopProgress(TileLoopState& state) {
  const int tileCount = static_cast<int>(state.tiles.size());
  if (CProgressCtrl* progress = m_State->progress) {
    const TileLoopKind& kind = state.kind;
    int upper = kind.percentProgress ? 100 : tileCount;
    if (kind.progressStyle == TileProgressStyle::kStereoPairs)
      upper = (m_State->params.multiView - 1) * tileCount;
    if (kind.progressStyle == TileProgressStyle::kCallbackOnly) upper = 100;
    progress->SetRange32(0, upper);
    progress->SetPos(0);
    if (auto* bar = dynamic_cast<TProgressTimeToComplete*>(progress)) bar->RestartClock();
  }
  if (tileCount > 0) {
    state.percentIncrement = 100.0 / tileCount;
    state.percentAccumulator = -state.percentIncrement;
  }
}

void CAreaVorler::OpenLoopImageCache(TileLoopState& state) const {
  const size_t budget =
      state.kind.holdWholeImages ? static_cast<size_t>(kWholeImageMemoryShare * FreeMemoryBytes()) : 0;
  state.imageOpener = NewImageOpener(GetAlgorithm());
  state.imageCache =
      std::make_unique<CPairImageCache>(static_cast<int>(m_State->images.GetSize()), state.threadCount,
                                        kImageCacheLimit, budget, state.imageOpener.get());
}

void CAreaVorler::RunLoopTeam(TileLoopState& state, const std::vector<int>& order) {
  try {
    RunTileTeam(
        state.threadCount, static_cast<int>(state.tiles.size()),
        [&](int iteration, int thread) {
          RunTile(state, order.empty() ? iteration : order[static_cast<size_t>(iteration)], thread);
        },
        state.kind.schedule);
  } catch (...) {
    // A tile's bookkeeping threw (its pipeline's exceptions fail only the tile): the other tiles
    // ran, but the counts miss that tile.
    state.interrupted = true;
    state.log.Queue(AreaLogLine(m_State->areaName, "tile loop %s", CaughtExceptionReason().c_str()));
  }
}

void CAreaVorler::RunTile(TileLoopState& state, int tileNumber, int thread) {
  State& s = *m_State;
  const bool reporting = thread == state.reportingThread;
  int started = 0;
  if (!StartTile(state, reporting, started)) return;

  TileTask task = NewTileTask(state, tileNumber, thread, reporting);
  WriteTimingLine(task.timingFile, "*** Tile %d - START\n", tileNumber);
  if (state.kind.placeTile) state.kind.placeTile(state.context, task, state);
  if (reporting) ShowTileCaption(state, started);

  const TileFiles files(s.outputFolder, task.tile, state.kind.outputExtension);
  const bool present = files.Taken();
  const TileOutcome outcome = present ? TileOutcome::NotProduced() : RunTilePipeline(state, task);
  CountEndedTile(state, outcome, present, files);

  if (!outcome.Produced() && !present) LogTileFailure(state, task.tile, started, outcome.status.Reason());
  if (reporting) state.log.Flush(*state.feedback);

  if (state.kind.placeTile) {
    std::lock_guard<std::mutex> lock(CriticalSections::TileStart);
    state.previousPair = task.pair;
  }
  if (reporting) ReportEndedTile(state, outcome, started, thread);

  if (state.showTiles && tileNumber < s.tileEntities.GetSize() && s.tileEntities[tileNumber] != 0)
    ShowFinishedTile(state, tileNumber, reporting);
}

bool CAreaVorler::StartTile(TileLoopState& state, bool reporting, int& started) {
  if (state.feedback->Cancelled()) {
    state.cancelled.store(1);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(CriticalSections::TileStart);
    started = ++state.started;
    if (state.kind.percentProgress) state.percentAccumulator += state.percentIncrement;
    if (reporting) ReportTileStart(state, started);
  }
  if (state.kind.recheckCancelAfterStart && state.feedback->Cancelled()) {
    state.cancelled.store(1);
    return false;
  }
  return true;
}

void CAreaVorler::ShowTileCaption(TileLoopState& state, int started) {
  const State& s = *m_State;
  if (!state.kind.tileCaption || !s.updateCaptionFunc) return;
  std::lock_guard<std::mutex> lock(CriticalSections::TileStart);
  CString caption;
  caption.Format("Area %s - Working on Tile %d/%d ...", s.areaName.GetString(), started + 1,
                 static_cast<int>(state.tiles.size()));
  std::string text = caption.ToStdString();
  s.updateCaptionFunc(text.data());
}

void CAreaVorler::ReportEndedTile(TileLoopState& state, const TileOutcome& outcome, int started, int thread) {
  const State& s = *m_State;
  if (s.progress && state.kind.progressStyle == TileProgressStyle::kStereoPairs)
    s.progress->SetPos((s.params.multiView - 1) * (started + 1));
  if (outcome.outputPath.IsEmpty()) return;

  TileReport report;
  report.tileNumber = started + 1;
  if (state.kind.numberByTilesStarted) {
    std::lock_guard<std::mutex> lock(CriticalSections::TileStart);
    report.tileNumber = state.started + 1;
  }
  const std::string path = outcome.outputPath.ToStdString();
  report.path = path.c_str();
  report.tileCount = static_cast<int>(state.tiles.size());
  report.threadIndex = state.kind.reportThreadIndices ? thread : 0;
  report.reportingThread = state.kind.reportThreadIndices ? state.reportingThread : 0;
  report.points = outcome.points;
  report.pointsText = state.kind.tileResultText;
  state.feedback->TileResult(report);
}

void CAreaVorler::LogTileFailure(TileLoopState& state, const CvRect& tile, int started,
                                 const std::string& reason) {
  const char* why = state.feedback->Cancelled() ? "cancelled" : reason.empty() ? "no output" : reason.c_str();
  state.log.Queue(AreaLogLine(m_State->areaName, "tile %d_%d (%d/%d): %s", tile.x, tile.y, started + 1,
                              static_cast<int>(state.tiles.size()), why));
}

void CAreaVorler::ReportTileStart(TileLoopState& state, int started) {
  const State& s = *m_State;
  const int tileCount = static_cast<int>(state.tiles.size());
  if (state.kind.progressStyle != TileProgressStyle::kFrame) {
    state.feedback->Progress(started, tileCount);
  } else if (state.kind.percentProgress) {
    const int percent = static_cast<int>(std::nearbyint(state.percentAccumulator));  // ties to even
    if (percent != state.lastPercent) {
      state.feedback->Progress(started, tileCount);
      if (s.progress) s.progress->SetPos(percent);
      state.lastPercent = percent;
    }
  } else {
    if (s.progress) s.progress->SetPos(started);
    state.feedback->Progress(started, tileCount);
  }
  GRV_PumpMessages();
}

void CAreaVorler::ShowFinishedTile(TileLoopState& state, int tileNumber, bool reporting) {
  const State& s = *m_State;
  CDrawingAccess* kit = GetDrawingAccess();
  if (!kit) return;
  std::lock_guard<std::mutex> lock(CriticalSections::Drawing);
  // The drawing kit draws into the caller's window: worker threads leave their rectangles to the
  // reporting thread.
  TileDrawingQueue& queue = state.drawingQueue;
  if (!reporting) {
    queue.visible.push_back(s.tileEntities[tileNumber]);
    return;
  }
  ShowQueuedTiles(*kit, queue);
  kit->EntityPutVisible(s.tileEntities[tileNumber], 1);
  Redraw(*kit, s.drawing, queue);
  queue.drawCounter = queue.drawCounter == queue.regenerateEvery ? 0 : queue.drawCounter + 1;
}

void CAreaVorler::FinishTileLoop(TileLoopState& state) {
  State& s = *m_State;
  for (FILE*& file : state.timingFiles) {
    if (file) std::fclose(file);
    file = nullptr;
  }
  // A tile that ended while the abort flag was up may have been cut short: the run counts as
  // cancelled even when no later tile was refused.
  if (state.feedback->Cancelled()) state.cancelled.store(1);

  s.results.tilesProduced = state.produced;
  s.results.tilesNotProduced = state.notProduced;
  s.results.pointCount = static_cast<int32_t>(std::min<int64_t>(state.points, INT_MAX));

  state.imageCache->Clear();
  state.log.Flush(*state.feedback);  // lines of tiles that other threads ended last

  CDrawingAccess* kit = GetDrawingAccess();
  if (kit) {
    for (INT_PTR i = 0; i < s.tileEntities.GetSize(); ++i)
      if (s.tileEntities[i] != 0) kit->EntityErase(s.tileEntities[i], 1);
    if (s.drawing != 0) kit->Purge(s.drawing, 3);
  }
  s.tileEntities.RemoveAll();

  if (s.progress) s.progress->SetPos(0);

  // Tiles already present from an earlier run count for the run, not against it (unless the loop's
  // policy counts them as not produced); a tile that could not be written makes the run fail,
  // whatever the others did.
  const int present = state.kind.presentTilesSucceed ? state.alreadyPresent : 0;
  const int failed = state.notProduced - present;
  s.results.success = state.cancelled.load() == 0 && !state.interrupted && state.writeFailures == 0 &&
                              failed < state.produced + present
                          ? 1
                          : 0;
}

void RefreshDrawing(TileDrawingQueue& queue, uint64_t drawing) {
  {
    std::lock_guard<std::mutex> lock(CriticalSections::Drawing);
    CDrawingAccess* kit = GetDrawingAccess();
    if (!queue.visible.empty() && drawing != 0 && kit) {
      ShowQueuedTiles(*kit, queue);
      Redraw(*kit, drawing, queue);
    }
  }
  GRV_PumpMessages();
}

void WriteTimingLine(FILE* file, const char* format, ...) {
  if (!file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
}

double SecondsSince(int64_t startTicks) {
  return static_cast<double>(cv::getTickCount() - startTicks) / cv::getTickFrequency();
}
