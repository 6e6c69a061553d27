// The loop frame of the three tile loops, driven with an injected per-tile pipeline: tile grid and
// names, skip markers, resume, cancel, counters, success, progress and callbacks, drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <opencv2/core.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/clouds/CDrawingAccess.h"
#include "engine/reconstruction/AreaSetupOptions.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CRunFeedback.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/TileTeam.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/CRecordingDrawingAccess.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// The loops' parameters: algorithm number, tile size and overlap in cells, raster level; step 0.5.
Reconstruction_Parameters LoopParameters(int mode, int tileSize, int overlap, int rasterLevel = 0) {
  Reconstruction_Parameters params;
  params.mode = mode;
  params.tileSize = tileSize;
  params.tileOverlap = overlap;
  params.rasterLevel = rasterLevel;
  params.step = 0.5;
  return params;
}

// Sets `area` up as the area "North" of width x height ground units from (1000, 5000) with ground
// sample distance gsd and its tile files in `folder`, without images, so that the loops run on the
// injected pipeline; `adjust` completes the set-up's options, `holes` the hole outlines.
void SetUpLoopArea(CAreaVorler& area, const fs::path& folder, double width, double height, double gsd,
                   const std::function<void(AreaSetupOptions&)>& adjust = nullptr,
                   const CPgon* holes = nullptr) {
  AreaSetupOptions setup;
  setup.areaName = "North";
  setup.outputFolder = folder.string();
  if (adjust) adjust(setup);
  CAreaVorlerTestAccess::SetUpWithoutImages(area, setup, {1000.0, 1000.0 + width, 5000.0, 5000.0 + height},
                                            gsd, holes);
}

// The drawing 7 and tile layer 8 of the counting drawing kit below.
void OnTheCountingDrawing(AreaSetupOptions& setup) {
  setup.drawing = 7;
  setup.tileLayer = 8;
}

CPgon Rectangle(double xmin, double ymin, double xmax, double ymax) {
  const Wml::Point2<double> corners[4] = {{xmin, ymin}, {xmax, ymin}, {xmax, ymax}, {xmin, ymax}};
  return CPgon(corners, 4);
}

// What the injected pipeline saw and decides; one instance per test, which the pipeline captures.
struct PipelineScript {
  std::mutex lock;
  std::vector<std::string> names;    // tile names in call order
  std::vector<int> numbers;          // tile numbers in call order
  std::set<std::string> failing;     // tiles that produce nothing
  std::set<std::string> unreported;  // tiles that leave a raster but report no output
  std::string cancelAt;              // tile that raises the abort flag, then fails
  std::set<std::string> throwing;    // tiles whose pipeline throws with `raise`
  std::function<void()> raise;
  int* cancel = nullptr;
  std::set<int> threads;                  // thread indices seen
  std::atomic<int> reportingProduced{0};  // tiles produced on the reporting thread
  std::thread::id caller;
  std::atomic<int> wrongReportingFlag{0};  // task's reporting flag disagreed with its thread
};

// The tile's file name without extension: "<grid x>_<grid y>".
std::string TileName(int x, int y) { return std::to_string(x) + "_" + std::to_string(y); }
std::string TileName(const CvRect& tile) { return TileName(tile.x, tile.y); }

// Writes the tile's raster, 10 points per tile, unless the script says otherwise.
TileOutcome ScriptedPipeline(PipelineScript& script, const TileContext& context, TileTask& task) {
  const std::string name = TileName(task.tile);
  {
    std::lock_guard<std::mutex> lock(script.lock);
    script.names.push_back(name);
    script.numbers.push_back(task.tileNumber);
    script.threads.insert(task.threadIndex);
  }
  if (task.isReportingThread != (std::this_thread::get_id() == script.caller)) ++script.wrongReportingFlag;
  EXPECT_EQ(task.tile.width, task.tile.height);
  if (script.throwing.count(name)) script.raise();
  if (name == script.cancelAt) {
    WriteSharedFlag(script.cancel, 1);
    return TileOutcome::NotProduced();
  }
  if (script.failing.count(name)) return TileOutcome::Failed(quivane::CStatus::Failed("too few points"));
  const fs::path raster = fs::path(context.outputFolder.GetString()) / (name + ".r5");
  std::ofstream(raster) << "tile";
  if (script.unreported.count(name)) return TileOutcome::NotProduced();
  if (task.isReportingThread) ++script.reportingProduced;
  return TileOutcome::Written(10, raster.string().c_str());
}

// The scripted pipeline of `script`.
TilePipeline Scripted(PipelineScript& script) {
  return [&script](const TileContext& context, TileTask& task) {
    return ScriptedPipeline(script, context, task);
  };
}

// Callback records, with the thread each call came from.
struct CallbackLog {
  std::mutex lock;
  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> results;
  std::vector<std::string> clouds;
  std::vector<int> cloudNumbers;
  std::vector<std::string> lines;  // LogFunc
  std::set<std::thread::id> threads;
};
CallbackLog* g_Log = nullptr;

void RecordLogLine(char* text) {
  std::lock_guard<std::mutex> lock(g_Log->lock);
  g_Log->lines.emplace_back(text);
  g_Log->threads.insert(std::this_thread::get_id());
}

void RecordProgress(int done, int total) {
  std::lock_guard<std::mutex> lock(g_Log->lock);
  g_Log->progress.emplace_back(done, total);
  g_Log->threads.insert(std::this_thread::get_id());
}
void RecordResult(char* text) {
  std::lock_guard<std::mutex> lock(g_Log->lock);
  g_Log->results.emplace_back(text);
  g_Log->threads.insert(std::this_thread::get_id());
}
void RecordCloud(char* path, int tileNumber, int tileCount, int threadIndex, int guiThreadIndex) {
  std::lock_guard<std::mutex> lock(g_Log->lock);
  g_Log->clouds.emplace_back(fs::path(path).filename().string());
  g_Log->cloudNumbers.push_back(tileNumber);
  g_Log->threads.insert(std::this_thread::get_id());
  EXPECT_GT(tileCount, 0);
  EXPECT_EQ(threadIndex, 0);
  EXPECT_EQ(guiThreadIndex, 0);
}

