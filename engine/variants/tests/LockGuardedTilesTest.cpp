// Tiles of the lock-guarded pipeline beside each other on one reconstructor, as the tile loop
// BuildCloud_4 runs them: the same files as one tile after another. Built again with
// ThreadSanitizer (label "tsan"), it shows that they share the reconstructor without races.
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <thread>
#include <vector>

#include "engine/reconstruction/CAreaImageCache.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/variants/tests/VariantTestSupport.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;
using namespace variant_tests;

namespace {

const std::vector<CvRect> kTiles = {cvRect(100, 0, 200, 200), cvRect(200, 0, 200, 200),
                                    cvRect(0, 100, 200, 200), cvRect(100, 100, 200, 200)};

struct TileResult {
  int written = 0;
  int points = 0;
  TileBands bands;
};

TileResult RunTile(CAreaVorler& area, const CvRect& tile) {
  TileResult result;
  CString path;
  result.written = area.ProcessTile_Jurla_Parallel_5_4(
      tile, 0, &result.points, RECTIFICATION_PLAIN, path, &CriticalSections::ImageCopy,
      &CriticalSections::GdalRead, &CriticalSections::PairRectification, &CriticalSections::HoleFilling,
      &CriticalSections::Rasterisation);
  result.bands = ReadTileBands(fs::path(area.GetOutputFolder().GetString()) / (TileName(tile) + ".r5"));
  return result;
}

}  // namespace

TEST(LockGuardedTiles, FourTilesBesideEachOtherAsOneAfterAnother) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer cannot see the joins of OpenMP's uninstrumented runtime, so it would report the
  // parallel loops that make the scene: the tiles are the only threads of this test.
  omp_set_num_threads(1);
#endif
  ASSERT_TRUE(FrameScene().IsValid());
  // OpenCV's own threads stay out of the picture: the tiles are the threads here.
  cv::setNumThreads(1);
  std::vector<TileResult> alone, beside(kTiles.size());
  {
    TemporaryFolder output("alone");
    CAreaVorler area;
    int cancel = 0;
    SetUpArea(area, output.Path(), &cancel);
    for (const CvRect& tile : kTiles) alone.push_back(RunTile(area, tile));
  }
  TemporaryFolder output("beside");
  CAreaVorler area;
  int cancel = 0;
  SetUpArea(area, output.Path(), &cancel);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kTiles.size(); ++i)
    threads.emplace_back([&, i] { beside[i] = RunTile(area, kTiles[i]); });
  for (std::thread& thread : threads) thread.join();

  for (size_t i = 0; i < kTiles.size(); ++i) {
    const std::string name = TileName(kTiles[i]);
    ASSERT_EQ(alone[i].written, 1) << name;
    EXPECT_EQ(beside[i].written, 1) << name;
    EXPECT_EQ(beside[i].points, alone[i].points) << name;
    EXPECT_EQ(beside[i].bands.validCells, alone[i].bands.validCells) << name;
    EXPECT_EQ(beside[i].bands.values, alone[i].bands.values) << name;
  }
  // With no tile running, the cache holds what the last tiles left (at most all the images).
  EXPECT_LE(area.GetImageCache()->GetCachedCount(), static_cast<int>(area.GetImages().GetSize()));
}
