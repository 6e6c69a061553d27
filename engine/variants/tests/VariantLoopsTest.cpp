// The tile loops of the DSM-tile variants, BuildCloud_3 and BuildCloud_4: with a scripted pipeline
// for their refusals, resumption, cancel, schedule and progress; on the frame scene for their tiles.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/clouds/CDrawingAccess.h"
#include "engine/reconstruction/SharedFlag.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "engine/variants/tests/VariantTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/CRecordingDrawingAccess.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;

namespace {

// What a scripted area is set up with beside its bounds: the caller's abort flag, progress control
// and callback, drawing and tile layer, an area polygon (none: the bounds alone) and the GSD.
struct ScriptedSetup {
  int* cancel = nullptr;
  CProgressCtrl* progress = nullptr;
  ProgressFunc progressFunc = nullptr;
  uint64_t drawing = 0;
  uint64_t tileLayer = 0;
  CPgon* polygon = nullptr;  // copied by the set-up
  double gsd = 1.0;
};

// Sets an area up without images (CAreaVorlerTestAccess), so that the loops run without them:
// "North", 100 x 60 ground units at the GSD (1), tiles of 40 cells overlapping by 10 at x = -40,
// -10, 20, 50, 80 and y = -40, -10, 20, 50: 20 tiles, under algorithm number 5. Setting an area up
// again keeps its template and pipeline.
void SetUpScriptedArea(CAreaVorler& area, const fs::path& folder, const ScriptedSetup& scripted) {
  AreaSetupOptions setup;
  setup.areaName = "North";
  setup.outputFolder = folder.string().c_str();
  setup.cancel = scripted.cancel;
  setup.progress = scripted.progress;
  setup.progressFunc = scripted.progressFunc;
  setup.drawing = scripted.drawing;
  setup.tileLayer = scripted.tileLayer;
  setup.area = scripted.polygon;
  CAreaVorlerTestAccess::SetUpWithoutImages(area, setup, {1000.0, 1100.0, 5000.0, 5060.0}, scripted.gsd);
}

Reconstruction_Parameters ScriptedParameters() {
  Reconstruction_Parameters params;
  params.mode = 5;
  params.tileSize = 40;
  params.tileOverlap = 10;
  params.step = 0.5;
  return params;
}

// Every field of the results at `value`, to see which ones a run leaves alone.
void PresetResults(CAreaVorler& area, int value) {
  Reconstruction_Results results;
  results.success = results.tileCount = results.tilesProduced = results.tilesNotProduced =
      results.pointCount = value;
  CAreaVorlerTestAccess::SetResults(area, results);
}

// What the scripted pipeline saw and decides; the pipeline captures it.
struct Script {
  std::mutex lock;
  std::vector<std::pair<int, int>> calls;  // (tile number, thread index) in call order
  std::set<std::string> failing;           // tiles that produce nothing
  std::function<void(int)> onTile;         // called with the tile number
};
std::vector<int> g_Progress;
std::set<std::thread::id> g_ProgressThreads;

std::string Name(const CvRect& tile) { return std::to_string(tile.x) + "_" + std::to_string(tile.y); }

TileOutcome ScriptedTile(Script& script, const TileContext& context, TileTask& task) {
  {
    std::lock_guard<std::mutex> lock(script.lock);
    script.calls.emplace_back(task.tileNumber, task.threadIndex);
  }
  if (script.onTile) script.onTile(task.tileNumber);
  const std::string name = Name(task.tile);
  if (script.failing.count(name)) return TileOutcome::NotProduced();
  const fs::path raster = fs::path(context.outputFolder.GetString()) / (name + ".r5");
  std::ofstream(raster) << "tile";
  return TileOutcome::Written(10, raster.string().c_str());
}

// The scripted pipeline of `script`.
TilePipeline PipelineOf(Script& script) {
  return
      [&script](const TileContext& context, TileTask& task) { return ScriptedTile(script, context, task); };
}

void RecordProgress(int started, int) {
  g_Progress.push_back(started);
  g_ProgressThreads.insert(std::this_thread::get_id());
}

int Count(const fs::path& folder, const char* extension) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == extension;
  return count;
}