// A progress control that records every position and the threads that touched it.
class CRecordingProgress : public TProgressTimeToComplete {
 public:
  int SetPos(int position) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Positions.push_back(position);
    m_Threads.insert(std::this_thread::get_id());
    return TProgressTimeToComplete::SetPos(position);
  }
  void SetRange32(int lower, int upper) override {
    m_Threads.insert(std::this_thread::get_id());
    TProgressTimeToComplete::SetRange32(lower, upper);
  }
  std::mutex m_Lock;
  std::vector<int> m_Positions;
  std::set<std::thread::id> m_Threads;
};

std::set<std::string> FilesWithExtension(const fs::path& folder, const std::string& extension) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) names.insert(entry.path().stem().string());
  return names;
}

class TileLoops : public testing::Test {
 protected:
  void SetUp() override {
    m_Script.caller = std::this_thread::get_id();
    g_Log = &m_Log;
  }
  void TearDown() override { g_Log = nullptr; }
  // 100 x 60 ground units with GSD 1; tiles of 40 cells overlapping by 10 step by 30:
  // x = -40, -10, 20, 50, 80 (5 columns), y = -40, -10, 20, 50 (4 rows): 20 tiles.
  // `adjust` changes the set-up's options further.
  std::unique_ptr<CAreaVorler> MakeArea(int mode = 5,
                                        const std::function<void(AreaSetupOptions&)>& adjust = nullptr) {
    auto area = std::make_unique<CAreaVorler>();
    SetUpLoopArea(*area, m_Folder.Path(), 100.0, 60.0, 1.0, [&](AreaSetupOptions& setup) {
      setup.cancel = &m_Cancel;
      setup.progressFunc = RecordProgress;
      setup.tileResultFunc = RecordResult;
      setup.updateCloudFunc = RecordCloud;
      setup.logFunc = RecordLogLine;
      if (adjust) adjust(setup);
    });
    area->SetReconstructionParameters(LoopParameters(mode, 40, 10));
    area->SetTilePipeline(Scripted(m_Script));
    return area;
  }

  // A run of one thread cancelled in its 8th tile: 7 tiles made, the 8th without a marker.
  void ExpectCutShortAtTheEighthTile(const CAreaVorler& area) {
    EXPECT_EQ(m_Script.names.size(), 8u);
    EXPECT_TRUE(FilesWithExtension(m_Folder.Path(), ".skip").empty());
    const Reconstruction_Results results = area.GetResults();
    EXPECT_EQ(results.tilesProduced, 7);
    EXPECT_EQ(results.tilesNotProduced, 1);
    EXPECT_EQ(results.success, 0);
  }

  void ClearLog() {
    m_Log.progress.clear();
    m_Log.results.clear();
    m_Log.clouds.clear();
    m_Log.cloudNumbers.clear();
    m_Log.lines.clear();
  }

  quivane::testing::TemporaryFolder m_Folder{"tileloops"};
  PipelineScript m_Script;
  CallbackLog m_Log;
  int m_Cancel = 0;
};

}  // namespace

TEST_F(TileLoops, GridNamesOrderAndResults) {
  auto area = MakeArea();
  area->BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);

  std::vector<std::string> expected;
  for (int y : {-40, -10, 20, 50})
    for (int x : {-40, -10, 20, 50, 80}) expected.push_back(TileName(x, y));
  EXPECT_EQ(m_Script.names, expected);  // one thread: laying order
  for (size_t k = 0; k < m_Script.numbers.size(); ++k) EXPECT_EQ(m_Script.numbers[k], static_cast<int>(k));

  const Reconstruction_Results results = area->GetResults();
  EXPECT_EQ(results.tileCount, 20);
  EXPECT_EQ(results.tilesProduced, 20);
  EXPECT_EQ(results.tilesNotProduced, 0);
  EXPECT_EQ(results.pointCount, 200);
  EXPECT_EQ(results.success, 1);
  EXPECT_DOUBLE_EQ(area->GetCellSize(), 1.0);
  EXPECT_DOUBLE_EQ(area->GetPointStep(), 1.0);
  EXPECT_EQ(area->GetGridCols(), 100);
  EXPECT_EQ(area->GetGridRows(), 60);
  EXPECT_EQ(area->GetGridGeoTransform()[0], 1000.0);
  EXPECT_EQ(area->GetGridGeoTransform()[3], 5060.0);
  EXPECT_EQ(area->GetGridGeoTransform()[5], -1.0);
  EXPECT_EQ(fs::path(CAreaVorlerTestAccess::MosaicPath(*area).GetString()), m_Folder.Path() / "North.gtif");

  // Callbacks: one per tile, numbered in start order, with the message text.
  ASSERT_EQ(m_Log.clouds.size(), 20u);
  EXPECT_EQ(m_Log.clouds.front(), "-40_-40.r5");
  EXPECT_EQ(m_Log.cloudNumbers.back(), 20);
  EXPECT_EQ(m_Log.results.front(), "10 points found on tile 1/20");
  EXPECT_EQ(m_Log.results.back(), "10 points found on tile 20/20");
}

