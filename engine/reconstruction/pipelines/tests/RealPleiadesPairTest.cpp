// The pipeline for rational polynomial images on a real Pleiades pair (UInt16, 12-bit, with RPCs):
// a small area inside the pair's overlap is reconstructed through the tile loop the application
// drives, its tiles are fused into a DSM, and the DSM is compared with the peer DSM that comes with
// the pair.
//
// Heights: the RPC models' heights are above the WGS84 ellipsoid, and so are the peer DSM's (its
// README); the reference surface handed to the set-up is made from that DSM, so the whole run stays
// in ellipsoidal heights and no geoid (EGM96, N = +2.26 m here) is applied anywhere. An SRTM tile
// (orthometric heights) would only guide the pair's windows; the output heights would still be
// ellipsoidal.
//
// The peer DSM is another pipeline's result, not truth: the guards are loose, and the figures are
// printed for the record.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/clouds/R5ToDSMGrid.h"
#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/pipelines/tests/RpcTestSupport.h"
#include "engine/reconstruction/stages/tests/AreaTestSupport.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestData.h"

namespace fs = std::filesystem;

namespace {

using quivane::testing::DataPath;
using quivane::testing::TemporaryFolder;
using rpc_tests::CRpcImageSet;
using rpc_tests::GeoTransformations;

constexpr int kUtm40South = 32740;
// The reference surface: block means of the peer DSM over cells of this side (SRTM-like), over the
// images' footprints and a margin, the DSM's mean height where it has no value.
constexpr double kReferenceCell = 30.0;
const double kReferenceBox[4] = {359400.0, 360500.0, 7651100.0, 7652400.0};  // xmin, xmax, ymin, ymax
// The area: a square inside the overlap and inside the peer DSM.
constexpr double kAreaCentreX = 359926.0, kAreaCentreY = 7651738.0, kAreaSide = 200.0;
constexpr double kCell = 0.5;
// The run: tiles of 240 cells overlapping by 40, the one pair of the two images.
constexpr int kTileCells = 240, kTileOverlap = 40, kPairs = 1;

struct Raster {
  double gt[6] = {};
  int width = 0, height = 0;
  std::vector<float> values;  // row by row, NaN where none
  float At(double x, double y) const {
    const int c = static_cast<int>(std::floor((x - gt[0]) / gt[1]));
    const int r = static_cast<int>(std::floor((y - gt[3]) / gt[5]));
    if (c < 0 || r < 0 || c >= width || r >= height) return NAN;
    return values[static_cast<size_t>(r) * width + c];
  }
};

// Band 1 of a raster, its no-data value (and -9999) as NaN.
bool ReadRaster(const fs::path& path, Raster& raster) {
  GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  if (!dataset) return false;
  dataset->GetGeoTransform(raster.gt);
  raster.width = dataset->GetRasterXSize();
  raster.height = dataset->GetRasterYSize();
  raster.values.resize(static_cast<size_t>(raster.width) * raster.height);
  GDALRasterBand* band = dataset->GetRasterBand(1);
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  const bool read = band->RasterIO(GF_Read, 0, 0, raster.width, raster.height, raster.values.data(),
                                   raster.width, raster.height, GDT_Float32, 0, 0) == CE_None;
  GDALClose(dataset);
  for (float& v : raster.values)
    if ((hasNoData && v == static_cast<float>(noData)) || v == kNoDataHeight) v = NAN;
  return read;
}

// The coarse reference surface of the run, in UTM 40S with ellipsoidal heights.
bool WriteReference(const Raster& dsm, const fs::path& path) {
  double sum = 0.0;
  long count = 0;
  for (float v : dsm.values)
    if (!std::isnan(v)) sum += v, ++count;
  if (count == 0) return false;
  const float mean = static_cast<float>(sum / count);
  const int width = static_cast<int>((kReferenceBox[1] - kReferenceBox[0]) / kReferenceCell);
  const int height = static_cast<int>((kReferenceBox[3] - kReferenceBox[2]) / kReferenceCell);
  std::vector<float> cells(static_cast<size_t>(width) * height, mean);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const double x0 = kReferenceBox[0] + c * kReferenceCell, y0 = kReferenceBox[3] - r * kReferenceCell;
      double cellSum = 0.0;
      int cellCount = 0;
      for (double y = y0 - 0.25; y > y0 - kReferenceCell; y -= 0.5)
        for (double x = x0 + 0.25; x < x0 + kReferenceCell; x += 0.5) {
          const float v = dsm.At(x, y);
          if (!std::isnan(v)) cellSum += v, ++cellCount;
        }
      if (cellCount > 0) cells[static_cast<size_t>(r) * width + c] = static_cast<float>(cellSum / cellCount);
    }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* out = driver ? driver->Create(path.c_str(), width, height, 1, GDT_Float32, nullptr) : nullptr;
  if (!out) return false;
  const double gt[6] = {kReferenceBox[0], kReferenceCell, 0.0, kReferenceBox[3], 0.0, -kReferenceCell};
  out->SetGeoTransform(const_cast<double*>(gt));
  OGRSpatialReference utm;
  utm.importFromEPSG(kUtm40South);
  out->SetSpatialRef(&utm);
  out->GetRasterBand(1)->SetNoDataValue(kNoDataHeight);
  const bool written = out->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, width, height, cells.data(), width,
                                                       height, GDT_Float32, 0, 0) == CE_None;
  GDALClose(out);
  return written;
}

