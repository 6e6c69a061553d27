// Each cloud-writing pipeline on the synthetic frame scene: its cloud files against the truth, its
// log texts, and the cases in which it writes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "engine/variants/tests/CloudTestSupport.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "testing/CAbortAtPump.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

namespace fs = std::filesystem;
using quivane::testing::CAbortAtPump;
using quivane::testing::TemporaryFolder;
using namespace cloud_tests;
using variant_tests::FrameScene;
using variant_tests::InnerTiles;
using variant_tests::TileName;

namespace {

class CloudPipelineRuns : public testing::TestWithParam<CloudCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FrameScene().IsValid());
    LoggedLines().clear();
  }
};

std::vector<std::string> WrittenTileTexts(const std::string& name, int points) {
  return {"building tile " + name + "...", "stereo match for tile " + name + " started...",
          "stereo match done for tile " + name, "cleaning tile " + name + "...",
          "*** tile " + name + " reconstructed (" + std::to_string(points) + " 3d points) ***"};
}

}  // namespace

// Every inner tile that the pipeline writes has its cloud with the point count it reported, its
// points lie on the truth within twice the ground sample distance, the serial pipelines tell their
// steps through the log and the per-thread ones stay silent; only ProcessTile keeps its points
// inside the area.
TEST_P(CloudPipelineRuns, WritesCloudsOnTheTruth) {
  const CloudCase& pipeline = GetParam();
  TemporaryFolder output("cloud-run");
  CAreaVorler area;
  int cancel = 0;
  SetUpCloudArea(area, output.Path(), &cancel, RecordLogLine);
  std::unique_ptr<CPgon> polygon(FrameScene().NewAreaPolygon());
  CloudPoints all;
  int written = 0;
  for (const CvRect& tile : InnerTiles()) {
    const std::string name = TileName(tile);
    LoggedLines().clear();
    int count = -1;
    CString path = "untouched";
    const int result = pipeline.call(area, tile, &count, path);
    const fs::path file = output / (name + ".cloud");
    EXPECT_EQ(fs::exists(file), result == 1) << name;
    if (!result) {
      EXPECT_EQ(path, CString("untouched")) << name;
      continue;
    }
    ++written;
    const CloudPoints points = ReadCloud(file);
    EXPECT_EQ(static_cast<int>(points.Size()), count) << name;
    EXPECT_EQ(points.rgb.size(), 3 * points.Size()) << name;
    if (pipeline.reports) {
      EXPECT_EQ(LoggedLines(), WrittenTileTexts(name, count));
    } else {
      EXPECT_EQ(fs::path(path.GetString()), file);
      EXPECT_TRUE(LoggedLines().empty()) << LoggedLines().front();
    }
    for (size_t i = 0; i < points.Size(); ++i) {
      all.x.push_back(points.x[i]), all.y.push_back(points.y[i]), all.z.push_back(points.z[i]);
      if (pipeline.areaClip) {
        EXPECT_TRUE(polygon->PtInPolygon(points.x[i], points.y[i])) << name;
      }
    }
  }
  EXPECT_GE(written, 4);
  const CloudAccuracy accuracy = CompareWithTruth(all);
  RecordProperty("rmse_mm", static_cast<int>(accuracy.rmse * 1000));
  EXPECT_GT(accuracy.openPoints, 10000);
  EXPECT_LE(accuracy.rmse, 2 * FrameScene().Gsd());
}