// OpenMP's team size for the loops run while it lives, the earlier size back afterwards.
class COmpTeamSize {
 public:
  explicit COmpTeamSize(int threads) { omp_set_num_threads(threads); }
  ~COmpTeamSize() { omp_set_num_threads(m_Earlier); }
  COmpTeamSize(const COmpTeamSize&) = delete;
  COmpTeamSize& operator=(const COmpTeamSize&) = delete;

 private:
  const int m_Earlier = omp_get_max_threads();
};

struct LoopCase {
  const char* name;
  std::function<void(CAreaVorler&)> run;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

const LoopCase kLockGuarded{"BuildCloud_4", [](CAreaVorler& a) { a.BuildCloud_4(0, RECTIFICATION_PLAIN); }};
const LoopCase kSerial{"BuildCloud_3", [](CAreaVorler& a) { a.BuildCloud_3(0, RECTIFICATION_PLAIN, 1); }};

class VariantLoops : public testing::TestWithParam<LoopCase> {
 protected:
  void SetUp() override {
    g_Progress.clear();
    g_ProgressThreads.clear();
  }
  void TearDown() override { omp_set_num_threads(m_Threads); }
  ScriptedSetup Scripted() {
    ScriptedSetup scripted;
    scripted.cancel = &m_Cancel;
    scripted.progress = &m_Progress;
    scripted.progressFunc = RecordProgress;
    return scripted;
  }
  std::unique_ptr<CAreaVorler> MakeArea(const fs::path& folder, const ScriptedSetup& scripted) {
    auto area = std::make_unique<CAreaVorler>();
    SetUpScriptedArea(*area, folder, scripted);
    area->SetReconstructionParameters(ScriptedParameters());
    area->SetTilePipeline(PipelineOf(m_Script));
    return area;
  }
  std::unique_ptr<CAreaVorler> MakeArea(const fs::path& folder) { return MakeArea(folder, Scripted()); }

  Script m_Script;
  int m_Cancel = 0;
  CHeadlessProgressCtrl m_Progress;
  const int m_Threads = omp_get_max_threads();
};

}  // namespace

// Algorithm numbers without a pipeline (BuildCloud_4: all but 5; BuildCloud_3: all but 5, 6 and 8)
// and tiles that cannot be laid leave the results, the folder and the progress control as they were.
// (BuildCloud_3's switch 0 runs the cloud pipeline: CloudLoops tests it on the scene.)
TEST_P(VariantLoops, RefusedRunsChangeNothing) {
  const bool lockGuarded = std::string(GetParam().name) == "BuildCloud_4";
  struct Refusal {
    const char* why;
    std::function<void(ScriptedSetup&, Reconstruction_Parameters&)> adjust;
  };
  const std::vector<Refusal> refusals = {
      {"algorithm 6 (BuildCloud_3: 4)",
       [&](ScriptedSetup&, Reconstruction_Parameters& p) { p.mode = lockGuarded ? 6 : 4; }},
      {"algorithm 7", [](ScriptedSetup&, Reconstruction_Parameters& p) { p.mode = 7; }},
      {"algorithm 9", [](ScriptedSetup&, Reconstruction_Parameters& p) { p.mode = 9; }},
      {"tile size 0", [](ScriptedSetup&, Reconstruction_Parameters& p) { p.tileSize = 0; }},
      {"overlap of a tile", [](ScriptedSetup&, Reconstruction_Parameters& p) { p.tileOverlap = p.tileSize; }},
      {"no GSD", [](ScriptedSetup& s, Reconstruction_Parameters&) { s.gsd = 0.0; }},
  };
  for (const Refusal& refusal : refusals) {
    TemporaryFolder folder("refused");
    ScriptedSetup scripted = Scripted();
    Reconstruction_Parameters p = ScriptedParameters();
    refusal.adjust(scripted, p);
    auto area = MakeArea(folder.Path(), scripted);
    area->SetReconstructionParameters(p);
    PresetResults(*area, 7);
    GetParam().run(*area);
    const Reconstruction_Results results = area->GetResults();
    EXPECT_EQ(results.success, 7) << refusal.why;
    EXPECT_EQ(results.tileCount, 7) << refusal.why;
    EXPECT_EQ(results.tilesProduced, 7) << refusal.why;
    EXPECT_EQ(results.pointCount, 7) << refusal.why;
    EXPECT_TRUE(m_Script.calls.empty()) << refusal.why;
    EXPECT_TRUE(fs::is_empty(folder.Path())) << refusal.why;
    EXPECT_EQ(m_Progress.GetPositionUpdateCount(), 0) << refusal.why;
  }
}