CPgon* NewAreaPolygon() {
  const double h = kAreaSide / 2;
  const Wml::Point2<double> ring[4] = {{kAreaCentreX - h, kAreaCentreY - h},
                                       {kAreaCentreX + h, kAreaCentreY - h},
                                       {kAreaCentreX + h, kAreaCentreY + h},
                                       {kAreaCentreX - h, kAreaCentreY + h}};
  return new CPgon(ring, 4);
}

}  // namespace

TEST(RealPleiadesPair, FusedDsmAgreesWithThePeerDsm) {
  const fs::path folder = DataPath("rpc");
  if (folder.empty() || !fs::exists(folder / "img_01.tif") || !fs::exists(folder / "dsm_pair_expected.tif"))
    GTEST_SKIP() << "the Pleiades pair (rpc/) is not in the test data folder";
  GDALAllRegister();
  Raster peer;
  ASSERT_TRUE(ReadRaster(folder / "dsm_pair_expected.tif", peer));
  TemporaryFolder work("pleiades");
  const fs::path reference = work / "reference.tif";
  ASSERT_TRUE(WriteReference(peer, reference));

  CRpcImageSet images({folder / "img_01.tif", folder / "img_02.tif"});
  ASSERT_TRUE(images.IsValid());
  const GeoTransformations transformations(kUtm40South);
  ASSERT_TRUE(transformations.geoToProject && transformations.projectToGeo);

  const fs::path output = work / "Area";
  CAreaVorler area;
  int cancel = 0;
  std::unique_ptr<CPgon> polygon(NewAreaPolygon());
  ASSERT_EQ(area_tests::InitializeArea(area, output, images.Images(), reference, polygon.get(), &cancel,
                                       nullptr, nullptr, transformations.geoToProject.get(),
                                       transformations.projectToGeo.get()),
            1);
  area.SetReconstructionParameters(rpc_tests::RpcTestTemplate(kCell, kTileCells, kTileOverlap, kPairs));
  area.BuildCloud_7_RPC(0, RECTIFICATION_PLAIN, 2, "", 0);
  const Reconstruction_Results results = area.GetResults();
  EXPECT_EQ(results.success, 1);
  EXPECT_GT(results.tilesProduced, 0);

  CStringArray tiles;
  for (const auto& entry : fs::directory_iterator(output))
    if (entry.path().extension() == ".r5") tiles.Add(entry.path().string().c_str());
  ASSERT_GT(tiles.GetSize(), 0);
  const fs::path dsmPath = work / "Area_DSM.gtif";
  ASSERT_EQ(R5ToDSMGrid_2(&tiles, dsmPath.string().c_str(), kCell, 0.5, polygon.get(), nullptr, 0, 0.0,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, 0, 3.0, 0, 0, 0.0, 0.0, 0, 0, 0, 1, 1, ""),
            1);
  Raster fused;
  ASSERT_TRUE(ReadRaster(dsmPath, fused));

  std::vector<double> differences;
  int areaCells = 0;
  double sum = 0.0;
  for (int r = 0; r < fused.height; ++r)
    for (int c = 0; c < fused.width; ++c) {
      const double x = fused.gt[0] + (c + 0.5) * fused.gt[1], y = fused.gt[3] + (r + 0.5) * fused.gt[5];
      if (std::fabs(x - kAreaCentreX) > kAreaSide / 2 || std::fabs(y - kAreaCentreY) > kAreaSide / 2)
        continue;
      const float expected = peer.At(x, y);
      if (std::isnan(expected)) continue;
      ++areaCells;
      const float height = fused.values[static_cast<size_t>(r) * fused.width + c];
      if (std::isnan(height)) continue;
      differences.push_back(height - expected);
      sum += height - expected;
    }
  ASSERT_FALSE(differences.empty());
  std::vector<double> absolute(differences.size());
  std::transform(differences.begin(), differences.end(), absolute.begin(),
                 [](double d) { return std::fabs(d); });
  std::nth_element(absolute.begin(), absolute.begin() + static_cast<long>(absolute.size() / 2),
                   absolute.end());
  const double median = absolute[absolute.size() / 2];
  const double within2m = static_cast<double>(std::count_if(absolute.begin(), absolute.end(),
                                                            [](double d) { return d <= 2.0; })) /
                          absolute.size();
  const double coverage = static_cast<double>(differences.size()) / areaCells;
  const double bias = sum / differences.size();
  std::printf(
      "Pleiades pair: %d of %d tiles; %zu of %d cells compared (%.1f %%); median |dh| %.2f m; "
      "within 2 m %.1f %%; mean dh %+.2f m\n",
      results.tilesProduced, results.tileCount, differences.size(), areaCells, 100.0 * coverage, median,
      100.0 * within2m, bias);
  // Loose guards: a peer result, not truth. A height reference mixed up (geoid against ellipsoid)
  // shows as a bias of 2.26 m, a wrong pixel or axis convention as metres of median difference.
  EXPECT_GT(coverage, 0.7);
  EXPECT_LT(median, 1.5);
  EXPECT_GT(within2m, 0.75);
  EXPECT_LT(std::fabs(bias), 1.5);
}
