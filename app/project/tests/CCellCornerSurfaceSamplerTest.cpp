#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/tests/ProjectFixtures.h"

namespace {

constexpr double kNo = CCellCornerSurfaceSampler::kNoHeight;

// A 20 x 20 in-memory surface with cells of 10 units, its corner at (1000, 2000).
struct Surface {
  explicit Surface(GDALDataType type, const std::function<double(int, int)>& height, double noData = kNo,
                   const double* geoTransform = nullptr, int size = 20) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("MEM");
    dataset = driver->Create("", size, size, 1, type, nullptr);
    const double g[6] = {1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
    dataset->SetGeoTransform(const_cast<double*>(geoTransform ? geoTransform : g));
    GDALRasterBand* band = dataset->GetRasterBand(1);
    band->SetNoDataValue(noData);
    std::vector<double> values(static_cast<size_t>(size) * size);
    for (int row = 0; row < size; ++row) {
      for (int column = 0; column < size; ++column) values[row * size + column] = height(column, row);
    }
    EXPECT_EQ(band->RasterIO(GF_Write, 0, 0, size, size, values.data(), size, size, GDT_Float64, 0, 0),
              CE_None);
  }
  ~Surface() { GDALClose(dataset); }
  GDALDataset* dataset = nullptr;
};

// The ground point of raster position (u, v) of the surfaces above.
Wml::Point2<double> At(double u, double v) {
  return Wml::Point2<double>(1000.0 + 10.0 * u, 2000.0 - 10.0 * v);
}

class CCellCornerSurfaceSamplerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GDALAllRegister(); }
};

TEST_F(CCellCornerSurfaceSamplerTest, InterpolationAndTheEdgesOfTheWindow) {
  Surface surface(GDT_Float32, [](int c, int r) { return 100.0 + c + 10.0 * r; });
  CCellCornerSurfaceSampler sampler(surface.dataset);
  const struct {
    double u, v;
    double interpolated;
  } cases[] = {
      {8.0, 9.0, 198.0},    // on a cell: that cell's value
      {8.5, 9.25, 201.0},   // bilinear between four cells
      {5.0, 5.0, 155.0},    // the first position with a whole window
      {15.0, 15.0, 265.0},  // the last one
      {4.99, 10.0, kNo},    // closer than 5 cells to an edge
      {10.0, 15.01, kNo},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(sampler.GetInterpolatedHeight(At(c.u, c.v)), c.interpolated, 1e-4) << c.u << ", " << c.v;
  }
  // The nearest cell answers up to the edges (halves round to even), and no further.
  EXPECT_EQ(sampler.GetDEMHeight(At(0.0, 0.0)), 100.0);
  EXPECT_EQ(sampler.GetDEMHeight(At(2.5, 0.4)), 102.0);
  EXPECT_EQ(sampler.GetDEMHeight(At(19.4, 19.0)), 309.0);
  EXPECT_EQ(sampler.GetDEMHeight(At(19.6, 0.0)), kNo);
  EXPECT_EQ(sampler.GetDEMHeight(At(-0.6, 0.0)), kNo);

  Wml::Point3<double> point(At(8.0, 9.0).X(), At(8.0, 9.0).Y(), 0.0);
  EXPECT_TRUE(sampler.SetPointHeightFromDEM(point));
  EXPECT_EQ(point.Z(), 198.0);
  point = Wml::Point3<double>(At(1.0, 1.0).X(), At(1.0, 1.0).Y(), 5.0);
  EXPECT_FALSE(sampler.SetPointHeightFromDEM(point));
  EXPECT_EQ(point.Z(), kNo);
}

TEST_F(CCellCornerSurfaceSamplerTest, OneNoDataCellAnywhereInTheWindowGivesNoHeight) {
  // No-data at (10, 8): two cells above the four that are interpolated at (10.5, 10.5).
  Surface surface(
      GDT_Int16, [](int c, int r) { return c == 10 && r == 8 ? -32768.0 : 50.0; }, -32768.0);
  CCellCornerSurfaceSampler sampler(surface.dataset);
  EXPECT_EQ(sampler.GetInterpolatedHeight(At(10.5, 10.5)), kNo);
  EXPECT_EQ(sampler.GetInterpolatedHeight(At(10.5, 13.5)), 50.0);
  EXPECT_EQ(sampler.GetDEMHeight(At(10.0, 8.0)), -32768.0);  // the band's own no-data value
}

TEST_F(CCellCornerSurfaceSamplerTest, WideBandTypesKeepTheirHeights) {
  // Heights beyond 16 bits: a 16-bit window would wrap them.
  for (GDALDataType type : {GDT_Int32, GDT_UInt32, GDT_Float64, GDT_UInt16}) {
    const double base = type == GDT_UInt16 ? 60000.0 : 100000.0;
    Surface surface(type, [base](int c, int) { return base + 2.0 * c; });
    CCellCornerSurfaceSampler sampler(surface.dataset);
    EXPECT_EQ(sampler.GetDataType(), type);
    EXPECT_NEAR(sampler.GetInterpolatedHeight(At(10.5, 10.0)), base + 21.0, 1e-2)
        << GDALGetDataTypeName(type);
    EXPECT_EQ(sampler.GetDEMHeight(At(10.0, 10.0)), base + 20.0) << GDALGetDataTypeName(type);
  }
}