// Failed tiles get a marker; a second run over the folder runs no tile, counts every tile as not
// produced and does not succeed; tiles done before count against the run, not for it.
TEST_P(VariantLoops, MarkersResumptionAndSuccess) {
  TemporaryFolder folder("resume");
  m_Script.failing = {"-40_-40", "-10_-40", "20_-40"};
  auto area = MakeArea(folder.Path());
  GetParam().run(*area);
  Reconstruction_Results results = area->GetResults();
  EXPECT_EQ(results.tileCount, 20);
  EXPECT_EQ(results.tilesProduced, 17);
  EXPECT_EQ(results.tilesNotProduced, 3);
  EXPECT_EQ(results.pointCount, 170);
  EXPECT_EQ(results.success, 1);
  EXPECT_EQ(Count(folder.Path(), ".skip"), 3);
  EXPECT_TRUE(fs::exists(folder / "-40_-40.skip"));
  EXPECT_EQ(m_Progress.GetPos(), 0);

  m_Script.calls.clear();
  fs::remove(folder / "-40_-40.skip");
  m_Script.failing.clear();
  auto again = MakeArea(folder.Path());
  GetParam().run(*again);
  results = again->GetResults();
  EXPECT_EQ(m_Script.calls.size(), 1u) << "only the tile whose marker was deleted runs";
  EXPECT_EQ(results.tilesProduced, 1);
  EXPECT_EQ(results.tilesNotProduced, 19);
  EXPECT_EQ(results.success, 0);
  EXPECT_EQ(Count(folder.Path(), ".skip"), 2);
  EXPECT_EQ(Count(folder.Path(), ".r5"), 18);
}