// A tile whose cloud or marker exists, whose corners have no reference height, or whose run is
// cancelled writes nothing and says why; the per-thread pipelines refuse a thread without a
// working copy of the reference surface.
TEST_P(CloudPipelineRuns, WritesNothingWhenRefused) {
  const CloudCase& pipeline = GetParam();
  TemporaryFolder output("cloud-refused");
  CAreaVorler area;
  int cancel = 0;
  SetUpCloudArea(area, output.Path(), &cancel, RecordLogLine);
  const CvRect tile = cvRect(100, 0, 200, 200);
  struct Case {
    const char* name;
    std::function<void()> before;
    std::vector<std::string> texts;  // of the serial pipelines
    CvRect tile;
  };
  const std::vector<Case> cases = {
      {"cloud present",
       [&] { std::ofstream(output / "100_0.cloud") << "x"; },
       {"tile 100_0 skipped: already present"},
       tile},
      {"marker present",
       [&] {
         fs::remove(output / "100_0.cloud");
         std::ofstream(output / "100_0.skip");
       },
       {"tile 100_0 skipped: already present"},
       tile},
      // Far outside the area: ProcessTile leaves it out silently (area test); the twins, without
      // the area test, take the heights of the nearest reference point, and no image sees it.
      {"far outside the area", [&] { fs::remove(output / "100_0.skip"); },
       pipeline.areaClip ? std::vector<std::string>()
                         : std::vector<std::string>{"building tile 90000_90000...",
                                                    "tile 90000_90000 skipped: not enough images"},
       cvRect(90000, 90000, 200, 200)},
      {"cancelled",
       [&] { cancel = 1; },
       {"building tile 100_0...", "stereo match for tile 100_0 started...",
        "stereo match done for tile 100_0", "process canceled by user"},
       tile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    LoggedLines().clear();
    int count = -1;
    CString path = "untouched";
    EXPECT_EQ(pipeline.call(area, c.tile, &count, path), 0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(path, CString("untouched"));
    EXPECT_EQ(LoggedLines(), pipeline.reports ? c.texts : std::vector<std::string>());
  }
  EXPECT_FALSE(fs::exists(output / "100_0.cloud"));
  EXPECT_FALSE(fs::exists(output / "100_0.skip")) << "the loops mark failed tiles, not the pipelines";
}

// A tile cancelled half-way (the abort flag raised from the message pump, as the Abort button
// does) writes nothing, so that a later run does it again.
TEST_P(CloudPipelineRuns, ACancelledTileWritesNothing) {
  const CloudCase& pipeline = GetParam();
  const CvRect tile = cvRect(200, 0, 200, 200);
  int cancel = 0;
  CAbortAtPump abort(&cancel);
  {
    TemporaryFolder output("cloud-whole");
    CAreaVorler area;
    SetUpCloudArea(area, output.Path(), &cancel);
    abort.Restart();
    int count = 0;
    CString path;
    ASSERT_EQ(pipeline.call(area, tile, &count, path), 1);
  }
  TemporaryFolder output("cloud-cancelled");
  CAreaVorler area;
  SetUpCloudArea(area, output.Path(), &cancel);
  abort.Restart(abort.Pumps() / 2);
  int count = -1;
  CString path = "untouched";
  EXPECT_EQ(pipeline.call(area, tile, &count, path), 0);
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(path, CString("untouched"));
  EXPECT_FALSE(fs::exists(output / "200_0.cloud"));
}

// A cloud that cannot be written is a failed tile: 0, no path, a text saying so (it was reported
// as written with a path to no file).
TEST_P(CloudPipelineRuns, AFailedWriteIsNotASuccess) {
  const CloudCase& pipeline = GetParam();
  TemporaryFolder output("cloud-unwritable");
  CAreaVorler area;
  int cancel = 0;
  SetUpCloudArea(area, output.Path(), &cancel, RecordLogLine);
  LoggedLines().clear();
  int count = -1;
  CString path = "untouched";
  {
    quivane::testing::CFileSizeLimit full(1024);  // a full disk: the cloud file cannot be written
    ASSERT_TRUE(full.Active());
    EXPECT_EQ(pipeline.call(area, cvRect(200, 0, 200, 200), &count, path), 0);
  }
  EXPECT_GT(count, 0) << "the points of the cloud that was made";
  EXPECT_EQ(path, CString("untouched"));
  EXPECT_FALSE(fs::exists(output / "200_0.cloud"));
  if (pipeline.reports) {
    EXPECT_EQ(LoggedLines().back(), "tile 200_0 skipped: the cloud file cannot be written");
  }
}

namespace {

// A message pump that throws, as a step of the pipeline can (a failed allocation).
void ThrowingPump() { throw std::bad_alloc(); }

// Throws at the first pump of the second stereo pair: the serial pipeline moves its progress
// control one step once a pair is done and pumps (the first pump after the step), then starts the
// next pair.
struct PairPump {
  bool paired = false;  // the first pair has moved the progress control
  int pumps = 0;        // since then
  bool thrown = false;
};
PairPump g_PairPump;

class CPairProgress : public CHeadlessProgressCtrl {
 public:
  int SetPos(int position) override {
    g_PairPump.paired = true;
    return CHeadlessProgressCtrl::SetPos(position);
  }
};

void ThrowInTheSecondPair() {
  if (!g_PairPump.paired || ++g_PairPump.pumps != 2) return;
  g_PairPump.thrown = true;
  throw std::bad_alloc();
}

}  // namespace

// What a step of the tile throws does not leave the pipeline: the tile ends without a cloud, as a
// failed tile.
TEST_P(CloudPipelineRuns, AThrowFailsTheTile) {
  const CloudCase& pipeline = GetParam();
  TemporaryFolder output("cloud-throw");
  CAreaVorler area;
  int cancel = 0;
  SetUpCloudArea(area, output.Path(), &cancel, RecordLogLine);
  int count = -1;
  CString path = "untouched";
  int written = -1;
  LoggedLines().clear();
  GRV_SetPumpMessagesHook(ThrowingPump);
  EXPECT_NO_THROW(written = pipeline.call(area, cvRect(200, 0, 200, 200), &count, path));
  GRV_SetPumpMessagesHook(nullptr);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(path, CString("untouched"));
  EXPECT_FALSE(fs::exists(output / "200_0.cloud"));
  // The tile is named by its grid cell, whichever step threw.
  if (pipeline.reports) {
    ASSERT_FALSE(LoggedLines().empty());
    EXPECT_EQ(LoggedLines().back(), "tile 200_0 skipped: failed: std::bad_alloc");
  }
}

INSTANTIATE_TEST_SUITE_P(Frame, CloudPipelineRuns, testing::ValuesIn(cloud_tests::CloudPipelines()),
                         [](const testing::TestParamInfo<CloudCase>& info) { return info.param.name; });

// A stereo pair that throws gives no points, and the tile goes on with its other pairs.
TEST(CloudPipelinesSerial, APairThatThrowsGivesNothing) {
  ASSERT_TRUE(FrameScene().IsValid());
  TemporaryFolder output("cloud-pair-throw");
  CAreaVorler area;
  int cancel = 0;
  SetUpCloudArea(area, output.Path(), &cancel);
  CPairProgress progress;
  CAreaVorlerTestAccess::SetProgress(area, &progress);
  g_PairPump = PairPump();
  int count = 0, written = -1;
  GRV_SetPumpMessagesHook(ThrowInTheSecondPair);
  EXPECT_NO_THROW(written = CAreaVorlerTestAccess::ProcessTile(area, cvRect(200, 0, 200, 200), &count,
                                                               RECTIFICATION_PLAIN));
  GRV_SetPumpMessagesHook(nullptr);
  ASSERT_TRUE(g_PairPump.thrown);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(static_cast<int>(ReadCloud(output / "200_0.cloud").Size()), count);
}

// The per-thread pipelines refuse a thread without a working copy of its own, touching nothing.
TEST(CloudPipelinesPerThread, RefuseAThreadWithoutAWorkingCopy) {
  TemporaryFolder output("cloud-thread");
  CAreaVorler area;
  int cancel = 0;
  SetUpCloudArea(area, output.Path(), &cancel);
  for (int thread : {-1, 1}) {
    for (int merged : {0, 1}) {
      int count = -1;
      CString path = "untouched";
      const CvRect tile = cvRect(200, 0, 200, 200);
      const int result = merged ? CAreaVorlerTestAccess::ProcessTile_Jurla_Parallel_2(
                                      area, thread, tile, &count, RECTIFICATION_PLAIN, path)
                                : CAreaVorlerTestAccess::ProcessTile_Jurla_Parallel_1(
                                      area, thread, tile, &count, RECTIFICATION_PLAIN, path);
      EXPECT_EQ(result, 0) << thread;
      EXPECT_EQ(count, -1);
      EXPECT_EQ(path, CString("untouched"));
    }
  }
  EXPECT_TRUE(fs::is_empty(output.Path()) || !fs::exists(output / "200_0.cloud"));
}

// The merged pair clouds: fused into one point per cell of the common grid, at the cells' centres
// and coloured from the master image; with the clean minimum points -3 the two pair clouds joined
// with their own colours instead.
TEST(CloudPipelinesMerged, FusesOrJoinsThePairClouds) {
  const CvRect tile = cvRect(200, 0, 200, 200);
  CloudPoints fused, joined;
  for (int setting : {-1, -3}) {
    TemporaryFolder output("cloud-merged");
    CAreaVorler area;
    int cancel = 0;
    SetUpCloudArea(area, output.Path(), &cancel, nullptr,
                   [setting](Reconstruction_Parameters& p) { p.outlierMinPoints = setting; });
    int count = 0;
    CString path;
    ASSERT_EQ(
        CAreaVorlerTestAccess::ProcessTile_Jurla_Parallel_2(area, 0, tile, &count, RECTIFICATION_PLAIN, path),
        1)
        << setting;
    EXPECT_EQ(area.GetParams().multiView, 3);
    (setting == -1 ? fused : joined) = ReadCloud(output / "200_0.cloud");
  }
  const double cell = FrameScene().Parameters(5).step;
  // Fused points lie on one lattice of the cell size, each lattice position once.
  std::set<std::pair<long, long>> cells;
  for (size_t i = 0; i < fused.Size(); ++i) {
    const double u = (fused.x[i] - fused.x[0]) / cell, v = (fused.y[i] - fused.y[0]) / cell;
    EXPECT_NEAR(u, std::round(u), 1e-3);
    EXPECT_NEAR(v, std::round(v), 1e-3);
    cells.emplace(std::lround(u), std::lround(v));
  }
  EXPECT_EQ(cells.size(), fused.Size());
  EXPECT_GT(fused.Size(), 1000u);
  // The joined pair clouds keep their intersected points where they fell: off the fused lattice.
  EXPECT_GT(joined.Size(), 1000u);
  size_t offLattice = 0;
  for (size_t i = 0; i < joined.Size(); ++i) {
    const double u = (joined.x[i] - fused.x[0]) / cell;
    if (std::fabs(u - std::round(u)) > 1e-3) ++offLattice;
  }
  EXPECT_GT(offLattice, joined.Size() / 2);
  EXPECT_LE(CompareWithTruth(fused).rmse, 2 * FrameScene().Gsd());
  EXPECT_LE(CompareWithTruth(joined).rmse, 2 * FrameScene().Gsd());
}
