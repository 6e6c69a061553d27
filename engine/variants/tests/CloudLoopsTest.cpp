// The cloud tile loops BuildCloud and BuildCloud_2 over a 3 x 3-tile area of the synthetic frame
// scene: their files, results record, log texts, progress, callbacks and drawing calls; the
// per-thread pipelines on one and four threads; the pair-shift search; and their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/clouds/CDrawingAccess.h"
#include "engine/reconstruction/AreaSetupOptions.h"
#include "engine/reconstruction/TileLoop.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "engine/variants/tests/CloudTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/CRecordingDrawingAccess.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;
using namespace cloud_tests;
using variant_tests::FrameScene;

namespace {

// The loops run over a square part of the scene's area, kInnerCells grid cells on a side, placed
// (kInsetX cells from the area's left edge, kInsetY from its top) where every tile's centre has a
// partner image with a score: OrderSlaves gives none where the centre lies far from the master's
// image centre, and such a tile ends without points. Tiles of 200 cells laid every 140 take 3 x 3
// of it, at -60, 80 and 220 in both directions (the walk's first row and column, at -200, only
// touch it).
constexpr int kTileSize = 200;
constexpr int kTileOverlap = 60;
constexpr int kInnerCells = 350;
constexpr int kInsetX = 100;
constexpr int kInsetY = 40;
const std::vector<std::string> kTiles = {"-60_-60", "80_-60",  "220_-60", "-60_80", "80_80",
                                         "220_80",  "-60_220", "80_220",  "220_220"};

void ThreeByThree(Reconstruction_Parameters& p) {
  p.tileSize = kTileSize;
  p.tileOverlap = kTileOverlap;
}

// The inner square as a new polygon (caller deletes), placed on the grid of the whole area.
CPgon* NewInnerPolygon() {
  static const std::array<double, 4> box = [] {
    TemporaryFolder folder("cloud-loop-bounds");
    int cancel = 0;
    CAreaVorler whole;
    SetUpCloudArea(whole, folder.Path(), &cancel);
    const double* bounds = whole.GetBounds();
    const double g = whole.GetAvgGSD();
    return std::array<double, 4>{bounds[0] + kInsetX * g, bounds[0] + (kInsetX + kInnerCells) * g,
                                 bounds[3] - (kInsetY + kInnerCells) * g, bounds[3] - kInsetY * g};
  }();
  const Wml::Point2<double> corners[4] = {
      {box[0], box[3]}, {box[1], box[3]}, {box[1], box[2]}, {box[0], box[2]}};
  return new CPgon(corners, 4);
}

// What the loops call back, in order.
struct Calls {
  std::mutex lock;
  std::vector<std::string> captions, results;
  std::vector<std::pair<int, int>> progress;  // (done, total)
  std::vector<std::vector<int>> updates;      // tile number, tile count, thread, reporting thread
  std::vector<std::string> updatePaths;
  std::vector<int> positionsAtCaption;  // the progress control's position at each caption
};
Calls* g_Calls = nullptr;
CProgressCtrl* g_Progress = nullptr;

void OnProgress(int done, int total) { g_Calls->progress.emplace_back(done, total); }
void OnCaption(char* text) {
  g_Calls->captions.emplace_back(text);
  if (g_Progress) g_Calls->positionsAtCaption.push_back(g_Progress->GetPos());
}
void OnResult(char* text) { g_Calls->results.emplace_back(text); }
void OnUpdate(char* path, int tile, int count, int thread, int reporting) {
  std::lock_guard<std::mutex> lock(g_Calls->lock);
  g_Calls->updatePaths.emplace_back(path);
  g_Calls->updates.push_back({tile, count, thread, reporting});
}

// Sets `area` up on the scene with the loops' callbacks, a progress control and, when given, a
// drawing, as the application sets one up (the named set-up that Initialize fills).
void SetUpLoopArea(CAreaVorler& area, const fs::path& output, int* cancel, int mode, CProgressCtrl* progress,
                   uint64_t drawing = 0, uint64_t layer = 0) {
  std::unique_ptr<CPgon> inner(NewInnerPolygon());
  AreaSetupOptions setup;
  setup.channel = SMART_GRAY_LUMINANCE;
  setup.areaName = "Area";
  setup.outputFolder = output.string().c_str();
  setup.images = &FrameScene().Images();
  setup.refPath = FrameScene().ReferencePath().string().c_str();
  setup.area = inner.get();
  setup.cancel = cancel;
  setup.progress = progress;
  setup.drawing = drawing;
  setup.tileLayer = layer;
  setup.progressFunc = OnProgress;
  setup.updateCaptionFunc = OnCaption;
  setup.tileResultFunc = OnResult;
  setup.updateCloudFunc = OnUpdate;
  if (area.SetUp(setup) != 1) return;
  Reconstruction_Parameters p = variant_tests::VariantParameters();
  ThreeByThree(p);
  p.mode = mode;
  area.SetReconstructionParameters(p);
  CAreaVorlerTestAccess::LayTileGrid(area);
  area.SetLogFunc(RecordLogLine);
}

class CloudLoops : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FrameScene().IsValid());
    g_Calls = &m_Calls;
    g_Progress = &m_Progress;
    LoggedLines().clear();
  }
  void TearDown() override {
    g_Calls = nullptr;
    g_Progress = nullptr;
    SetDrawingAccess(nullptr);
  }
  Calls m_Calls;
  CHeadlessProgressCtrl m_Progress;
};