// The success flag says how this run went, whatever an earlier run on the same reconstructor gave:
// a run that finds every tile done, or no tile at all, is no success.
TEST_P(VariantLoops, SuccessIsComputedAfreshByEachRun) {
  TemporaryFolder folder("afresh");
  auto area = MakeArea(folder.Path());
  GetParam().run(*area);
  ASSERT_EQ(area->GetResults().success, 1);
  GetParam().run(*area);
  EXPECT_EQ(area->GetResults().tilesProduced, 0);
  EXPECT_EQ(area->GetResults().success, 0);

  for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove(entry.path());
  GetParam().run(*area);
  ASSERT_EQ(area->GetResults().success, 1);
  // An area polygon far from the bounds: no tile is laid.
  const Wml::Point2<double> corners[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  CPgon far(corners, 4);
  ScriptedSetup missing = Scripted();
  missing.polygon = &far;
  SetUpScriptedArea(*area, folder.Path(), missing);
  GetParam().run(*area);
  EXPECT_EQ(area->GetResults().tileCount, 0);
  EXPECT_EQ(area->GetResults().success, 0);
}

// Once the abort flag is 1 no tile starts; a tile that fails while it is up gets no marker.
TEST_P(VariantLoops, CancelStopsStartingTiles) {
  TemporaryFolder folder("cancel");
  m_Script.failing = {"20_-40"};
  m_Script.onTile = [this](int tileNumber) {
    if (tileNumber == 2) WriteSharedFlag(&m_Cancel, 1);
  };
  omp_set_num_threads(1);
  auto area = MakeArea(folder.Path());
  GetParam().run(*area);
  const Reconstruction_Results results = area->GetResults();
  EXPECT_EQ(m_Script.calls.size(), 3u);
  EXPECT_EQ(results.tilesProduced, 2);
  EXPECT_EQ(results.tilesNotProduced, 1);
  EXPECT_EQ(results.success, 0);
  EXPECT_EQ(Count(folder.Path(), ".skip"), 0);
}

INSTANTIATE_TEST_SUITE_P(Loops, VariantLoops, testing::Values(kLockGuarded, kSerial),
                         [](const testing::TestParamInfo<LoopCase>& info) {
                           return std::string(info.param.name);
                         });

// BuildCloud_3 with the switch 0 runs the cloud pipeline for the algorithm numbers 5 to 8 and
// refuses every other number before laying a tile, leaving the results and the folder as they were
// (a run under algorithm 9 marked every tile as failed for good).
TEST(SerialVariantLoop, SwitchOffRunsOnlyTheAlgorithmNumbers5To8) {
  for (int mode = 0; mode <= 10; ++mode) {
    SCOPED_TRACE(mode);
    TemporaryFolder folder("serial-switch-off");
    Script script;
    int cancel = 0;
    CAreaVorler area;
    ScriptedSetup scripted;
    scripted.cancel = &cancel;
    SetUpScriptedArea(area, folder.Path(), scripted);
    Reconstruction_Parameters p = ScriptedParameters();
    p.mode = mode;
    area.SetReconstructionParameters(p);
    area.SetTilePipeline(PipelineOf(script));
    PresetResults(area, 7);
    area.BuildCloud_3(0, RECTIFICATION_PLAIN, 0);
    const bool runs = mode >= 5 && mode <= 8;
    EXPECT_EQ(script.calls.size(), runs ? 20u : 0u);
    EXPECT_EQ(area.GetResults().tileCount, runs ? 20 : 7);
    if (!runs) {
      EXPECT_TRUE(fs::is_empty(folder.Path()));
    }
  }
}

// BuildCloud_3 tests the abort flag again after the progress report of a tile: a flag raised in
// ProgressFunc stops that tile before its pipeline, uncounted.
TEST(SerialVariantLoop, AbortInTheProgressReportStopsThatTile) {
  TemporaryFolder folder("serial-cancel");
  Script script;
  static int* cancelFlag = nullptr;
  int cancel = 0;
  cancelFlag = &cancel;
  CHeadlessProgressCtrl progress;
  CAreaVorler area;
  ScriptedSetup scripted;
  scripted.cancel = &cancel;
  scripted.progress = &progress;
  scripted.progressFunc = [](int started, int) {
    if (started == 2) WriteSharedFlag(cancelFlag, 1);
  };
  SetUpScriptedArea(area, folder.Path(), scripted);
  area.SetReconstructionParameters(ScriptedParameters());
  area.SetTilePipeline(PipelineOf(script));
  area.BuildCloud_3(0, RECTIFICATION_PLAIN, 1);
  const Reconstruction_Results results = area.GetResults();
  EXPECT_EQ(script.calls.size(), 2u);
  EXPECT_EQ(results.tilesProduced + results.tilesNotProduced, 2);
  EXPECT_EQ(results.success, 0);
}

// BuildCloud_4 gives every thread one contiguous block of the tile list, the first to the caller's
// thread, which alone reports: the progress control's range is the tile count and its positions
// are the numbers of tiles started before the reporting thread's tiles.
TEST(LockGuardedVariantLoop, BlocksOfTilesAndProgressFromTheCaller) {
  const COmpTeamSize team(4);
  TemporaryFolder folder("blocks");
  Script script;
  g_Progress.clear();
  g_ProgressThreads.clear();
  int cancel = 0;
  CHeadlessProgressCtrl progress;
  CAreaVorler area;
  ScriptedSetup scripted;
  scripted.cancel = &cancel;
  scripted.progress = &progress;
  scripted.progressFunc = RecordProgress;
  SetUpScriptedArea(area, folder.Path(), scripted);
  area.SetReconstructionParameters(ScriptedParameters());
  area.SetTilePipeline(PipelineOf(script));
  area.BuildCloud_4(0, RECTIFICATION_PLAIN);

  ASSERT_EQ(script.calls.size(), 20u);
  std::vector<int> threadOf(20, -1);
  for (const auto& call : script.calls) threadOf[static_cast<size_t>(call.first)] = call.second;
  EXPECT_EQ(threadOf, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3}));
  EXPECT_EQ(g_ProgressThreads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(g_Progress.size(), 5u) << "one report per tile of the reporting thread";
  for (int started : g_Progress) {
    EXPECT_GE(started, 0);
    EXPECT_LT(started, 20);
  }
  int lower = -1, upper = -1;
  progress.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 20);
  EXPECT_EQ(area.GetResults().success, 1);
}

