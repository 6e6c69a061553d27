// The tile loops of the area reconstructor: grid, tile list, the parallel loop frame and its
// bookkeeping.
#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <mutex>
#include <opencv2/core/utility.hpp>

#include "engine/clouds/CDrawingAccess.h"
#include "engine/reconstruction/AreaLog.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/TileTeam.h"
#include "engine/reconstruction/pipelines/TileFiles.h"
#include "engine/reconstruction/stages/CMatcherAdmission.h"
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
  kind.modes[0] = static_cast<int>(first);
  kind.modes[1] = static_cast<int>(second);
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
TileOutcome RunPipeline(TilePipeline pipeline, CAreaVorler& area, TileTask& task) {
  try {
    return pipeline(area, task);
  } catch (...) {
    TileOutcome failed;
    failed.reason = CaughtExceptionReason();
    return failed;
  }
}

// The loop's pipeline on a tile that is not done yet.
TileOutcome RunTilePipeline(const TileLoopState& state, CAreaVorler& area, TileTask& task) {
  if (state.pipeline) return RunPipeline(state.pipeline, area, task);
  TileOutcome outcome;
  outcome.reason = "no pipeline for this algorithm";
  return outcome;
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
  task.loop = &state;
  return task;
}

// Counts an ended tile and marks one that failed with its .skip, so that a later run passes it by.
// A tile interrupted by the abort flag is not marked, so that a later run does it again; nor is a
// tile whose files could not be written (the next run, with space, writes it), nor one whose raster
// exists, since the marker would hide it from a resumed run. Under CriticalSections::TileEnd.
void CountEndedTile(TileLoopState& state, const TileOutcome& outcome, bool present, const TileFiles& files,
                    int* cancel) {
  std::lock_guard<std::mutex> lock(CriticalSections::TileEnd);
  if (outcome.produced) {
    ++state.produced;
    state.points += outcome.points;
    return;
  }
  ++state.notProduced;
  if (present) {
    ++state.alreadyPresent;
  } else if (outcome.writeFailed) {
    ++state.writeFailures;
  } else if (ReadSharedFlag(cancel) != 1 && !PathExists(files.raster.GetString())) {
    if (FILE* marker = std::fopen(files.marker.GetString(), "w")) std::fclose(marker);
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

// Shows the rectangles that worker threads queued; under CriticalSections::Drawing.
void ShowQueuedTiles(CDrawingAccess& kit, TileLoopState& state) {
  for (uint64_t entity : state.queuedVisible) kit.EntityPutVisible(entity, 1);
  state.queuedVisible.clear();
}

// Regenerates the drawing when the draw counter has reached the loop's regeneration count,
// otherwise only updates it.
void Redraw(CDrawingAccess& kit, uint64_t drawing, const TileLoopState& state) {
  if (state.drawCounter == state.kind.regenerateEvery)
    kit.Regen(drawing);
  else
    kit.Update(drawing);
}

}  // namespace

void CAreaVorler::BuildCloud_5(int, RectificationAlgo algo, int nThreads, CString logFolder, int showTiles) {
  RunTileLoop(kSgbmLoop, algo, nThreads, logFolder, showTiles);
}

void CAreaVorler::BuildCloud_7(int, RectificationAlgo algo, int nThreads, CString logFolder, int showTiles) {
  RunTileLoop(kCensusLoop, algo, nThreads, logFolder, showTiles);
}

void CAreaVorler::BuildCloud_7_RPC(int, RectificationAlgo algo, int nThreads, CString logFolder,
                                   int showTiles) {
  RunTileLoop(kRpcLoop, algo, nThreads, logFolder, showTiles);
}

void CAreaVorler::PrepareTileGrid(int& tileEdge, int& tileOverlap) {
  const double gsd = m_AvgGSD;
  m_CellSize = std::max(m_Params.step, gsd);
  m_PointStep = gsd > 0.0 ? std::nearbyint(m_CellSize / gsd) : 0.0;  // ties to even
  const double geoTransform[6] = {m_Bounds[0], gsd, 0.0, m_Bounds[3], 0.0, -gsd};
  std::copy(geoTransform, geoTransform + 6, m_GridGeoTransform);
  m_GridCols = gsd > 0.0 ? static_cast<int32_t>((m_Bounds[1] - m_Bounds[0]) / gsd) : 0;
  m_GridRows = gsd > 0.0 ? static_cast<int32_t>((m_Bounds[3] - m_Bounds[2]) / gsd) : 0;
  m_MosaicPath =
      (std::filesystem::path(m_OutputFolder.GetString()) / (m_AreaName.ToStdString() + ".gtif")).string();

  TileEdges(tileEdge, tileOverlap);
  m_Results.tileCount = 0;
}

void CAreaVorler::TileEdges(int& tileEdge, int& tileOverlap) const {
  const double factor = std::pow(2.0, m_Params.rasterLevel);
  tileEdge = static_cast<int>(m_Params.tileSize * factor);
  tileOverlap = static_cast<int>(m_Params.tileOverlap * factor);
}

bool CAreaVorler::CanLayTiles() const {
  int tileEdge = 0, tileOverlap = 0;
  TileEdges(tileEdge, tileOverlap);
  return tileEdge > 0 && tileEdge - tileOverlap > 0 && m_AvgGSD > 0.0;
}

quivane::CStatus CAreaVorler::CheckTileEdges() const {
  if (CanLayTiles()) return quivane::CStatus::Ok();
  int tileEdge = 0, tileOverlap = 0;
  TileEdges(tileEdge, tileOverlap);
  return quivane::CStatus::Failed(
      FormatText("tile size %d must exceed its overlap %d (cells)", tileEdge, tileOverlap));
}

void CAreaVorler::LogLoopRefusal(const quivane::CStatus& refusal) const {
  WriteAreaLog(m_LogFunc, AreaLogLine(m_AreaName, "tile loop refused: %s", refusal.Reason().c_str()));
}

void CAreaVorler::LayTiles(int tileEdge, int tileOverlap, int showTiles, TileLoopState& state) {
  CDrawingAccess* kit = GetDrawingAccess();
  const bool drawing = kit && m_hDrawing != 0 && m_hTileLayer != 0;
  const uint64_t layerId = kit && m_hTileLayer != 0 ? kit->LayerGetID(m_hTileLayer) : 0;
  const double g = m_AvgGSD;
  const double* gt = m_GridGeoTransform;

  m_TileEntities.RemoveAll();
  for (int y = -tileEdge; y <= m_GridRows; y += tileEdge - tileOverlap) {
    for (int x = -tileEdge; x <= m_GridCols; x += tileEdge - tileOverlap) {
      const double left = gt[0] + x * g, right = gt[0] + (x + tileEdge) * g;
      const double top = gt[3] - y * g, bottom = gt[3] - (y + tileEdge) * g;
      if (m_pAreaPolygon || m_pHolePolygon) {
        const Wml::Point2<double> corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        const CPgon tilePolygon(corners, 4);
        if (m_pAreaPolygon && (tilePolygon & *m_pAreaPolygon).GetContourCount() == 0) continue;
        if (m_pHolePolygon) {
          CPgon inHoles = tilePolygon & *m_pHolePolygon;
          const double tileArea = tilePolygon.GetArea();
          if (inHoles.GetContourCount() == 1 && std::fabs(inHoles.GetArea() - tileArea) <= 1e-9 * tileArea)
            continue;
        }
      }
      state.tiles.emplace_back(x, y);
      if (!drawing) continue;
      uint64_t entity = 0;
      if (showTiles) {
        entity = kit->AddRect(m_hDrawing, (left + right) / 2, (top + bottom) / 2, 0.0, right - left,
                              top - bottom, 0.0);
        if (entity) {
          kit->EntityPutLayerID(entity, m_hDrawing, layerId);
          kit->EntityPutColor(entity, 3);
          kit->EntityPutFilled(entity, 1);
          kit->EntityPutVisible(entity, 0);
        }
      }
      m_TileEntities.Add(entity);
      if (showTiles && m_TileEntities.GetSize() % kRegenerateRectangles == 0) kit->Regen(m_hDrawing);
    }
  }
  if (drawing) kit->Regen(m_hDrawing);
}

TilePipeline CAreaVorler::PipelineFor(TileAlgorithm algorithm) const {
  if (m_TilePipeline) return m_TilePipeline;
  return BuiltInPipeline(algorithm);
}

void CAreaVorler::RunTileLoop(const TileLoopKind& kind, RectificationAlgo algo, int nThreads,
                              const CString& logFolder, int showTiles, TilePipeline pipeline) {
  if (m_Params.mode != kind.modes[0] && m_Params.mode != kind.modes[1]) {
    LogLoopRefusal(
        quivane::CStatus::Failed(FormatText("algorithm %d is not run by %s", m_Params.mode, kind.name)));
    return;
  }

  int tileEdge = 0, tileOverlap = 0;
  PrepareTileGrid(tileEdge, tileOverlap);
  m_Results.success = 0;
  m_Results.tilesProduced = 0;
  m_Results.tilesNotProduced = 0;
  m_Results.pointCount = 0;
  // A grid walk that cannot advance, or an area without a ground sample distance, lays no tile.
  if (!(m_AvgGSD > 0.0)) {
    LogLoopRefusal(quivane::CStatus::Failed("the area is not set up (no ground sample distance)"));
    return;
  }
  const quivane::CStatus edges = CheckTileEdges();  // the GSD is known: only the edges can refuse
  if (!edges) {
    LogLoopRefusal(edges);
    return;
  }

  TileLoopState state;
  state.tileEdge = tileEdge;
  state.showTiles = showTiles;
  state.percentProgress = kind.percentProgress;
  state.algo = algo;
  state.pipeline = pipeline && !m_TilePipeline ? pipeline : PipelineFor(GetAlgorithm());
  state.recheckCancelAfterStart = kind.recheckCancelAfterStart;
  state.presentTilesSucceed = kind.presentTilesSucceed;
  state.kind = kind;
  if (kind.rpcWindowDepth) state.windowDepth = FirstImageWindowDepth(m_Images);

  LayTiles(tileEdge, tileOverlap, showTiles, state);
  const int tileCount = static_cast<int>(state.tiles.size());
  m_Results.tileCount = tileCount;

  if (m_pProgress) {
    int upper = kind.percentProgress ? 100 : tileCount;
    if (kind.progressStyle == TileProgressStyle::kStereoPairs) upper = (m_Params.multiView - 1) * tileCount;
    if (kind.progressStyle == TileProgressStyle::kCallbackOnly) upper = 100;
    m_pProgress->SetRange32(0, upper);
    m_pProgress->SetPos(0);
    if (auto* bar = dynamic_cast<TProgressTimeToComplete*>(m_pProgress)) bar->RestartClock();
  }

  if (tileCount > 0) {
    state.percentIncrement = 100.0 / tileCount;
    state.percentAccumulator = -state.percentIncrement;
  }

  const int maxThreads = MaxTileTeamThreads();
  state.threadCount = nThreads > 0 && nThreads < maxThreads ? nThreads : maxThreads;
  state.reportingThread = 0;

  const size_t budget =
      kind.holdWholeImages ? static_cast<size_t>(kWholeImageMemoryShare * FreeMemoryBytes()) : 0;
  state.imageOpener = NewImageOpener(GetAlgorithm());
  state.imageCache =
      std::make_unique<CPairImageCache>(static_cast<int>(m_Images.GetSize()), state.threadCount,
                                        kImageCacheLimit, budget, state.imageOpener.get());

  state.timingFiles.assign(static_cast<size_t>(state.threadCount), nullptr);
  if (!logFolder.IsEmpty()) {
    for (int t = 0; t < state.threadCount; ++t) {
      CString name;
      name.Format("thread_%02d_%02d.txt", t, state.threadCount);
      const std::filesystem::path path = std::filesystem::path(logFolder.GetString()) / name.GetString();
      state.timingFiles[static_cast<size_t>(t)] = std::fopen(path.c_str(), "w");
    }
  }

  // The interleaved order: for each thread t the tiles t, t + n, t + 2n, ..., so that a static
  // schedule's blocks give thread t every n-th tile.
  std::vector<int> order;
  if (kind.interleavedOrder)
    for (int t = 0; t < state.threadCount; ++t)
      for (int i = t; i < tileCount; i += state.threadCount) order.push_back(i);
  try {
    RunTileTeam(
        state.threadCount, tileCount,
        [&](int iteration, int thread) {
          RunTile(state, order.empty() ? iteration : order[static_cast<size_t>(iteration)], thread);
        },
        kind.schedule);
  } catch (...) {
    // A tile's bookkeeping threw (its pipeline's exceptions fail only the tile): the other tiles
    // ran, but the counts miss that tile.
    state.interrupted = true;
    state.log.Queue(AreaLogLine(m_AreaName, "tile loop %s", CaughtExceptionReason().c_str()));
  }

  FinishTileLoop(state);
}

void CAreaVorler::RunTile(TileLoopState& state, int tileNumber, int thread) {
  const bool reporting = thread == state.reportingThread;
  int started = 0;
  if (!StartTile(state, reporting, started)) return;

  TileTask task = NewTileTask(state, tileNumber, thread, reporting);
  WriteTimingLine(task.timingFile, "*** Tile %d - START\n", tileNumber);
  if (state.kind.placeTile) state.kind.placeTile(*this, task, state);
  if (reporting) ShowTileCaption(state, started);

  const TileFiles files(m_OutputFolder, task.tile, state.kind.outputExtension);
  const bool present = files.Taken();
  const TileOutcome outcome = present ? TileOutcome() : RunTilePipeline(state, *this, task);
  CountEndedTile(state, outcome, present, files, m_pCancel);

  if (!outcome.produced && !present) LogTileFailure(state, task.tile, started, outcome.reason);
  if (reporting) state.log.Flush(m_LogFunc);

  if (state.kind.placeTile) {
    std::lock_guard<std::mutex> lock(CriticalSections::TileStart);
    state.previousPair = task.pair;
  }
  if (reporting) ReportEndedTile(state, outcome, started, thread);

  if (state.showTiles && tileNumber < m_TileEntities.GetSize() && m_TileEntities[tileNumber] != 0)
    ShowFinishedTile(state, tileNumber, reporting);
}

bool CAreaVorler::StartTile(TileLoopState& state, bool reporting, int& started) {
  if (ReadSharedFlag(m_pCancel) == 1) {
    state.cancelled.store(1);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(CriticalSections::TileStart);
    started = ++state.started;
    if (state.percentProgress) state.percentAccumulator += state.percentIncrement;
    if (reporting) ReportTileStart(state, started);
  }
  if (state.recheckCancelAfterStart && ReadSharedFlag(m_pCancel) == 1) {
    state.cancelled.store(1);
    return false;
  }
  return true;
}

void CAreaVorler::ShowTileCaption(TileLoopState& state, int started) {
  if (!state.kind.tileCaption || !m_UpdateCaptionFunc) return;
  std::lock_guard<std::mutex> lock(CriticalSections::TileStart);
  CString caption;
  caption.Format("Area %s - Working on Tile %d/%d ...", m_AreaName.GetString(), started + 1,
                 static_cast<int>(state.tiles.size()));
  std::string text = caption.ToStdString();
  m_UpdateCaptionFunc(text.data());
}

void CAreaVorler::ReportEndedTile(TileLoopState& state, const TileOutcome& outcome, int started, int thread) {
  if (m_pProgress && state.kind.progressStyle == TileProgressStyle::kStereoPairs)
    m_pProgress->SetPos((m_Params.multiView - 1) * (started + 1));
  if (outcome.outputPath.IsEmpty() || !m_UpdateCloudFunc) return;

  int number = started + 1;
  if (state.kind.numberByTilesStarted) {
    std::lock_guard<std::mutex> lock(CriticalSections::TileStart);
    number = state.started + 1;
  }
  std::string path = outcome.outputPath.ToStdString();
  const bool threads = state.kind.reportThreadIndices;
  m_UpdateCloudFunc(path.data(), number, static_cast<int>(state.tiles.size()), threads ? thread : 0,
                    threads ? state.reportingThread : 0);
  if (m_TileResultFunc && state.kind.tileResultText) {
    std::snprintf(state.message, sizeof(state.message), "%d points found on tile %d/%d", outcome.points,
                  number, static_cast<int>(state.tiles.size()));
    m_TileResultFunc(state.message);
  }
}

void CAreaVorler::LogTileFailure(TileLoopState& state, const CvRect& tile, int started,
                                 const std::string& reason) {
  const char* why = ReadSharedFlag(m_pCancel) == 1 ? "cancelled"
                    : reason.empty()                ? "no output"
                                                    : reason.c_str();
  state.log.Queue(AreaLogLine(m_AreaName, "tile %d_%d (%d/%d): %s", tile.x, tile.y, started + 1,
                              static_cast<int>(state.tiles.size()), why));
}

void CAreaVorler::ReportTileStart(TileLoopState& state, int started) {
  const int tileCount = static_cast<int>(state.tiles.size());
  if (state.kind.progressStyle != TileProgressStyle::kFrame) {
    if (m_ProgressFunc) m_ProgressFunc(started, tileCount);
  } else if (state.percentProgress) {
    const int percent = static_cast<int>(std::nearbyint(state.percentAccumulator));  // ties to even
    if (percent != state.lastPercent) {
      if (m_ProgressFunc) m_ProgressFunc(started, tileCount);
      if (m_pProgress) m_pProgress->SetPos(percent);
      state.lastPercent = percent;
    }
  } else {
    if (m_pProgress) m_pProgress->SetPos(started);
    if (m_ProgressFunc) m_ProgressFunc(started, tileCount);
  }
  GRV_PumpMessages();
}

void CAreaVorler::ShowFinishedTile(TileLoopState& state, int tileNumber, bool reporting) {
  CDrawingAccess* kit = GetDrawingAccess();
  if (!kit) return;
  std::lock_guard<std::mutex> lock(CriticalSections::Drawing);
  // The drawing kit draws into the caller's window: worker threads leave their rectangles to the
  // reporting thread.
  if (!reporting) {
    state.queuedVisible.push_back(m_TileEntities[tileNumber]);
    return;
  }
  ShowQueuedTiles(*kit, state);
  kit->EntityPutVisible(m_TileEntities[tileNumber], 1);
  Redraw(*kit, m_hDrawing, state);
  state.drawCounter = state.drawCounter == state.kind.regenerateEvery ? 0 : state.drawCounter + 1;
}

void CAreaVorler::FinishTileLoop(TileLoopState& state) {
  for (FILE*& file : state.timingFiles) {
    if (file) std::fclose(file);
    file = nullptr;
  }
  // A tile that ended while the abort flag was up may have been cut short: the run counts as
  // cancelled even when no later tile was refused.
  if (ReadSharedFlag(m_pCancel) == 1) state.cancelled.store(1);

  m_Results.tilesProduced = state.produced;
  m_Results.tilesNotProduced = state.notProduced;
  m_Results.pointCount = static_cast<int32_t>(std::min<int64_t>(state.points, INT_MAX));

  state.imageCache->Clear();
  state.log.Flush(m_LogFunc);  // lines of tiles that other threads ended last

  CDrawingAccess* kit = GetDrawingAccess();
  if (kit) {
    for (INT_PTR i = 0; i < m_TileEntities.GetSize(); ++i)
      if (m_TileEntities[i] != 0) kit->EntityErase(m_TileEntities[i], 1);
    if (m_hDrawing != 0) kit->Purge(m_hDrawing, 3);
  }
  m_TileEntities.RemoveAll();

  if (m_pProgress) m_pProgress->SetPos(0);

  // Tiles already present from an earlier run count for the run, not against it (unless the loop's
  // policy counts them as not produced); a tile that could not be written makes the run fail,
  // whatever the others did.
  const int present = state.presentTilesSucceed ? state.alreadyPresent : 0;
  const int failed = state.notProduced - present;
  m_Results.success = state.cancelled.load() == 0 && !state.interrupted && state.writeFailures == 0 &&
                              failed < state.produced + present
                          ? 1
                          : 0;
}

void RefreshDrawing(TileLoopState& state, uint64_t drawing) {
  {
    std::lock_guard<std::mutex> lock(CriticalSections::Drawing);
    CDrawingAccess* kit = GetDrawingAccess();
    if (!state.queuedVisible.empty() && drawing != 0 && kit) {
      ShowQueuedTiles(*kit, state);
      Redraw(*kit, drawing, state);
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