TEST_F(TileLoops, TilesOutsideTheAreaOrWhollyInAHoleAreLeftOut) {
  // The area is the grid's top-left 30 x 30 ground units. Tile (x, y) covers ground
  // 1000 + x .. 1040 + x by 5020 - y .. 5060 - y; tiles that only touch the area's edge are out.
  CPgon polygon = Rectangle(1000.0, 5030.0, 1030.0, 5060.0);
  // The hole covers tile (-10, -10) whole and the tiles right of and below it in part.
  const CPgon hole = Rectangle(985.0, 5025.0, 1035.0, 5075.0);
  const struct {
    CPgon* area;
    const CPgon* holes;
    std::vector<std::string> tiles;
  } cases[] = {
      {&polygon, nullptr, {"-10_-10", "20_-10", "-10_20", "20_20"}},
      {&polygon, &hole, {"20_-10", "-10_20", "20_20"}},
  };
  for (const auto& c : cases) {
    quivane::testing::TemporaryFolder folder("polygons");
    CAreaVorler area;
    const auto withArea = [&](AreaSetupOptions& setup) { setup.area = c.area; };
    SetUpLoopArea(area, folder.Path(), 100.0, 60.0, 1.0, withArea, c.holes);
    area.SetReconstructionParameters(LoopParameters(5, 40, 10));
    area.SetTilePipeline(Scripted(m_Script));
    m_Script.names.clear();
    area.BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
    EXPECT_EQ(m_Script.names, c.tiles);
    EXPECT_EQ(area.GetResults().tileCount, static_cast<int>(c.tiles.size()));
  }
}

TEST_F(TileLoops, RasterLevelScalesTilesAndOverlap) {
  struct Case {
    int level;
    std::vector<int> starts;
  };
  // Tiles of 16 cells overlapping by 4 over a grid of 40 cells.
  const Case cases[] = {
      {0, {-16, -4, 8, 20, 32}}, {1, {-32, -8, 16, 40}}, {-1, {-8, -2, 4, 10, 16, 22, 28, 34, 40}}};
  for (const Case& c : cases) {
    quivane::testing::TemporaryFolder folder("level");
    CAreaVorler area;
    SetUpLoopArea(area, folder.Path(), 40.0, 1.0, 1.0);
    area.SetReconstructionParameters(LoopParameters(5, 16, 4, c.level));
    area.SetTilePipeline(Scripted(m_Script));
    m_Script.names.clear();
    area.BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
    std::vector<std::string> firstRow;
    for (int x : c.starts) firstRow.push_back(TileName(x, c.starts.front()));
    ASSERT_GE(m_Script.names.size(), firstRow.size()) << c.level;
    EXPECT_EQ(std::vector<std::string>(m_Script.names.begin(), m_Script.names.begin() + firstRow.size()),
              firstRow)
        << "raster level " << c.level;
    // The grid has one row of cells: two rows of tiles, at -T and -T + (T - V).
    EXPECT_EQ(area.GetResults().tileCount, static_cast<int>(2 * c.starts.size())) << c.level;
  }
}

TEST_F(TileLoops, FailedTilesGetMarkersAndAreSkippedOnResume) {
  m_Script.failing = {"20_-10", "50_50"};
  auto area = MakeArea();
  area->BuildCloud_5(1, RECTIFICATION_PLAIN, 2, "", 0);
  EXPECT_EQ(FilesWithExtension(m_Folder.Path(), ".skip"), (std::set<std::string>{"20_-10", "50_50"}));
  EXPECT_EQ(FilesWithExtension(m_Folder.Path(), ".r5").size(), 18u);
  Reconstruction_Results results = area->GetResults();
  EXPECT_EQ(results.tilesProduced, 18);
  EXPECT_EQ(results.tilesNotProduced, 2);
  EXPECT_EQ(results.success, 1);

  // A second run finds every tile present: nothing is run again, no marker is added, no result is
  // reported, and the run still counts as a success.
  m_Script.names.clear();
  m_Log.clouds.clear();
  auto again = MakeArea();
  again->BuildCloud_5(1, RECTIFICATION_PLAIN, 2, "", 0);
  EXPECT_TRUE(m_Script.names.empty());
  EXPECT_TRUE(m_Log.clouds.empty());
  results = again->GetResults();
  EXPECT_EQ(results.tilesProduced, 0);
  EXPECT_EQ(results.tilesNotProduced, 20);
  EXPECT_EQ(results.success, 1);
  EXPECT_EQ(FilesWithExtension(m_Folder.Path(), ".skip").size(), 2u);

  // Deleting a marker makes its tile run again.
  fs::remove(m_Folder.Path() / "50_50.skip");
  m_Script.failing.clear();
  auto third = MakeArea();
  third->BuildCloud_5(1, RECTIFICATION_PLAIN, 2, "", 0);
  EXPECT_EQ(m_Script.names, std::vector<std::string>{"50_50"});
  EXPECT_EQ(third->GetResults().tilesProduced, 1);
}

TEST_F(TileLoops, SuccessNeedsFewerFailedTilesThanProducedOnes) {
  // 20 tiles: 9 failed against 11 produced is a success, 10 against 10 is not.
  const std::vector<std::string> all = {"-40_-40", "-10_-40", "20_-40", "50_-40", "80_-40",
                                        "-40_-10", "-10_-10", "20_-10", "50_-10", "80_-10"};
  for (const size_t failed : {9u, 10u}) {
    quivane::testing::TemporaryFolder folder("tie");
    CAreaVorler area;
    SetUpLoopArea(area, folder.Path(), 100.0, 60.0, 1.0);
    area.SetReconstructionParameters(LoopParameters(5, 40, 10));
    area.SetTilePipeline(Scripted(m_Script));
    m_Script.failing = std::set<std::string>(all.begin(), all.begin() + static_cast<long>(failed));
    area.BuildCloud_5(1, RECTIFICATION_PLAIN, 2, "", 0);
    const Reconstruction_Results results = area.GetResults();
    EXPECT_EQ(results.tilesNotProduced, static_cast<int>(failed));
    EXPECT_EQ(results.success, failed == 9u ? 1 : 0) << failed << " failed";
  }
}