// Only the caller's thread calls the drawing kit (in the program a window): the rectangles of tiles
// that other threads finish wait for it.
TEST(LockGuardedVariantLoop, OnlyTheCallersThreadCallsTheDrawingKit) {
  const COmpTeamSize team(4);
  TemporaryFolder folder("drawing-threads");
  Script script;
  const uint64_t drawing = CadCreate();
  CRecordingDrawingAccess kit;
  SetDrawingAccess(&kit);
  int cancel = 0;
  CAreaVorler area;
  ScriptedSetup scripted;
  scripted.cancel = &cancel;
  scripted.drawing = drawing;
  scripted.tileLayer = CadAddLayer(drawing, "Tiles", 2, 0xEE6BA7FD, -3);
  SetUpScriptedArea(area, folder.Path(), scripted);
  area.SetReconstructionParameters(ScriptedParameters());
  area.SetTilePipeline(PipelineOf(script));
  area.BuildCloud_4(0, RECTIFICATION_PLAIN);
  SetDrawingAccess(nullptr);
  CadDelete(drawing);

  EXPECT_EQ(script.calls.size(), 20u);
  EXPECT_EQ(kit.Threads(), std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_GE(kit.Count("visible"), 20 + 5) << "20 laid hidden, the caller's five tiles shown at least";
}

namespace {

// Holds the caller's first tile until every tile of the other threads has run, and those tiles
// until the first one has begun: when the first tile ends, every tile has started.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool firstBegun = false;
  int othersDone = 0;
  int others = 0;  // tiles of the other threads
};
std::vector<int> g_UpdateNumbers;

TileOutcome GatedTile(Gate& gate, Script& script, const TileContext& context, TileTask& task) {
  const auto patience = std::chrono::seconds(60);  // only a way out should a thread never come
  {
    std::unique_lock<std::mutex> lock(gate.lock);
    if (task.threadIndex == 0 && !gate.firstBegun) {
      gate.firstBegun = true;
      gate.changed.notify_all();
      gate.changed.wait_for(lock, patience, [&gate] { return gate.othersDone == gate.others; });
    } else if (task.threadIndex != 0) {
      gate.changed.wait_for(lock, patience, [&gate] { return gate.firstBegun; });
    }
  }
  const TileOutcome outcome = ScriptedTile(script, context, task);
  if (task.threadIndex != 0) {
    std::lock_guard<std::mutex> lock(gate.lock);
    ++gate.othersDone;
    gate.changed.notify_all();
  }
  return outcome;
}

void RecordUpdateNumber(char*, int tileNumber, int, int, int) { g_UpdateNumbers.push_back(tileNumber); }

}  // namespace