// The log texts of one tile, in order, out of everything logged.
std::vector<std::string> TextsOfTile(const std::string& name) {
  std::vector<std::string> texts;
  const std::string tile = "tile " + name;
  for (const std::string& line : LoggedLines()) {
    // The loop frame's own line of a tile without output ("Area <name>: tile ...") is not the pipeline's.
    if (line.rfind("Area ", 0) == 0) continue;
    const bool endsWithTile =
        line.size() >= tile.size() && line.compare(line.size() - tile.size(), tile.size(), tile) == 0;
    if (line.find(tile + " ") != std::string::npos || line.find(tile + "...") != std::string::npos ||
        endsWithTile || line == "process canceled by user")
      texts.push_back(line);
  }
  return texts;
}

// Everything logged, one line each, for failure messages.
std::string LogText() {
  std::string text;
  for (const std::string& line : LoggedLines()) text += line + "\n";
  return text;
}

int PointsInFile(const fs::path& file) { return static_cast<int>(ReadCloud(file).Size()); }

}  // namespace

// BuildCloud with the serial pipeline: one .cloud per tile that produced one, a .skip for every
// other, the pipeline's texts for every tile, the results record summing them, progress in stereo
// pairs, the callbacks in tile order, and the drawing: the laid rectangles, each tile's own
// rectangle while it runs, every laid rectangle shown once its tile ends, all erased at the end.
TEST_F(CloudLoops, BuildCloudRunsTheSerialPipelineOnEveryTile) {
  TemporaryFolder output("cloud-loop");
  const uint64_t drawing = CadCreate();
  const uint64_t layer = CadAddLayer(drawing, "Tiles", 2, 0xEE6BA7FD, -3);
  CRecordingDrawingAccess kit;
  SetDrawingAccess(&kit);
  int cancel = 0;
  CAreaVorler area;
  SetUpLoopArea(area, output.Path(), &cancel, 8, &m_Progress, drawing, layer);
  const int pairsPerTile = area.GetParams().multiView - 1;
  area.BuildCloud(0, RECTIFICATION_PLAIN, 0, 0);
  SetDrawingAccess(nullptr);

  const Reconstruction_Results results = area.GetResults();
  ASSERT_EQ(results.tileCount, 9);
  EXPECT_EQ(results.tilesProduced + results.tilesNotProduced, 9);
  EXPECT_EQ(results.tilesProduced, 9) << LogText();
  EXPECT_EQ(results.success, results.tilesNotProduced < results.tilesProduced ? 1 : 0);

  // Files and texts, tile by tile in laying order (one thread: the interleaved order is that).
  int points = 0, produced = 0;
  std::string expectedDrawing;
  for (int t = 0; t < 9; ++t) expectedDrawing += "addrect layer colour filled visible ";
  expectedDrawing += "regen ";
  for (const std::string& name : kTiles) {
    const fs::path cloud = output / (name + ".cloud");
    const std::vector<std::string> texts = TextsOfTile(name);
    ASSERT_FALSE(texts.empty()) << name;
    EXPECT_EQ(texts.front(), "building tile " + name + "...");
    if (fs::exists(cloud)) {
      ++produced;
      const CloudPoints cloudPoints = ReadCloud(cloud);
      const int count = static_cast<int>(cloudPoints.Size());
      points += count;
      const CloudAccuracy accuracy = CompareWithTruth(cloudPoints);
      EXPECT_GT(accuracy.openPoints, 0) << name;
      EXPECT_LE(accuracy.rmse, 2 * FrameScene().Gsd()) << name;
      EXPECT_EQ(texts.back(),
                "*** tile " + name + " reconstructed (" + std::to_string(count) + " 3d points) ***");
      EXPECT_FALSE(fs::exists(output / (name + ".skip"))) << name;
    } else {
      EXPECT_TRUE(fs::exists(output / (name + ".skip"))) << name;
      EXPECT_NE(texts.back().find("skipped"), std::string::npos) << name;
    }
    // The pipeline's working rectangle, recoloured once its pairs are done; the laid one shown.
    const bool matched =
        std::find(texts.begin(), texts.end(), "stereo match done for tile " + name) != texts.end();
    expectedDrawing += "addrect layer colour filled regen ";
    if (matched) expectedDrawing += "colour update ";
    expectedDrawing += "visible update ";
  }
  EXPECT_EQ(produced, results.tilesProduced);
  EXPECT_EQ(points, results.pointCount);
  expectedDrawing += "erase*18 purge";
  EXPECT_EQ(kit.Sequence(), expectedDrawing);
  EXPECT_EQ(CadGetEntityCount(drawing), 0);
  CadDelete(drawing);

  // Progress: the range in stereo pairs, every tile started reported, the position after tile s at
  // (pairs per tile) x (s + 1), back to 0 at the end.
  int lower = -1, upper = -1;
  m_Progress.GetRange(lower, upper);
  EXPECT_EQ(upper, pairsPerTile * 9);
  EXPECT_EQ(m_Progress.GetPos(), 0);
  ASSERT_EQ(m_Calls.progress.size(), 9u);
  ASSERT_EQ(m_Calls.captions.size(), 9u);
  for (int s = 0; s < 9; ++s) {
    EXPECT_EQ(m_Calls.progress[s], std::make_pair(s, 9));
    EXPECT_EQ(m_Calls.captions[s], "Area Area - Working on Tile " + std::to_string(s + 1) + "/9 ...");
    EXPECT_EQ(m_Calls.positionsAtCaption[s], pairsPerTile * s);
  }
  // The serial pipeline hands each cloud to UpdateCloudFunc itself; the loop adds no result text.
  EXPECT_EQ(static_cast<int>(m_Calls.updates.size()), produced);
  for (const std::vector<int>& update : m_Calls.updates) EXPECT_EQ(update, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(m_Calls.results.empty());

  // A second run finds every tile done or marked: nothing runs, nothing new is written.
  const size_t files = std::distance(fs::directory_iterator(output.Path()), fs::directory_iterator());
  LoggedLines().clear();
  area.BuildCloud(0, RECTIFICATION_PLAIN, 0, 0);
  EXPECT_EQ(area.GetResults().tilesProduced, 0);
  EXPECT_EQ(area.GetResults().tilesNotProduced, 9);
  EXPECT_EQ(area.GetResults().success, 0);
  EXPECT_EQ(
      static_cast<size_t>(std::distance(fs::directory_iterator(output.Path()), fs::directory_iterator())),
      files);
  for (const std::string& line : LoggedLines()) EXPECT_EQ(line.find("building"), std::string::npos) << line;
}

// BuildCloud_3 with the switch 0 runs the serial cloud pipeline on every tile, whatever the algorithm
// number: a .cloud or a .skip per tile, the results summing the clouds, each cloud handed on by the
// pipeline itself; a second run finds the clouds and runs nothing.
TEST_F(CloudLoops, TheSerialVariantLoopRunsTheCloudPipelineWithTheSwitchOff) {
  TemporaryFolder output("cloud-serial-variant");
  int cancel = 0;
  CAreaVorler area;
  SetUpLoopArea(area, output.Path(), &cancel, 7, &m_Progress);
  area.BuildCloud_3(0, RECTIFICATION_PLAIN, 0);

  const Reconstruction_Results results = area.GetResults();
  int clouds = 0, skips = 0, points = 0;
  for (const auto& entry : fs::directory_iterator(output.Path())) {
    if (entry.path().extension() == ".cloud") {
      ++clouds;
      points += PointsInFile(entry.path());
    }
    if (entry.path().extension() == ".skip") ++skips;
  }
  EXPECT_GT(results.tileCount, 0);
  EXPECT_GE(clouds, 1) << LogText();
  EXPECT_EQ(clouds, results.tilesProduced);
  EXPECT_EQ(clouds + skips, results.tileCount);
  EXPECT_EQ(points, results.pointCount);
  EXPECT_EQ(static_cast<int>(m_Calls.updates.size()), clouds);

  LoggedLines().clear();
  area.BuildCloud_3(0, RECTIFICATION_PLAIN, 0);
  EXPECT_EQ(area.GetResults().tilesProduced, 0);
  for (const std::string& line : LoggedLines()) EXPECT_EQ(line.find("building"), std::string::npos) << line;
}

// The per-thread pipelines (algorithm numbers 1 and 2) through BuildCloud_2: the same clouds on
// one thread and on four, UpdateCloudFunc per produced tile with the thread numbers, no result
// text, a progress range of 100 that only the callback follows, no rectangles; the multi-view
// count left at 2 and 3.
TEST_F(CloudLoops, PerThreadPipelinesGiveTheSameFilesOnOneAndFourThreads) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    std::map<std::string, std::vector<std::vector<double>>> clouds[2];
    for (int run = 0; run < 2; ++run) {
      const int threads = run == 0 ? 1 : 4;
      TemporaryFolder output("cloud-threads");
      const uint64_t drawing = CadCreate();
      const uint64_t layer = CadAddLayer(drawing, "Tiles", 2, 0xEE6BA7FD, -3);
      CRecordingDrawingAccess kit;
      SetDrawingAccess(&kit);
      int cancel = 0;
      CAreaVorler area;
      SetUpLoopArea(area, output.Path(), &cancel, mode, &m_Progress, drawing, layer);
      UseThreads(area, threads);
      m_Calls.updates.clear();
      m_Calls.updatePaths.clear();
      m_Calls.progress.clear();
      LoggedLines().clear();
      area.BuildCloud_2(0, RECTIFICATION_PLAIN, 1);
      SetDrawingAccess(nullptr);
      CadDelete(drawing);

      const Reconstruction_Results results = area.GetResults();
      EXPECT_EQ(results.tileCount, 9);
      EXPECT_EQ(results.tilesProduced, 9) << LogText();
      EXPECT_EQ(area.GetParams().multiView, mode + 1);
      EXPECT_EQ(kit.Sequence(), "regen purge");
      int lower = -1, upper = -1;
      m_Progress.GetRange(lower, upper);
      EXPECT_EQ(upper, 100);
      EXPECT_EQ(m_Progress.GetPos(), 0);
      EXPECT_TRUE(m_Calls.results.empty());
      EXPECT_TRUE(m_Calls.captions.empty());
      EXPECT_FALSE(m_Calls.progress.empty());
      std::set<std::string> updated(m_Calls.updatePaths.begin(), m_Calls.updatePaths.end());
      for (const std::vector<int>& update : m_Calls.updates) {
        EXPECT_EQ(update[1], 9);
        EXPECT_EQ(update[2], 0) << "only the reporting thread calls back";
        EXPECT_EQ(update[3], 0);
      }
      for (const std::string& name : kTiles) {
        const fs::path cloud = output / (name + ".cloud");
        EXPECT_NE(fs::exists(cloud), fs::exists(output / (name + ".skip"))) << name;
        if (fs::exists(cloud)) clouds[run][name] = SortedRecords(ReadCloud(cloud));
      }
      if (threads == 1) {
        EXPECT_EQ(static_cast<int>(updated.size()), results.tilesProduced);
      }
      for (const std::string& path : updated) EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_EQ(clouds[0].size(), clouds[1].size());
    for (const auto& [name, records] : clouds[0]) EXPECT_TRUE(clouds[1][name] == records) << name;
  }
}