TEST_F(TileLoops, EveryTileWithoutOutputAndEveryRefusalLogsOneLineWithItsReason) {
  m_Script.failing = {"20_-10", "50_50"};
  auto area = MakeArea();
  area->BuildCloud_5(1, RECTIFICATION_PLAIN, 3, "", 0);
  std::vector<std::string> lines = m_Log.lines;
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 2u);
  // "(<n>/20)": the tile's place in start order, which depends on the threads.
  EXPECT_EQ(lines[0].rfind("Area North: tile 20_-10 (", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("/20): too few points"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("Area North: tile 50_50 (", 0), 0u) << lines[1];
  // Only the caller's thread calls LogFunc.
  EXPECT_EQ(m_Log.threads, std::set<std::thread::id>{std::this_thread::get_id()});

  // A resumed run: tiles already present or marked are not failures and say nothing.
  m_Log.lines.clear();
  MakeArea()->BuildCloud_5(1, RECTIFICATION_PLAIN, 3, "", 0);
  EXPECT_TRUE(m_Log.lines.empty());

  // A loop refused for its algorithm number says so, and a tile that ends under the abort flag
  // says it was cancelled.
  auto refused = MakeArea(8);
  refused->BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
  ASSERT_EQ(m_Log.lines.size(), 1u);
  EXPECT_EQ(m_Log.lines[0], "Area North: tile loop refused: algorithm 8 is not run by BuildCloud_5");

  quivane::testing::TemporaryFolder folder("cancelled");
  CAreaVorler cancelled;
  SetUpLoopArea(cancelled, folder.Path(), 100.0, 60.0, 1.0, [&](AreaSetupOptions& setup) {
    setup.cancel = &m_Cancel;
    setup.logFunc = RecordLogLine;
  });
  cancelled.SetReconstructionParameters(LoopParameters(5, 40, 10));
  cancelled.SetTilePipeline(Scripted(m_Script));
  m_Script.cancel = &m_Cancel;
  m_Script.cancelAt = "-40_-40";
  m_Log.lines.clear();
  cancelled.BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
  EXPECT_EQ(m_Log.lines, std::vector<std::string>{"Area North: tile -40_-40 (1/20): cancelled"});
}

TEST_F(TileLoops, ATileWhoseRasterExistsGetsNoMarker) {
  m_Script.failing = {"20_-10"};
  m_Script.unreported = {"50_50"};
  auto area = MakeArea();
  area->BuildCloud_5(1, RECTIFICATION_PLAIN, 2, "", 0);
  EXPECT_EQ(FilesWithExtension(m_Folder.Path(), ".skip"), (std::set<std::string>{"20_-10"}));
  EXPECT_EQ(area->GetResults().tilesNotProduced, 2);
}

TEST_F(TileLoops, SuccessNeedsFewerFailuresThanTilesDone) {
  // 11 of 20 tiles fail.
  for (int y : {-40, -10})
    for (int x : {-40, -10, 20, 50, 80}) m_Script.failing.insert(TileName(x, y));
  m_Script.failing.insert("80_50");
  auto area = MakeArea();
  area->BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
  EXPECT_EQ(area->GetResults().tilesNotProduced, 11);
  EXPECT_EQ(area->GetResults().success, 0);
}

TEST_F(TileLoops, AbortBeforeTheLoopStartsNothing) {
  m_Cancel = 1;
  CRecordingProgress progress;
  auto area = MakeArea(5, [&](AreaSetupOptions& setup) { setup.progress = &progress; });
  area->BuildCloud_5(1, RECTIFICATION_PLAIN, 4, "", 0);
  EXPECT_TRUE(m_Script.names.empty());
  EXPECT_TRUE(fs::is_empty(m_Folder.Path()));
  const Reconstruction_Results results = area->GetResults();
  EXPECT_EQ(results.tileCount, 20);
  EXPECT_EQ(results.tilesProduced + results.tilesNotProduced + results.pointCount, 0);
  EXPECT_EQ(results.success, 0);
  EXPECT_EQ(progress.GetPos(), 0);
}

TEST_F(TileLoops, AbortDuringTheLoopLeavesNoMarkerForTheInterruptedTile) {
  m_Script.cancelAt = "20_-10";  // the 8th tile
  m_Script.cancel = &m_Cancel;
  auto area = MakeArea();
  area->BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
  ExpectCutShortAtTheEighthTile(*area);

  // The next run does the interrupted tile and the rest.
  m_Cancel = 0;
  m_Script.cancelAt.clear();
  m_Script.names.clear();
  auto again = MakeArea();
  again->BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
  EXPECT_EQ(m_Script.names.size(), 13u);
  EXPECT_EQ(m_Script.names.front(), "20_-10");
  EXPECT_EQ(again->GetResults().success, 1);
}

// What a run reports through a feedback object, and the abort flag its Cancelled answers from.
class CRecordingFeedback : public CRunFeedback {
 public:
  void Progress(int done, int total) override { progress.emplace_back(done, total); }
  void LogLine(const std::string& line) override { lines.push_back(line); }
  bool Cancelled() const override { return ReadSharedFlag(&cancel) == 1; }
  void TileResult(const TileReport& report) override {
    clouds.push_back(fs::path(report.path).filename().string());
    cloudNumbers.push_back(report.tileNumber);
    if (report.pointsText) pointsOfTexts.push_back(report.points);
  }
  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> lines;
  std::vector<std::string> clouds;
  std::vector<int> cloudNumbers;
  std::vector<int> pointsOfTexts;
  int cancel = 0;
};

// The loop an algorithm names reports through a feedback object what the callbacks of its
// numbered entry point receive, and the callbacks then hear nothing.
TEST_F(TileLoops, ALoopChosenByItsAlgorithmReportsThroughTheFeedbackAsThroughTheCallbacks) {
  struct Case {
    TileAlgorithm algorithm;
    void (CAreaVorler::*entry)(int, RectificationAlgo, int, CString, int);
  };
  const Case cases[] = {{TileAlgorithm::kSgbm, &CAreaVorler::BuildCloud_5},
                        {TileAlgorithm::kCensus, &CAreaVorler::BuildCloud_7},
                        {TileAlgorithm::kRpc, &CAreaVorler::BuildCloud_7_RPC}};
  m_Script.failing = {"-10_20", "80_-40"};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.algorithm));
    const auto runIn = [&](const char* name, const std::function<void(CAreaVorler&)>& run) {
      quivane::testing::TemporaryFolder folder(name);
      CAreaVorler area;
      SetUpLoopArea(area, folder.Path(), 100.0, 60.0, 1.0, [&](AreaSetupOptions& setup) {
        setup.cancel = &m_Cancel;
        setup.progressFunc = RecordProgress;
        setup.tileResultFunc = RecordResult;
        setup.updateCloudFunc = RecordCloud;
        setup.logFunc = RecordLogLine;
      });
      area.SetReconstructionParameters(LoopParameters(static_cast<int>(c.algorithm), 40, 10));
      area.SetTilePipeline(Scripted(m_Script));
      m_Script.names.clear();
      run(area);
      return std::make_pair(area.GetResults(), m_Script.names);
    };
    ClearLog();
    const auto byCallbacks =
        runIn("callbacks", [&](CAreaVorler& area) { (area.*c.entry)(1, RECTIFICATION_PLAIN, 1, "", 0); });
    CRecordingFeedback callbacks;  // what the callbacks received
    callbacks.lines = m_Log.lines;
    callbacks.progress = m_Log.progress;
    callbacks.clouds = m_Log.clouds;
    callbacks.cloudNumbers = m_Log.cloudNumbers;
    ASSERT_EQ(callbacks.lines.size(), 2u);
    ASSERT_EQ(callbacks.clouds.size(), 18u);
    const size_t resultTexts = m_Log.results.size();

    ClearLog();
    CRecordingFeedback feedback;
    const auto byFeedback =
        runIn("feedback", [&](CAreaVorler& area) { area.RunTileLoop(c.algorithm, 1, &feedback); });
    EXPECT_EQ(byFeedback.second, byCallbacks.second);
    EXPECT_EQ(byFeedback.first.tilesProduced, byCallbacks.first.tilesProduced);
    EXPECT_EQ(byFeedback.first.tilesNotProduced, byCallbacks.first.tilesNotProduced);
    EXPECT_EQ(byFeedback.first.pointCount, byCallbacks.first.pointCount);
    EXPECT_EQ(byFeedback.first.success, byCallbacks.first.success);
    EXPECT_EQ(feedback.lines, callbacks.lines);
    EXPECT_EQ(feedback.progress, callbacks.progress);
    EXPECT_EQ(feedback.clouds, callbacks.clouds);
    EXPECT_EQ(feedback.cloudNumbers, callbacks.cloudNumbers);
    EXPECT_EQ(feedback.pointsOfTexts, std::vector<int>(resultTexts, 10));
    EXPECT_TRUE(m_Log.lines.empty() && m_Log.progress.empty() && m_Log.clouds.empty() &&
                m_Log.results.empty());
  }
}

