// What the tests of the tile pipelines share about an area.
#include "engine/reconstruction/stages/tests/AreaTestSupport.h"

#include <gdal_priv.h>

#include <vector>

#include "engine/common/NoDataHeight.h"

namespace area_tests {

namespace fs = std::filesystem;

namespace {

// Open ground: no building within this distance of a cell's centre.
constexpr double kBuildingClearance = 3.0;

}  // namespace

// Passes the few inputs the tests vary on to `Initialize` and fixes the rest, so each test area
// starts from the same settings.
int InitializeArea(CAreaVorler& area, const fs::path& output, CArray<imageStruct*>& images,
                   const fs::path& reference, CPgon* polygon, int* cancel, ProgressFunc progress,
                   const double* origin, OGRCoordinateTransformation* geoToProject,
                   OGRCoordinateTransformation* projectToGeo) {
  // Both string temporaries live until this full expression ends, so the two `c_str()` pointers
  // hold only while `Initialize` runs.
  return area.Initialize(SMART_GRAY_LUMINANCE, origin, 0.0, "Area", output.string().c_str(), &images,
                         reference.string().c_str(), polygon, nullptr, nullptr, cancel, 50.0, nullptr, 0, 0,
                         nullptr, nullptr, nullptr, nullptr, progress, nullptr, nullptr, 0, geoToProject,
                         projectToGeo);
}

void ForEachTileHeight(const fs::path& folder,
                       const std::function<void(double x, double y, float height)>& visit,
                       const char* extension) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The comparison is case-sensitive and includes the dot, as in ".r5".
    if (entry.path().extension() != extension) continue;
    GDALDataset* dataset = GDALDataset::Open(entry.path().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    // A file GDAL cannot open is passed over silently, so the caller sees fewer visits and no
    // error.
    if (!dataset) continue;
    double gt[6];
    dataset->GetGeoTransform(gt);
    const int width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
    std::vector<float> band(static_cast<size_t>(width) * height);
    for (int b = 1; b <= dataset->GetRasterCount(); ++b) {
      if (dataset->GetRasterBand(b)->RasterIO(GF_Read, 0, 0, width, height, band.data(), width, height,
                                              GDT_Float32, 0, 0) != CE_None)
        continue;
      for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
          const float value = band[static_cast<size_t>(r) * width + c];
          if (value == kNoDataHeight) continue;
          // The added half cell gives the centre: with gt[0] = 100, gt[1] = 0.5 and c = 3, x is
          // 101.75. In a north-up raster gt[5] is negative, so y falls as r grows.
          visit(gt[0] + (c + 0.5) * gt[1], gt[3] + (r + 0.5) * gt[5], value);
        }
    }
    // A failed band read only moves on to the next band, so control still gets here and the
    // dataset is closed.
    GDALClose(dataset);
  }
}

bool IsOpenGround(const quivane::testing::CSyntheticScene& scene, double x, double y) {
  bool open = true;
  // The offsets form a 3 x 3 grid; after the first mismatch the && skips the remaining height
  // queries.
  for (double dx : {-kBuildingClearance, 0.0, kBuildingClearance})
    for (double dy : {-kBuildingClearance, 0.0, kBuildingClearance})
      open = open && scene.TruthHeight(x + dx, y + dy) == scene.GroundHeight(x + dx, y + dy);
  return open;
}

}  // namespace area_tests
