// The pair-parallel pipeline for rational polynomial images on the synthetic satellite scene:
// through the serial tile loop BuildCloud_3 and as algorithm number 6 of the application's loop
// BuildCloud_5, and one tile's golden numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/reconstruction/pipelines/tests/RpcTestSupport.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "engine/variants/tests/VariantTestSupport.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::SyntheticSceneOptions;
using quivane::testing::TemporaryFolder;
using rpc_tests::CRpcImageSet;
using rpc_tests::CSyntheticRpcArea;

namespace {

constexpr double kAreaSide = 100.0;

CSyntheticRpcArea& Scene() {
  struct Shared {
    TemporaryFolder folder{"variant-rpc-scene"};
    CSyntheticRpcArea area{SyntheticSceneOptions::Small(), folder.Path()};
  };
  static Shared* shared = new Shared;  // lives as long as the program
  return shared->area;
}

// The scene's template with algorithm number 6 and the automatic range without the default's
// widening.
Reconstruction_Parameters RpcVariantParameters() {
  Reconstruction_Parameters p = CSyntheticRpcArea::Parameters();
  p.mode = 6;
  p.disparity = 0;
  return p;
}

int Count(const fs::path& folder, const char* extension) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == extension;
  return count;
}

struct RpcLoopCase {
  const char* name;
  std::function<void(CAreaVorler&)> run;
};

void PrintTo(const RpcLoopCase& c, std::ostream* os) { *os << c.name; }

class ParallelRpcLoops : public testing::TestWithParam<RpcLoopCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(Scene().IsValid()); }
};

}  // namespace

// Every tile of the square area gets its one-band .r5 and its .dsmi; the heights match the truth
// on open ground within 2 GSD.
TEST_P(ParallelRpcLoops, TilesMatchTheTruth) {
  TemporaryFolder output("variant-rpc");
  CRpcImageSet images(Scene().ImagePaths(false));
  ASSERT_TRUE(images.IsValid());
  CAreaVorler area;
  int cancel = 0;
  ASSERT_EQ(Scene().Initialize(area, output.Path(), images.Images(), kAreaSide, &cancel), 1);
  area.SetReconstructionParameters(RpcVariantParameters());
  GetParam().run(area);
  const Reconstruction_Results results = area.GetResults();
  EXPECT_EQ(results.success, 1);
  EXPECT_GE(results.tileCount, 4);
  EXPECT_EQ(results.tilesProduced, results.tileCount);
  EXPECT_EQ(Count(output.Path(), ".r5"), results.tilesProduced);
  EXPECT_EQ(Count(output.Path(), ".dsmi"), results.tilesProduced);
  const rpc_tests::TileAccuracy accuracy = Scene().CompareTiles(output.Path(), kAreaSide);
  EXPECT_LE(accuracy.smoothRmse, 2 * Scene().Gsd());
  EXPECT_GT(accuracy.smoothCells, 0.5 * kAreaSide * kAreaSide);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, ParallelRpcLoops,
    testing::Values(
        RpcLoopCase{"BuildCloud_5", [](CAreaVorler& a) { a.BuildCloud_5(0, RECTIFICATION_PLAIN, 2, "", 0); }},
        RpcLoopCase{"BuildCloud_3", [](CAreaVorler& a) { a.BuildCloud_3(0, RECTIFICATION_PLAIN, 1); }}),
    [](const testing::TestParamInfo<RpcLoopCase>& info) { return std::string(info.param.name); });

// The tile at the area's centre: its golden numbers under the plain rectification; the turned
// choices are refused before any window is read.
TEST(ParallelRpcTile, GoldenNumbersAndRefusedRectifications) {
  ASSERT_TRUE(Scene().IsValid());
  TemporaryFolder output("variant-rpc-tile");
  CRpcImageSet images(Scene().ImagePaths(false));
  CAreaVorler area;
  int cancel = 0;
  ASSERT_EQ(Scene().Initialize(area, output.Path(), images.Images(), kAreaSide, &cancel), 1);
  area.SetReconstructionParameters(RpcVariantParameters());
  CAreaVorlerTestAccess::LayTileGrid(area);
  const CvRect tile = cvRect(area.GetGridCols() / 2 - 60, area.GetGridRows() / 2 - 60, 120, 120);
  for (RectificationAlgo refused : {RECTIFICATION_AUTO, RECTIFICATION_TURNED}) {
    int count = -1;
    CString path;
    EXPECT_EQ(area.ProcessTile_Jurla_Parallel_5_3_RPC(tile, 0, &count, refused, path), 0);
    EXPECT_EQ(count, -1);
  }
  int count = 0;
  CString path;
  ASSERT_EQ(area.ProcessTile_Jurla_Parallel_5_3_RPC(tile, 0, &count, RECTIFICATION_PLAIN, path), 1);
  const variant_tests::TileBands bands = variant_tests::ReadTileBands(path.GetString());
  ASSERT_EQ(bands.Count(), 1);
  EXPECT_EQ(count, 2398);
  EXPECT_EQ(bands.validCells[0], 2224);
}