// Loops that cannot run refuse before any tile is laid: an algorithm number without a pipeline, a
// laying step that is not positive (with a log line); a set abort flag runs no tile and marks none.
TEST_F(CloudLoops, RefuseWhatCannotRun) {
  struct Case {
    const char* name;
    int mode, pipelineSwitch;
    std::function<void(Reconstruction_Parameters&)> adjust;
    int cancel;
    int tileCount;  // in the results afterwards; -1: the preset left as it was
  };
  const Case cases[] = {
      {"algorithm 7 has no pipeline", 7, 1, nullptr, 0, -1},
      {"overlap as large as the tile", 8, 0, [](Reconstruction_Parameters& p) { p.tileOverlap = p.tileSize; },
       0, -1},
      {"cancelled before the first tile", 8, 0, nullptr, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder output("cloud-refused-loop");
    int cancel = c.cancel;
    CAreaVorler area;
    SetUpLoopArea(area, output.Path(), &cancel, c.mode, &m_Progress);
    if (c.adjust) {
      Reconstruction_Parameters p = area.GetParams();
      c.adjust(p);
      area.SetReconstructionParameters(p);
    }
    LoggedLines().clear();
    m_Calls.progress.clear();
    area.BuildCloud(0, RECTIFICATION_PLAIN, c.pipelineSwitch, 0);
    EXPECT_EQ(area.GetResults().tileCount, c.tileCount < 0 ? 0 : c.tileCount);
    EXPECT_EQ(area.GetResults().tilesProduced, 0);
    EXPECT_TRUE(m_Calls.progress.empty());
    for (const auto& entry : fs::directory_iterator(output.Path()))
      EXPECT_NE(entry.path().extension(), ".skip") << entry.path();
    if (c.tileCount < 0) {
      EXPECT_FALSE(LoggedLines().empty()) << "a refusal says why";
    }
  }
}

namespace {

std::vector<CvRect> g_RunTiles;
TileOutcome RecordTile(const TileContext&, TileTask& task) {
  g_RunTiles.push_back(task.tile);
  return TileOutcome::NotProduced();
}

}  // namespace

// A tile is done when the output of the pipeline that the switch and the algorithm number select
// exists: such a tile is not run again and gets no marker beside its output.
TEST_F(CloudLoops, ATileIsDoneWhenTheSelectedPipelinesOutputExists) {
  struct Case {
    int mode, pipelineSwitch;
    const char* output;
  };
  const Case cases[] = {{1, 0, ".cloud"}, {4, 0, ".cloud"}, {1, 1, ".cloud"}, {2, 1, ".cloud"},
                        {3, 1, ".rdsm"},  {4, 1, ".rdsm"},  {5, 1, ".r5"}};
  TemporaryFolder output("cloud-done");
  int cancel = 0;
  CAreaVorler area;
  SetUpLoopArea(area, output.Path(), &cancel, 8, nullptr);
  area.SetTilePipeline(RecordTile);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.pipelineSwitch));
    for (const auto& entry : fs::directory_iterator(output.Path())) fs::remove(entry.path());
    Reconstruction_Parameters p = area.GetParams();
    p.mode = c.mode;
    area.SetReconstructionParameters(p);
    std::ofstream(output / (std::string("80_80") + c.output)) << "done";
    g_RunTiles.clear();
    area.BuildCloud_2(0, RECTIFICATION_PLAIN, c.pipelineSwitch);
    EXPECT_EQ(g_RunTiles.size(), 8u);
    for (const CvRect& tile : g_RunTiles) EXPECT_FALSE(tile.x == 80 && tile.y == 80);
    EXPECT_FALSE(fs::exists(output / "80_80.skip"));
    EXPECT_TRUE(fs::exists(output / "-60_-60.skip"));
  }
  area.SetTilePipeline(nullptr);
}

