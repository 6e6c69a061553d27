/*
 * Runs the tile pipeline over one synthetic scene with seven profiles and prints tiles produced,
 * points, valid cells and RMSE for each, to compare settings by eye. Only the set-up is asserted,
 * not the figures. Each pass has its own output folder and area: parameters go in, the grid is
 * laid, the tiles are run, and the folder's results are compared with the scene.
 */
#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/core/utility.hpp>
#include <filesystem>
#include <memory>
#include "engine/reconstruction/stages/tests/CSyntheticFrameArea.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/variants/CVariantTileRun.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;
using quivane::testing::SyntheticSceneOptions;

class CGridArea : public CAreaVorler {
 public:
  void Lay() { int t, o; PrepareTileGrid(t, o); }
};

TEST(Scratch, Variants) {
  TemporaryFolder scene("scene");
  stage_tests::CSyntheticFrameArea s(SyntheticSceneOptions::Small(), scene.Path());
  ASSERT_TRUE(s.IsValid());
  for (int v = 0; v < 7; ++v) {
    TemporaryFolder out("out");
    CGridArea area;
    int cancel = 0;
    ASSERT_EQ(s.Initialize(area, out.Path(), &cancel), 1);
    Reconstruction_Parameters p = s.Parameters(5);
    p.multiView = 3;
    p.disparity = 0;
    area.SetReconstructionParameters(p);
    area.Lay();
    // Taken afresh in each pass, so changes do not add up; pass 0 runs the reference profile as it
    // is.
    VariantProfile prof = ReferenceProfile(area, 0);
    if (v == 1) prof.coverageMask = false;
    if (v == 2) prof.raster.nearestDisparityTest = false;
    if (v == 3) prof.raster.triangulator = PairTriangulator::kDelvane;
    if (v == 4) prof.rectifier.reducedRectifySize = false;
    if (v == 5) prof.sgbm.rule = kSgbmDisparityRule;
    if (v == 6) { prof.sgbm.speckleWindowSize = 512; prof.sgbm.speckleRange = 1; }
    const int T = p.tileSize;
    int produced = 0, pointsTotal = 0;
    // Only whole tiles are run: with T = 200 and 450 rows, y takes 0, 100 and 200. Tiles larger
    // than 100 cells overlap, so pointsTotal counts shared ground more than once.
    for (int y = 0; y + T <= area.GetGridRows(); y += 100)
      for (int x = 0; x + T <= area.GetGridCols(); x += 100) {
        CvRect tile = cvRect(x, y, T, T);
        int points = 0;
        CString path;
        CTileTrace trace(nullptr, cv::getTickCount(), true, nullptr, nullptr, 0);
        produced += CVariantTileRun(area, tile, RECTIFICATION_PLAIN, prof, trace).Run(&points, path);
        pointsTotal += points;
      }
    const auto acc = s.CompareTiles(out.Path(), p.step);
    printf("%d produced %d points %d valid %d rmse %.3f\n", v, produced, pointsTotal, acc.validCells, acc.smoothRmse);
  }
}
