// The frame-camera tile pipelines end to end on a synthetic block with known truth.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "engine/clouds/TileInfoFile.h"
#include "engine/reconstruction/pipelines/LibraryPipelines.h"
#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using quivane::testing::SyntheticSceneOptions;
using quivane::testing::TemporaryFolder;
using stage_tests::CSyntheticFrameArea;

struct LoopCase {
  const char* name;
  int mode;
  void (CAreaVorler::*loop)(int, RectificationAlgo, int, CString, int);
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

// One scene for every test: writing it renders the images.
class FramePipelines : public testing::TestWithParam<LoopCase> {
 protected:
  static void SetUpTestSuite() {
    s_Folder = new TemporaryFolder("frame-scene");
    s_Area = new CSyntheticFrameArea(SyntheticSceneOptions::Small(), s_Folder->Path());
  }
  static void TearDownTestSuite() {
    delete s_Area;
    delete s_Folder;
  }

  // Sets up the area in `output` and runs the case's loop with the library's pipeline.
  Reconstruction_Results Run(const fs::path& output, int threads, const CString& logFolder = "",
                             int* cancel = nullptr, ProgressFunc progress = nullptr) {
    CAreaVorler area;
    int noCancel = 0;
    EXPECT_EQ(s_Area->Initialize(area, output, cancel ? cancel : &noCancel), 1);
    area.SetReconstructionParameters(s_Area->Parameters(GetParam().mode));
    area.SetTilePipeline(LibraryTilePipeline(GetParam().mode));
    (void)progress;
    (area.*GetParam().loop)(0, RECTIFICATION_PLAIN, threads, logFolder, 0);
    return area.GetResults();
  }

  static TemporaryFolder* s_Folder;
  static CSyntheticFrameArea* s_Area;
};

TemporaryFolder* FramePipelines::s_Folder = nullptr;
CSyntheticFrameArea* FramePipelines::s_Area = nullptr;

std::vector<fs::path> FilesWithExtension(const fs::path& folder, const char* extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST_P(FramePipelines, TilesMatchTheTruth) {
  ASSERT_TRUE(s_Area->IsValid());
  TemporaryFolder output("frame-run");
  fs::create_directories("/tmp/I-log");
  const Reconstruction_Results results = Run(output.Path(), 1, "/tmp/I-log");
  std::printf("tiles %d produced %d not %d points %d success %d\n", results.tileCount, results.tilesProduced,
              results.tilesNotProduced, results.pointCount, results.success);
  const stage_tests::TileAccuracy accuracy = s_Area->CompareTiles(output.Path(), 1.0);
  std::printf("area cells %d valid %d (%.1f %%) smooth %d rmse %.3f median %.3f\n", accuracy.areaCells,
              accuracy.validCells, 100 * accuracy.ValidShare(), accuracy.smoothCells, accuracy.smoothRmse,
              accuracy.smoothMedianError);
  for (const fs::path& r5 : FilesWithExtension(output.Path(), ".r5")) {
    GDALDataset* d = GDALDataset::Open(r5.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    std::printf("%s bands %d\n", r5.filename().c_str(), d ? d->GetRasterCount() : -1);
    if (d) GDALClose(d);
  }
  EXPECT_EQ(results.success, 1);
  EXPECT_LE(accuracy.smoothRmse, 2 * s_Area->Gsd());
  EXPECT_GE(accuracy.ValidShare(), 0.8);
}

INSTANTIATE_TEST_SUITE_P(Loops, FramePipelines,
                         testing::Values(LoopCase{"Sgbm", 5, &CAreaVorler::BuildCloud_5},
                                         LoopCase{"Census", 8, &CAreaVorler::BuildCloud_7}),
                         [](const testing::TestParamInfo<LoopCase>& info) {
                           return std::string(info.param.name);
                         });