// A tile whose output cannot be written (a full disk) gets no marker, so that a run after space was
// freed does it again; the run is not a success, and each such tile's log line says why.
TEST_F(CloudLoops, ATileThatCannotBeWrittenIsNotMarked) {
  struct Case {
    int mode, pipelineSwitch;
  };
  for (const Case c : {Case{8, 0}, Case{1, 1}, Case{5, 1}}) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.pipelineSwitch));
    TemporaryFolder output("cloud-full-disk");
    int cancel = 0;
    CAreaVorler area;
    SetUpLoopArea(area, output.Path(), &cancel, c.mode, nullptr);
    LoggedLines().clear();
    {
      quivane::testing::CFileSizeLimit limit(4096);  // every tile's output is larger
      ASSERT_TRUE(limit.Active());
      area.BuildCloud_2(0, RECTIFICATION_PLAIN, c.pipelineSwitch);
    }
    const Reconstruction_Results results = area.GetResults();
    EXPECT_EQ(results.tilesProduced, 0);
    EXPECT_EQ(results.success, 0);
    // The loop's own line for each tile names the write failure.
    int unwritten = 0;
    for (const std::string& line : LoggedLines())
      unwritten += line.rfind("Area ", 0) == 0 && line.find("written") != std::string::npos;
    EXPECT_EQ(unwritten, 9) << LogText();
    for (const std::string& name : kTiles) EXPECT_FALSE(fs::exists(output / (name + ".skip"))) << name;
  }
}