// No algorithm, no loop; an algorithm that is not the parameters' is refused through the feedback.
TEST_F(TileLoops, RunTileLoopRunsNothingWithoutItsParametersAlgorithm) {
  auto area = MakeArea(8);
  CRecordingFeedback feedback;
  area->RunTileLoop(TileAlgorithm::kNone, 1, &feedback);
  area->RunTileLoop(TileAlgorithm::kSgbm, 1, &feedback);
  EXPECT_TRUE(m_Script.names.empty());
  EXPECT_EQ(feedback.lines, std::vector<std::string>{
                                "Area North: tile loop refused: algorithm 8 is not run by BuildCloud_5"});
  EXPECT_TRUE(m_Log.lines.empty());
}

// A cancel the feedback answers stops the loop as the abort flag does: the interrupted tile gets
// no marker, the run is no success, and its line says it was cancelled; the set-up's flag stays 0.
TEST_F(TileLoops, ACancelThroughTheFeedbackLeavesNoMarkerForTheInterruptedTile) {
  CRecordingFeedback feedback;
  m_Script.cancelAt = "20_-10";  // the 8th tile
  m_Script.cancel = &feedback.cancel;
  auto area = MakeArea();
  area->RunTileLoop(TileAlgorithm::kSgbm, 1, &feedback);
  ExpectCutShortAtTheEighthTile(*area);
  EXPECT_EQ(feedback.lines, std::vector<std::string>{"Area North: tile 20_-10 (8/20): cancelled"});
  EXPECT_EQ(m_Cancel, 0);
}

// A pipeline says what its outcome is: there is no default one.
static_assert(!std::is_default_constructible_v<TileOutcome>);

TEST_F(TileLoops, TileProgressAndStartTime) {
  CRecordingProgress progress;
  progress.m_startTime = -123456;
  auto area = MakeArea(5, [&](AreaSetupOptions& setup) {
    setup.progress = &progress;
    setup.progressFunc = nullptr;
    setup.tileResultFunc = nullptr;
  });
  area->BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
  std::vector<int> expected{0};
  for (int s = 0; s < 20; ++s) expected.push_back(s);
  expected.push_back(0);
  EXPECT_EQ(progress.m_Positions, expected);
  int lower = 0, upper = 0;
  progress.GetRange(lower, upper);
  EXPECT_EQ(upper, 20);
  EXPECT_NE(progress.m_startTime, -123456);
}

