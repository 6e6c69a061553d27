// What the tests of the DSM-tile variants share.
#include "engine/variants/tests/VariantTestSupport.h"

#include <gdal_priv.h>

#include <memory>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/tests/CAreaVorlerTestAccess.h"
#include "testing/TemporaryFolder.h"

namespace variant_tests {

namespace fs = std::filesystem;
using quivane::testing::SyntheticSceneOptions;
using quivane::testing::TemporaryFolder;

namespace {

// Gives the variant tests one synthetic scene, areas ready for direct pipeline calls, a table of
// those calls under one signature, and a reader that turns tile files into comparable figures. The
// scene is built on the first call of FrameScene and then shared by the whole process. SetUpArea
// must have run on an area before an entry of FrameVariants is called on it; ReadTileBands then
// reads what was written.
struct SharedScene {
  // Declared before the area because members are initialised in this order and the area's
  // initialiser takes folder.Path().
  TemporaryFolder folder{"variant-scene"};
  stage_tests::CSyntheticFrameArea area{SyntheticSceneOptions::Small(), folder.Path()};
};

}  // namespace

stage_tests::CSyntheticFrameArea& FrameScene() {
  // Made once, even when first calls coincide. The pointer is never deleted, so no destructor of
  // the scene runs at exit.
  static SharedScene* scene = new SharedScene;  // lives as long as the program
  return scene->area;
}

Reconstruction_Parameters VariantParameters(int mode) { return FrameScene().VariantParameters(mode); }

void SetUpArea(CAreaVorler& area, const fs::path& output, int* cancel,
               const std::function<void(Reconstruction_Parameters&)>& adjust) {
  // On any result but 1 the area gets neither template nor tile grid.
  if (FrameScene().Initialize(area, output, cancel) != 1) return;
  // Taken with the default mode 5 and by value, so `adjust` changes this area's copy only.
  Reconstruction_Parameters p = VariantParameters();
  if (adjust) adjust(p);
  area.SetReconstructionParameters(p);
  // Last, so that the adjusted parameters are in place when the grid is laid.
  CAreaVorlerTestAccess::LayTileGrid(area);
}

std::vector<VariantCase> FrameVariants() {
  const RectificationAlgo plain = RECTIFICATION_PLAIN;
  return {
      {"Reference5", ".r5",
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         // This call and the next two take two leading integers, both 0, ahead of the tile; the
         // later ones begin with the tile.
         return a.ProcessTile_Jurla_Parallel_5(0, 0, t, 0, n, plain, p);
       }},
      {"Rdsm3", ".rdsm",
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         return a.ProcessTile_Jurla_Parallel_3(0, 0, t, 0, n, plain, p);
       }},
      {"Rdsm4", ".rdsm",
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         return a.ProcessTile_Jurla_Parallel_4(0, 0, t, 0, n, plain, p);
       }},
      {"RowParallel5_1", ".r5",
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         return a.ProcessTile_Jurla_Parallel_5_1(t, 0, n, plain, p, nullptr, nullptr, nullptr);
       }},
      {"RowParallel5_2", ".r5",
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         return a.ProcessTile_Jurla_Parallel_5_2(t, 0, n, plain, p, nullptr, nullptr, nullptr, nullptr);
       }},
      {"PairParallel5_3", ".r5",
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         return a.ProcessTile_Jurla_Parallel_5_3(t, 0, n, plain, p);
       }},
      {"LockGuarded5_4", ".r5",
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         return a.ProcessTile_Jurla_Parallel_5_4(t, 0, n, plain, p, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
       }},
      {"Census7_1", ".r5",
       [=](CAreaVorler& a, CvRect t, int* n, CString& p) {
         return a.ProcessTile_Jurla_Parallel_7_1(t, 0, n, plain, p);
       }},
  };
}

TileBands ReadTileBands(const fs::path& path) {
  TileBands bands;
  GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  if (!dataset) return bands;
  const int width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
  // Holds until one band fails; the loop still goes on, so the vectors keep one entry for each
  // band.
  bands.read = true;
  for (int b = 1; b <= dataset->GetRasterCount(); ++b) {
    std::vector<float> values(static_cast<size_t>(width) * height);
    if (dataset->GetRasterBand(b)->RasterIO(GF_Read, 0, 0, width, height, values.data(), width, height,
                                            GDT_Float32, 0, 0) != CE_None)
      bands.read = false;
    int64_t cells = 0;
    double sum = 0.0;
    for (float v : values)
      if (v != kNoDataHeight) ++cells, sum += v;
    bands.validCells.push_back(cells);
    bands.sums.push_back(sum);
    bands.values.push_back(std::move(values));
  }
  GDALClose(dataset);
  return bands;
}

std::vector<CvRect> InnerTiles() {
  std::vector<CvRect> tiles;
  // The step of 100 is half a tile's side, so neighbours overlap by half. The order is (0, 0),
  // (100, 0), (200, 0), then the same with y = 100.
  for (int y : {0, 100})
    for (int x : {0, 100, 200}) tiles.push_back(cvRect(x, y, 200, 200));
  return tiles;
}

std::string TileName(const CvRect& tile) { return std::to_string(tile.x) + "_" + std::to_string(tile.y); }

}  // namespace variant_tests