// The pair-shift search: a tile away from raster column 0 moves to the first of x, x + h, x + 2h
// (h = (O - 100) / 2, here -30) whose stereo pair differs from the tile before's, else to x + 2h,
// and is named and marked there.
TEST_F(CloudLoops, PairShiftSearchMovesTilesToANewPair) {
  TemporaryFolder output("cloud-shift");
  int cancel = 0;
  CAreaVorler area;
  SetUpLoopArea(area, output.Path(), &cancel, 8, nullptr);
  g_RunTiles.clear();
  area.SetTilePipeline(RecordTile);
  area.BuildCloud(0, RECTIFICATION_PLAIN, 0, 1);
  ASSERT_EQ(g_RunTiles.size(), 9u);

  // The expected moves, from the same evaluation of each place in laying order.
  const int h = (kTileOverlap - 100) / 2;
  std::pair<int, int> previous(-1, -1);
  for (size_t t = 0; t < 9; ++t) {
    const std::string& name = kTiles[t];
    const int x = std::stoi(name.substr(0, name.find('_'))), y = std::stoi(name.substr(name.find('_') + 1));
    int shifted = x;
    std::pair<int, int> pair(-1, -1);
    if (x != 0) {
      for (int step = 0; step < 3; ++step) {
        shifted = x + step * h;
        const int found = CAreaVorlerTestAccess::EvalStereoPair(
            area, cvRect(shifted, y, kTileSize, kTileSize), pair.first, pair.second);
        if (found && pair != previous) break;
      }
    }
    previous = pair;
    EXPECT_EQ(g_RunTiles[t].x, shifted) << name;
    EXPECT_EQ(g_RunTiles[t].y, y) << name;
    EXPECT_TRUE(fs::exists(output / (std::to_string(shifted) + "_" + std::to_string(y) + ".skip"))) << name;
  }
  // Without the search the tiles keep their places.
  g_RunTiles.clear();
  for (const auto& entry : fs::directory_iterator(output.Path())) fs::remove(entry.path());
  area.BuildCloud(0, RECTIFICATION_PLAIN, 0, 0);
  ASSERT_EQ(g_RunTiles.size(), 9u);
  for (size_t t = 0; t < 9; ++t)
    EXPECT_EQ(std::to_string(g_RunTiles[t].x) + "_" + std::to_string(g_RunTiles[t].y), kTiles[t]);
  area.SetTilePipeline(nullptr);
}