TEST_F(TileLoops, PercentProgressOfTheCensusLoop) {
  // 10 tiles: a grid of 30 x 0 cells, tiles of 10 cells without overlap at x = -10, 0, 10, 20, 30
  // and y = -10, 0.
  CRecordingProgress progress;
  CAreaVorler area;
  SetUpLoopArea(area, m_Folder.Path(), 30.0, 0.5, 1.0, [&](AreaSetupOptions& setup) {
    setup.progress = &progress;
    setup.progressFunc = RecordProgress;
  });
  area.SetReconstructionParameters(LoopParameters(8, 10, 0));
  area.SetTilePipeline(Scripted(m_Script));
  area.BuildCloud_7(1, RECTIFICATION_PLAIN, 1, "", 0);
  ASSERT_EQ(area.GetResults().tileCount, 10);
  EXPECT_EQ(progress.m_Positions, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0}));
  std::vector<std::pair<int, int>> calls;
  for (int s = 1; s <= 9; ++s) calls.emplace_back(s, 10);
  EXPECT_EQ(m_Log.progress, calls);
  int lower = 0, upper = 0;
  progress.GetRange(lower, upper);
  EXPECT_EQ(upper, 100);
}

TEST_F(TileLoops, WrongModeChangesNothing) {
  struct Case {
    int mode;
    void (CAreaVorler::*loop)(int, RectificationAlgo, int, CString, int);
  };
  const Case cases[] = {{8, &CAreaVorler::BuildCloud_5},
                        {9, &CAreaVorler::BuildCloud_7},
                        {5, &CAreaVorler::BuildCloud_7_RPC},
                        {1, &CAreaVorler::BuildCloud_5}};
  for (const Case& c : cases) {
    auto area = MakeArea(c.mode);
    (area.get()->*c.loop)(1, RECTIFICATION_PLAIN, 1, "", 0);
    EXPECT_TRUE(m_Script.names.empty()) << c.mode;
    EXPECT_EQ(area->GetResults().tileCount, 0) << c.mode;
    EXPECT_EQ(area->GetGridCols(), 0) << c.mode;
  }
  EXPECT_TRUE(fs::is_empty(m_Folder.Path()));
}

TEST_F(TileLoops, TilesThatCannotAdvanceAreRefused) {
  const int overlaps[][2] = {{40, 40}, {40, 50}, {0, 0}, {-8, -16}};
  for (const auto& sizes : overlaps) {
    auto area = MakeArea();
    area->SetReconstructionParameters(LoopParameters(5, sizes[0], sizes[1]));
    area->BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 0);
    EXPECT_EQ(area->GetResults().tileCount, 0) << sizes[0] << " " << sizes[1];
    EXPECT_EQ(area->GetResults().success, 0);
  }
  EXPECT_TRUE(m_Script.names.empty());
}

// What a pipeline throws (an OpenCV error, a failed allocation, anything else) fails its tile
// alone, on whichever thread of the team it ran: the tile is marked and its log line says why; the
// other tiles run as before.
TEST_F(TileLoops, AThrowingPipelineFailsItsTileOnly) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* reason;
  };
  const Case cases[] = {
      {"OpenCV", [] { CV_Error(cv::Error::StsNoMem, "out of memory in a test"); }, "out of memory in a test"},
      {"allocation", [] { throw std::bad_alloc(); }, "bad_alloc"},
      {"anything", [] { throw 7; }, "failed"},
  };
  const std::set<std::string> throwing = {"-40_-40", "50_-10", "20_20", "80_50", "-10_50"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(m_Folder.Path())) fs::remove(entry.path());
    m_Script.names.clear();
    m_Script.throwing = throwing;
    m_Script.raise = c.raise;
    m_Log.lines.clear();
    auto area = MakeArea();
    area->BuildCloud_5(1, RECTIFICATION_PLAIN, 4, "", 0);
    const Reconstruction_Results results = area->GetResults();
    EXPECT_EQ(m_Script.names.size(), 20u);
    EXPECT_EQ(results.tilesProduced, 15);
    EXPECT_EQ(results.tilesNotProduced, 5);
    EXPECT_EQ(FilesWithExtension(m_Folder.Path(), ".skip"), throwing);
    int said = 0;
    for (const std::string& line : m_Log.lines)
      said += line.find(": failed") != std::string::npos && line.find(c.reason) != std::string::npos;
    EXPECT_EQ(said, 5);
  }
}

// An iteration that throws does not end the team: every other iteration runs, and the first
// exception comes out on the calling thread once all have ended.
TEST(TileTeam, AnExceptionComesOutOnTheCallerOnceEveryIterationRan) {
  for (TileSchedule schedule : {TileSchedule::kDynamic, TileSchedule::kStatic}) {
    std::atomic<int> ran{0};
    const auto body = [&ran](int k, int) {
      ++ran;
      if (k == 5 || k == 17) throw std::runtime_error("iteration " + std::to_string(k));
    };
    EXPECT_THROW(RunTileTeam(4, 20, body, schedule), std::runtime_error);
    EXPECT_EQ(ran.load(), 20);
  }
}

TEST_F(TileLoops, ThreadCountsAndTimingFiles) {
  const int maxThreads = MaxTileTeamThreads();
  quivane::testing::TemporaryFolder logs("timing");
  struct Case {
    int requested, expectedFiles;
  };
  const Case cases[] = {
      {2, std::min(2, maxThreads)}, {0, maxThreads}, {-3, maxThreads}, {maxThreads + 5, maxThreads}};
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(logs.Path())) fs::remove(entry.path());
    for (const auto& entry : fs::directory_iterator(m_Folder.Path())) fs::remove(entry.path());
    m_Script.threads.clear();
    auto area = MakeArea();
    area->BuildCloud_5(1, RECTIFICATION_PLAIN, c.requested, logs.Path().string(), 0);
    EXPECT_EQ(static_cast<int>(FilesWithExtension(logs.Path(), ".txt").size()), c.expectedFiles)
        << c.requested;
    EXPECT_LT(*m_Script.threads.rbegin(), c.expectedFiles);
    char name[32];
    std::snprintf(name, sizeof(name), "thread_00_%02d.txt", c.expectedFiles);
    EXPECT_TRUE(fs::exists(logs.Path() / name)) << name;
  }
  // Every tile start is in exactly one timing file.
  int starts = 0;
  for (const auto& entry : fs::directory_iterator(logs.Path())) {
    std::ifstream file(entry.path());
    std::string line;
    while (std::getline(file, line))
      starts += line.rfind("*** Tile ", 0) == 0 && line.find("START") != std::string::npos;
  }
  EXPECT_EQ(starts, 20);
}

