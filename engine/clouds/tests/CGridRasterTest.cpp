/*
 * Checks how the grid builders merge and store heights: averaging a new block into stored values,
 * choosing overview levels for a grid size, and deciding whether an existing output can be opened
 * again. The merge and level tests work in memory. The raster test writes a real file in a
 * temporary folder, then asks for it once with the matching request and afterwards with requests
 * that each differ in one property.
 */
#include <cpl_conv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <opencv2/core/core_c.h>

#include <filesystem>
#include <vector>

#include "engine/clouds/CGridBlockBuilder.h"
#include "engine/clouds/CGridRaster.h"
#include "engine/common/ImageRows.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::CGridRaster;
using quivane::clouds::GridOverviewLevels;
using quivane::clouds::GridRasterGeometry;
using quivane::testing::TemporaryFolder;

// GDAL allocates the exported text and leaves it to the caller, so it is copied into a string
// before CPLFree releases it.
std::string Wkt(int epsg) {
  OGRSpatialReference reference;
  reference.importFromEPSG(epsg);
  char* text = nullptr;
  reference.exportToWkt(&text);
  const std::string wkt = text;
  CPLFree(text);
  return wkt;
}

// The frame's default steps, with no inputs of its own.
class CDefaultBuilder : public quivane::clouds::CGridBlockBuilder {
 public:
  // Both overrides only report failure: the class exists so that a test can call the inherited
  // MergeBlock.
  bool ReadExtent(const CString&, double*) override { return false; }
  quivane::clouds::GridBlockOutcome ComputeBlock(const quivane::clouds::TiledGridBlock&,
                                                 const std::vector<quivane::clouds::TiledGridInput>&,
                                                 ImagePtr&) override {
    return quivane::clouds::GridBlockOutcome::kFailed;
  }
};

TEST(CGridBlockBuilder, OverlappingBlocksAreAveragedWhereBothHoldAHeight) {
  // Stored / new: both heights give their mean, either one alone stays, neither stays no-data.
  const float none = -9999.0f;  // no height
  const float stored[4] = {10.0f, 10.0f, none, none};
  const float fresh[4] = {20.0f, none, 7.0f, none};
  const float merged[4] = {15.0f, 10.0f, 7.0f, none};
  ImagePtr image(cvCreateImage(cvSize(4, 1), IPL_DEPTH_32F, 1));
  // The image goes in with the new heights and comes out with the merged ones, so the loop below
  // reads the same row.
  std::copy(fresh, fresh + 4, quivane::FloatRow(image.get(), 0));
  CDefaultBuilder builder;
  builder.MergeBlock(quivane::clouds::TiledGridBlock(), stored, image.get());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(quivane::FloatRow(image.get(), 0)[i], merged[i]) << i;
}

TEST(GridOverviewLevels, HalvesTheLongerSideWhileItStaysAbove512) {
  // 1024 / 2 is 512, which is not above the limit, so no level is made. 1026 / 2 = 513 gives level
  // 2. For 4200 the sides are 2100, 1050 and 525, and 262 at level 16 ends the list.
  EXPECT_EQ(GridOverviewLevels(1024, 10), std::vector<int>{});
  EXPECT_EQ(GridOverviewLevels(10, 1026), std::vector<int>{2});
  EXPECT_EQ(GridOverviewLevels(4200, 300), (std::vector<int>{2, 4, 8}));
  EXPECT_EQ(GridOverviewLevels(400, 400), std::vector<int>{});
}

TEST(CGridRaster, ReopensOnlyAnOutputOfTheSameGeometryAndProjection) {
  TemporaryFolder folder("raster");
  const fs::path path = folder / "grid.gtif";
  GridRasterGeometry geometry;
  geometry.width = 300;
  geometry.height = 200;
  const double transform[6] = {1000, 0.5, 0, 2000, 0, -0.5};
  std::copy(transform, transform + 6, geometry.geoTransform);
  const std::string utm = Wkt(32633);
  for (bool byWindows : {false, true}) {
    CGridRaster raster;
    ASSERT_TRUE(raster.Create(path, geometry, byWindows, utm));
    // Filled with 0 so that a read that leaves the buffer alone can't pass for no-data. The window
    // ends exactly at the last column and row: 290 + 10 = 300 and 190 + 10 = 200.
    std::vector<float> cells(10 * 10, 0);
    ASSERT_TRUE(raster.ReadWindow(290, 190, 10, 10, cells.data()));
    for (float value : cells) EXPECT_EQ(value, -9999);
  }
  CGridRaster raster;
  EXPECT_TRUE(raster.OpenMatching(path, geometry, utm));
  EXPECT_FALSE(raster.OpenMatching(path, geometry, ""));
  EXPECT_FALSE(raster.OpenMatching(path, geometry, Wkt(32634)));
  GridRasterGeometry shifted = geometry;
  // A quarter unit is half a cell here, and even that must be refused.
  shifted.geoTransform[0] += 0.25;
  EXPECT_FALSE(raster.OpenMatching(path, shifted, utm));
  GridRasterGeometry wider = geometry;
  wider.width += 1;
  EXPECT_FALSE(raster.OpenMatching(path, wider, utm));
  EXPECT_FALSE(raster.OpenMatching(folder / "missing.gtif", geometry, utm));
}

}  // namespace