TEST_F(CCellCornerSurfaceSamplerTest, WithoutADatasetEverythingHasNoHeight) {
  CCellCornerSurfaceSampler sampler(nullptr);
  EXPECT_EQ(sampler.GetNoDataValue(), kNo);
  EXPECT_EQ(sampler.GetInterpolatedHeight(At(10, 10)), kNo);
  EXPECT_EQ(sampler.GetDEMHeight(At(10, 10)), kNo);
  Wml::Point3<double> ground;
  fenx::COrientation orientation(1.0);
  EXPECT_FALSE(sampler.IntersectImageRayWithDEM(orientation, Wml::Point2<double>(0, 0), ground, kNo));
  EXPECT_FALSE(sampler.IntersectImageRayWithDEM(orientation, Wml::Point2<double>(0, 0), ground, 100.0));
  EXPECT_FALSE(sampler.IntersectRpcImageRayWithDEM(nullptr, nullptr, Wml::Point2<double>(0, 0), ground, kNo));
}

// A nadir camera 500 units above the middle of the surface: 100 x 100 pixels, 1 unit per pixel
// at the height 0.
fenx::COrientation NadirCamera() {
  fenx::COrientation orientation(1.0);
  orientation.SetInterior(100, 100, 500.0, 1.0, 49.5, 49.5);
  orientation.SetN(Wml::Point3<double>(1100.0, 1900.0, 500.0));
  return orientation;
}

TEST_F(CCellCornerSurfaceSamplerTest, ImageRaysMeetTheSurface) {
  Surface flat(GDT_Float32, [](int, int) { return 100.0; });
  CCellCornerSurfaceSampler sampler(flat.dataset);
  Wml::Point3<double> ground;
  ASSERT_TRUE(sampler.IntersectImageRayWithDEM(NadirCamera(), Wml::Point2<double>(49.5, 49.5), ground, kNo));
  EXPECT_NEAR(ground.X(), 1100.0, 1e-9);
  EXPECT_NEAR(ground.Y(), 1900.0, 1e-9);
  EXPECT_NEAR(ground.Z(), 100.0, 1e-9);
  // A start height skips the search for a start; the rays still meet the flat surface.
  ASSERT_TRUE(sampler.IntersectImageRayWithDEM(NadirCamera(), Wml::Point2<double>(59.5, 49.5), ground, 0.0));
  EXPECT_NEAR(ground.Z(), 100.0, 1e-9);
  EXPECT_NEAR(ground.X(), 1100.0 + 10.0 * 400.0 / 500.0, 1e-9);

  // A slope: the search converges on a point of the surface.
  Surface slope(GDT_Float32, [](int c, int) { return 100.0 + 5.0 * c; });
  CCellCornerSurfaceSampler sloped(slope.dataset);
  ASSERT_TRUE(sloped.IntersectImageRayWithDEM(NadirCamera(), Wml::Point2<double>(60.0, 40.0), ground, kNo));
  EXPECT_NEAR(sloped.GetInterpolatedHeight(Wml::Point2<double>(ground.X(), ground.Y())), ground.Z(), 0.01);

  // A centre above the no-data margin: no start height.
  fenx::COrientation outside = NadirCamera();
  outside.SetN(Wml::Point3<double>(1010.0, 1990.0, 500.0));
  EXPECT_FALSE(sampler.IntersectImageRayWithDEM(outside, Wml::Point2<double>(49.5, 49.5), ground, kNo));
}

TEST_F(CCellCornerSurfaceSamplerTest, RpcRaysMeetTheSurface) {
  const double g[6] = {10.0, 0.01, 0.0, 46.0, 0.0, -0.01};
  Surface surface(
      GDT_Float32, [](int c, int) { return 200.0 + c; }, kNo, g, 100);
  CCellCornerSurfaceSampler sampler(surface.dataset);
  GDALRPCInfo info = ladrimo::testing::VerticalRpc();
  void* transformer = GDALCreateRPCTransformerV2(&info, FALSE, 0.0, nullptr);
  ASSERT_NE(transformer, nullptr);
  Wml::Point3<double> ground;
  ASSERT_TRUE(sampler.IntersectRpcImageRayWithDEM(transformer, nullptr, Wml::Point2<double>(500.0, 500.0),
                                                  ground, kNo));
  // GDAL puts the RPC's pixel origin half a pixel off: within a pixel (0.001 degrees) of the centre.
  EXPECT_NEAR(ground.X(), 10.5, 1e-3);
  EXPECT_NEAR(ground.Y(), 45.5, 1e-3);
  EXPECT_NEAR(ground.Z(), 200.0 + (ground.X() - 10.0) / 0.01, 1e-2);  // on the surface
  // Outside the surface: no height, false.
  EXPECT_FALSE(sampler.IntersectRpcImageRayWithDEM(transformer, nullptr, Wml::Point2<double>(-600.0, 500.0),
                                                   ground, kNo));
  GDALDestroyRPCTransformer(transformer);
}

}  // namespace