namespace {

// A drawing kit that counts what the loops ask of it.
class CCountingDrawing : public CDrawingAccess {
 public:
  uint64_t LayerGetID(uint64_t layer) override { return layer + 1000; }
  uint64_t AddRect(uint64_t, double, double, double z, double width, double height, double angle) override {
    EXPECT_EQ(z, 0.0);
    EXPECT_EQ(angle, 0.0);
    m_Sizes.insert(width);
    m_Sizes.insert(height);
    return ++m_NextEntity;
  }
  void EntityPutLayerID(uint64_t, uint64_t, uint64_t layerId) override { m_LayerIds.insert(layerId); }
  void EntityPutColor(uint64_t, int colour) override { EXPECT_EQ(colour, 3); }
  void EntityPutFilled(uint64_t, int filled) override { EXPECT_EQ(filled, 1); }
  void EntityPutVisible(uint64_t entity, int visible) override {
    if (visible) m_Shown.insert(entity);
  }
  void Regen(uint64_t) override { ++m_Regens; }
  void Update(uint64_t) override { ++m_Updates; }
  void EntityErase(uint64_t entity, int) override { m_Erased.insert(entity); }
  void Purge(uint64_t, int flags) override {
    EXPECT_EQ(flags, 3);
    ++m_Purges;
  }
  bool PlineGetVertices(uint64_t, uint64_t, std::vector<Wml::Point2<double>>&) override { return false; }

  uint64_t m_NextEntity = 0;
  std::set<double> m_Sizes;
  std::set<uint64_t> m_LayerIds, m_Shown, m_Erased;
  int m_Regens = 0, m_Updates = 0, m_Purges = 0;
};

// Runs the semi-global loop of `area`, set up on the counting drawing (OnTheCountingDrawing), on
// one thread with `kit` installed.
void RunOnDrawing(CAreaVorler& area, CCountingDrawing& kit, int showTiles) {
  SetDrawingAccess(&kit);
  area.BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", showTiles);
  SetDrawingAccess(nullptr);
}

}  // namespace

TEST_F(TileLoops, TileRectanglesAreDrawnShownAndErased) {
  CCountingDrawing kit;
  RunOnDrawing(*MakeArea(5, OnTheCountingDrawing), kit, 1);
  EXPECT_EQ(kit.m_NextEntity, 20u);
  EXPECT_EQ(kit.m_Sizes, std::set<double>{40.0});
  EXPECT_EQ(kit.m_LayerIds, std::set<uint64_t>{1008});
  EXPECT_EQ(kit.m_Shown.size(), 20u);
  EXPECT_EQ(kit.m_Erased.size(), 20u);
  EXPECT_EQ(kit.m_Purges, 1);
  // One regeneration after laying, then 20 redraws on the reporting thread: all updates.
  EXPECT_EQ(kit.m_Regens, 1);
  EXPECT_EQ(kit.m_Updates, 20);
}

TEST_F(TileLoops, TileRectanglesOnADrawingOfTheKit) {
  const uint64_t drawing = CadCreate();
  const uint64_t layer = CadAddLayer(drawing, "Tiles", 2, 0xEE6BA7FD, -3);
  auto area = MakeArea(5, [&](AreaSetupOptions& setup) {
    setup.drawing = drawing;
    setup.tileLayer = layer;
  });
  area->SetReconstructionParameters(LoopParameters(5, 8, 0));  // 14 x 9 = 126 tiles of 8 m
  // The drawing at the first redraw, when every rectangle is laid and one tile has finished.
  int rectangles = -1, shown = 0, green = 0, filled = 0;
  CRecordingDrawingAccess kit;
  kit.m_beforeCall = [&](const std::string& call, uint64_t) {
    if (call != "update" || rectangles >= 0) return;
    rectangles = 0;
    for (uint64_t e = CadLayerGetFirstEntity(drawing, layer); e;
         e = CadLayerGetNextEntity(drawing, layer, e)) {
      ++rectangles;
      shown += CadEntityGetVisible(e);
      green += CadEntityGetColor(e) == 3 ? 1 : 0;
      filled += CadEntityGetFilled(e);
    }
  };
  SetDrawingAccess(&kit);
  area->BuildCloud_5(1, RECTIFICATION_PLAIN, 1, "", 1);
  SetDrawingAccess(nullptr);

  // Laying: per rectangle its layer, colour, fill and hiding; a regeneration at the 100th and
  // after the last. Running: each finished tile shown, then 50 updates and a regeneration on the
  // 51st redraw. After the loop: every rectangle erased, one purge.
  std::string expected;
  for (int i = 1; i <= 126; ++i)
    expected += "addrect layer colour filled visible " + std::string(i == 100 ? "regen " : "");
  expected += "regen ";
  for (int i = 1; i <= 126; ++i) expected += std::string("visible ") + (i % 51 == 0 ? "regen " : "update ");
  EXPECT_EQ(kit.Sequence(), expected + "erase*126 purge");
  EXPECT_EQ(kit.Count("visible"), 2 * 126);
  EXPECT_EQ(rectangles, 126);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(green, 126);
  EXPECT_EQ(filled, 126);
  EXPECT_EQ(CadGetEntityCount(drawing), 0);
  for (uint64_t rectangle : kit.Rectangles()) EXPECT_EQ(CadEntityGetType(rectangle), 0);  // purged
  EXPECT_EQ(CadGetLayerByName(drawing, "Tiles"), layer);
  CadDelete(drawing);
}