// BuildCloud_4 and BuildCloud_2 number a finished tile for UpdateCloudFunc by the tiles started so
// far on all threads, plus 1, not by its own start: the caller's first tile, ending after every
// other thread's tiles, is tile 16 of 20 (its own 15 waiting behind it).
TEST(ParallelVariantLoops, UpdateCloudFuncNumbersTilesByTheTilesStartedSoFar) {
  const LoopCase loops[] = {
      kLockGuarded,
      {"BuildCloud_2", [](CAreaVorler& a) { a.BuildCloud_2(0, RECTIFICATION_PLAIN, 1); }},
  };
  const COmpTeamSize team(4);
  for (const LoopCase& loop : loops) {
    SCOPED_TRACE(loop.name);
    TemporaryFolder folder("tile-numbers");
    Script script;
    Gate gate;
    gate.others = 15;
    g_UpdateNumbers.clear();
    int cancel = 0;
    CAreaVorler area;
    ScriptedSetup scripted;
    scripted.cancel = &cancel;
    SetUpScriptedArea(area, folder.Path(), scripted);
    Reconstruction_Parameters p = ScriptedParameters();
    if (std::string(loop.name) == "BuildCloud_2") {
      p.mode = 1;
      CAreaVorlerTestAccess::SetConfiguredThreads(area, 4);
    }
    area.SetReconstructionParameters(p);
    area.SetTilePipeline([&gate, &script](const TileContext& context, TileTask& task) {
      return GatedTile(gate, script, context, task);
    });
    area.SetUpdateCloudFunc(RecordUpdateNumber);
    loop.run(area);
    ASSERT_EQ(gate.othersDone, 15);
    ASSERT_EQ(g_UpdateNumbers.size(), 5u);
    EXPECT_EQ(g_UpdateNumbers.front(), 16);
  }
}

namespace {

struct SceneLoopCase {
  const char* name;
  int mode;
  std::function<void(CAreaVorler&)> run;
};

void PrintTo(const SceneLoopCase& c, std::ostream* os) { *os << c.name; }

class VariantLoopRuns : public testing::TestWithParam<SceneLoopCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(variant_tests::FrameScene().IsValid()); }
};

}  // namespace

// Over the frame scene's area the loops write an .r5 and a .dsmi for most tiles, mark the others,
// and the heights match the truth within 2 GSD.
TEST_P(VariantLoopRuns, TilesOfTheAreaMatchTheTruth) {
  TemporaryFolder output("variant-loop");
  CAreaVorler area;
  int cancel = 0;
  ASSERT_EQ(variant_tests::FrameScene().Initialize(area, output.Path(), &cancel), 1);
  area.SetReconstructionParameters(variant_tests::VariantParameters(GetParam().mode));
  GetParam().run(area);
  const Reconstruction_Results results = area.GetResults();
  EXPECT_EQ(results.success, 1);
  EXPECT_GT(results.tilesProduced, results.tileCount / 2);
  EXPECT_EQ(results.tilesProduced + results.tilesNotProduced, results.tileCount);
  EXPECT_GT(results.pointCount, 1000 * results.tilesProduced);
  EXPECT_EQ(Count(output.Path(), ".r5"), results.tilesProduced);
  EXPECT_EQ(Count(output.Path(), ".dsmi"), results.tilesProduced);
  EXPECT_EQ(Count(output.Path(), ".skip"), results.tilesNotProduced);
  const stage_tests::TileAccuracy accuracy = variant_tests::FrameScene().CompareTiles(output.Path(), 1.0);
  EXPECT_LE(accuracy.smoothRmse, 2 * variant_tests::FrameScene().Gsd());
  EXPECT_GE(accuracy.ValidShare(), 0.8);
}

INSTANTIATE_TEST_SUITE_P(
    Scene, VariantLoopRuns,
    testing::Values(
        SceneLoopCase{"LockGuarded", 5, [](CAreaVorler& a) { a.BuildCloud_4(0, RECTIFICATION_PLAIN); }},
        SceneLoopCase{"SerialPairParallel", 5,
                      [](CAreaVorler& a) { a.BuildCloud_3(0, RECTIFICATION_PLAIN, 1); }},
        SceneLoopCase{"SerialCensus", 8, [](CAreaVorler& a) { a.BuildCloud_3(0, RECTIFICATION_PLAIN, 1); }}),
    [](const testing::TestParamInfo<SceneLoopCase>& info) { return std::string(info.param.name); });