TEST_F(TileLoops, WithoutShowTilesTheApplicationsDrawingOnlyRegeneratesAndPurges) {
  CCountingDrawing kit;
  RunOnDrawing(*MakeArea(5, OnTheCountingDrawing), kit, 0);
  EXPECT_EQ(kit.m_NextEntity, 0u);
  EXPECT_EQ(kit.m_Regens, 1);
  EXPECT_EQ(kit.m_Purges, 1);
  EXPECT_TRUE(kit.m_Shown.empty());
}

// A loop whose own bookkeeping throws (here the caller's progress callback) still ends: the other
// tiles run, the rectangles are erased, the run is not a success and a log line says why.
TEST_F(TileLoops, ALoopWhoseBookkeepingThrowsEndsAndFails) {
  CCountingDrawing kit;
  auto area = MakeArea(5, [](AreaSetupOptions& setup) {
    OnTheCountingDrawing(setup);
    setup.progressFunc = [](int started, int) {
      if (started == 3) throw std::runtime_error("no memory for the report");
    };
    setup.tileResultFunc = nullptr;
  });
  RunOnDrawing(*area, kit, 1);
  EXPECT_EQ(m_Script.names.size(), 19u);
  EXPECT_EQ(area->GetResults().tilesProduced, 19);
  EXPECT_EQ(area->GetResults().success, 0);
  EXPECT_EQ(kit.m_Erased.size(), 20u);
  EXPECT_EQ(std::count_if(m_Log.lines.begin(), m_Log.lines.end(),
                          [](const std::string& line) {
                            return line.find("no memory for the report") != std::string::npos;
                          }),
            1);
}

// A refresh on the reporting thread shows the rectangles that worker threads queued and redraws
// (a regeneration at the loop's count); with nothing queued, or no drawing, it draws nothing.
TEST_F(TileLoops, RefreshDrawingShowsTheQueuedRectangles) {
  CCountingDrawing kit;
  SetDrawingAccess(&kit);
  TileDrawingQueue queue;
  queue.visible = {11, 12};
  queue.drawCounter = 3;
  RefreshDrawing(queue, 7);
  EXPECT_EQ(kit.m_Shown, (std::set<uint64_t>{11, 12}));
  EXPECT_TRUE(queue.visible.empty());
  EXPECT_EQ(kit.m_Updates, 1);
  queue.visible = {13};
  queue.drawCounter = queue.regenerateEvery;
  RefreshDrawing(queue, 7);
  EXPECT_EQ(kit.m_Regens, 1);
  RefreshDrawing(queue, 7);  // nothing queued: nothing drawn
  EXPECT_EQ(kit.m_Regens + kit.m_Updates, 2);
  queue.visible = {14};
  RefreshDrawing(queue, 0);  // no drawing
  EXPECT_EQ(queue.visible.size(), 1u);
  EXPECT_EQ(kit.m_Shown.size(), 3u);
  SetDrawingAccess(nullptr);
}

// The same run on 1, 2 and 8 threads: the same tiles, counters and files, and every report from
// the caller's thread.
class TileLoopThreads : public TileLoops, public testing::WithParamInterface<int> {};

TEST_P(TileLoopThreads, ReportsOnlyFromTheCallersThread) {
  m_Script.failing = {"-10_20", "80_-40", "50_50"};
  CRecordingProgress progress;
  // The tile rectangles shown, with the threads that called the drawing kit.
  const uint64_t drawing = CadCreate();
  const uint64_t layer = CadAddLayer(drawing, "Tiles", 2, 0xEE6BA7FD, -3);
  auto area = MakeArea(9, [&](AreaSetupOptions& setup) {
    setup.progress = &progress;
    setup.drawing = drawing;
    setup.tileLayer = layer;
  });
  CRecordingDrawingAccess kit;
  SetDrawingAccess(&kit);
  area->BuildCloud_7_RPC(1, RECTIFICATION_PLAIN, GetParam(), "", 1);
  SetDrawingAccess(nullptr);
  CadDelete(drawing);

  EXPECT_EQ(m_Script.names.size(), 20u);
  EXPECT_EQ(std::set<std::string>(m_Script.names.begin(), m_Script.names.end()).size(), 20u);
  EXPECT_EQ(m_Script.wrongReportingFlag.load(), 0);
  const Reconstruction_Results results = area->GetResults();
  EXPECT_EQ(results.tilesProduced, 17);
  EXPECT_EQ(results.tilesNotProduced, 3);
  EXPECT_EQ(results.pointCount, 170);
  EXPECT_EQ(results.success, 1);
  EXPECT_EQ(FilesWithExtension(m_Folder.Path(), ".skip").size(), 3u);

  const std::set<std::thread::id> caller{std::this_thread::get_id()};
  EXPECT_EQ(progress.m_Threads, caller);
  EXPECT_EQ(kit.Threads(), caller);
  EXPECT_EQ(kit.Count("erase"), 20);
  if (!m_Log.threads.empty()) {
    EXPECT_EQ(m_Log.threads, caller);
  }
  // Result callbacks only for the produced tiles the reporting thread ran.
  EXPECT_EQ(static_cast<int>(m_Log.clouds.size()), m_Script.reportingProduced.load());
  EXPECT_EQ(m_Log.results.size(), m_Log.clouds.size());
  for (int number : m_Log.cloudNumbers) {
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 20);
  }
  // Positions: 0, then the tiles started before each tile the reporting thread started, then 0.
  ASSERT_GE(progress.m_Positions.size(), 2u);
  EXPECT_EQ(progress.m_Positions.front(), 0);
  EXPECT_EQ(progress.m_Positions.back(), 0);
  EXPECT_TRUE(std::is_sorted(progress.m_Positions.begin() + 1, progress.m_Positions.end() - 1));
  for (const auto& call : m_Log.progress) EXPECT_EQ(call.second, 20);
}

INSTANTIATE_TEST_SUITE_P(Threads, TileLoopThreads, testing::Values(1, 2, 8));
