#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/common/NoDataHeight.h"
#include "engine/reconstruction/CCellCentreSurfaceSampler.h"

namespace {

// A north-up in-memory raster with 2 m cells whose upper-left corner is (1000, 5000).
constexpr double kGeoTransform[6] = {1000.0, 2.0, 0.0, 5000.0, 0.0, -2.0};

GDALDatasetUniquePtr MakeRaster(int width, int height, GDALDataType type,
                                const std::function<double(int, int)>& value,
                                const double* noData = nullptr) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr dataset(driver->Create("", width, height, 1, type, nullptr));
  double geoTransform[6];
  std::copy(kGeoTransform, kGeoTransform + 6, geoTransform);
  dataset->SetGeoTransform(geoTransform);
  std::vector<double> cells(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      cells[static_cast<size_t>(row) * width + column] = value(column, row);
  GDALRasterBand* band = dataset->GetRasterBand(1);
  EXPECT_EQ(band->RasterIO(GF_Write, 0, 0, width, height, cells.data(), width, height, GDT_Float64, 0, 0),
            CE_None);
  if (noData) band->SetNoDataValue(*noData);
  return dataset;
}

// Ground position of a fractional raster position of the sampler: (0, 0) is the centre of the first
// cell, where GDAL's convention puts its value, half a cell inside kGeoTransform's corner.
Wml::Point2<double> Ground(double column, double row) {
  return Wml::Point2<double>(kGeoTransform[0] + (column + 0.5) * kGeoTransform[1],
                             kGeoTransform[3] + (row + 0.5) * kGeoTransform[5]);
}

}  // namespace

TEST(CCellCentreSurfaceSampler, EdgesUseTheWholeWindowAsMargin) {
  GDALDatasetUniquePtr dem = MakeRaster(30, 20, GDT_Float32, [](int column, int) { return 100.0 + column; });
  CCellCentreSurfaceSampler sampler(dem.get());
  struct Case {
    double column, row, expected;
  };
  const Case cases[] = {
      {4.999, 10.0, kNoDataHeight}, {5.0, 10.0, 105.0},
      {10.0, 4.999, kNoDataHeight}, {10.0, 5.0, 110.0},
      {25.0, 10.0, 125.0},          {25.001, 10.0, kNoDataHeight},
      {10.0, 15.0, 110.0},          {10.0, 15.001, kNoDataHeight},
      {-3.0, 10.0, kNoDataHeight},  {7.3, 8.6, 107.3},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(sampler.GetDemHeight(Ground(c.column, c.row)), c.expected, 1e-4) << c.column << ", " << c.row;
}

TEST(CCellCentreSurfaceSampler, EachCellStandsAtItsRasterPosition) {
  // Bilinear in both directions: value = column + 10 x row, sampled between raster positions.
  GDALDatasetUniquePtr dem =
      MakeRaster(20, 20, GDT_Float32, [](int column, int row) { return column + 10.0 * row; });
  CCellCentreSurfaceSampler sampler(dem.get());
  EXPECT_NEAR(sampler.GetDemHeight(Ground(7.3, 9.0)), 97.3, 1e-4);
  EXPECT_NEAR(sampler.GetDemHeight(Ground(7.25, 9.5)), 102.25, 1e-4);
  EXPECT_NEAR(sampler.GetDemHeight(Ground(12.0, 12.0)), 132.0, 1e-4);
}

TEST(CCellCentreSurfaceSampler, NoDataAnywhereInTheWindowGivesNoHeight) {
  const double noData = -32768.0;
  // One no-data cell at (12, 12): any window that contains it answers -9999, even when the cell
  // is in the window's outer ring and takes no part in the interpolation.
  GDALDatasetUniquePtr dem = MakeRaster(
      30, 30, GDT_Int16, [&](int column, int row) { return column == 12 && row == 12 ? noData : 50.0; },
      &noData);
  CCellCentreSurfaceSampler sampler(dem.get());
  EXPECT_EQ(sampler.GetDemHeight(Ground(12.5, 12.5)), kNoDataHeight);
  EXPECT_EQ(sampler.GetDemHeight(Ground(10.5, 10.5)), kNoDataHeight);  // window 8..12: outer ring
  EXPECT_EQ(sampler.GetDemHeight(Ground(14.9, 14.9)), kNoDataHeight);  // window 12..16: outer ring
  EXPECT_NEAR(sampler.GetDemHeight(Ground(9.5, 9.5)), 50.0, 1e-6);     // window 7..11
  EXPECT_NEAR(sampler.GetDemHeight(Ground(15.0, 15.0)), 50.0, 1e-6);   // window 13..17
}

TEST(CCellCentreSurfaceSampler, BandTypesAndLowestValidHeight) {
  struct Case {
    const char* name;
    GDALDataType type;
    double cell;      // every cell but one
    double special;   // the cell at (10, 10)
    double expected;  // at the centre of cell (10, 10), where only it counts
  };
  const Case cases[] = {
      {"Int16 at -10 is valid", GDT_Int16, 20.0, -10.0, -10.0},
      {"Int16 at -11 is invalid", GDT_Int16, 20.0, -11.0, kNoDataHeight},
      {"UInt16 beyond the signed range", GDT_UInt16, 60000.0, 65000.0, 65000.0},
      {"Float32 below -10 is invalid", GDT_Float32, 3.5, -10.5, kNoDataHeight},
      {"Float32 fractional", GDT_Float32, 3.5, 812.25, 812.25},
      {"Byte", GDT_Byte, 7.0, 200.0, 200.0},
      {"Float64 read without overflow", GDT_Float64, 1234.5, 2345.75, 2345.75},
      {"Int32 beyond 16 bits", GDT_Int32, 100000.0, 120000.0, 120000.0},
  };
  for (const Case& c : cases) {
    GDALDatasetUniquePtr dem = MakeRaster(
        20, 20, c.type, [&](int column, int row) { return column == 10 && row == 10 ? c.special : c.cell; });
    CCellCentreSurfaceSampler sampler(dem.get());
    EXPECT_EQ(sampler.GetDataType(), c.type) << c.name;
    EXPECT_NEAR(sampler.GetDemHeight(Ground(10.0, 10.0)), c.expected, 1e-6) << c.name;
  }
}

TEST(CCellCentreSurfaceSampler, WithoutDatasetOnlyConvertsPositions) {
  CCellCentreSurfaceSampler grid(nullptr);
  EXPECT_EQ(grid.GetDemHeight(Wml::Point2<double>(1.0, 2.0)), kNoDataHeight);
  Wml::Point3<double> point(1.0, 2.0, 55.0);
  EXPECT_FALSE(grid.SetPointHeight(point));
  EXPECT_EQ(point[0], 1.0);
  EXPECT_EQ(point[1], 2.0);
  EXPECT_EQ(point[2], kNoDataHeight);

  const double tileGrid[6] = {500000.0, 0.25, 0.0, 4200000.0, 0.0, -0.25};
  grid.SetGrid(tileGrid, 4000, 3000);
  Wml::Point3<double> corner = grid.PixelToGroundPoint(Wml::Point2<double>(0.0, 0.0));
  EXPECT_EQ(corner[0], 500000.0);
  EXPECT_EQ(corner[1], 4200000.0);
  Wml::Point3<double> other = grid.PixelToGroundPoint(Wml::Point2<double>(-1600.0, 800.0));
  EXPECT_DOUBLE_EQ(other[0], 499600.0);
  EXPECT_DOUBLE_EQ(other[1], 4199800.0);
}

TEST(CCellCentreSurfaceSampler, PixelToGroundPointTakesTheHeight) {
  GDALDatasetUniquePtr dem = MakeRaster(20, 20, GDT_Float32, [](int column, int) { return 10.0 * column; });
  CCellCentreSurfaceSampler sampler(dem.get());
  Wml::Point3<double> point = sampler.PixelToGroundPoint(Wml::Point2<double>(6.5, 8.0));
  EXPECT_DOUBLE_EQ(point[0], 1014.0);
  EXPECT_DOUBLE_EQ(point[1], 4983.0);
  EXPECT_NEAR(point[2], 65.0, 1e-4);
  Wml::Point3<double> outside = sampler.PixelToGroundPoint(Wml::Point2<double>(1.0, 1.0));
  EXPECT_EQ(outside[2], kNoDataHeight);
}

TEST(CCellCentreSurfaceSampler, AGeoTiffSurfaceIsSampledWhereItsGeoreferencingPutsIt) {
  // A tilted plane written by GDAL as GIS software writes it: each cell holds the height at its
  // centre. Wherever it is asked, the sampler answers the plane's height there: no half-cell shift
  // in x or y.
  const auto plane = [](double x, double y) { return 300.0 + 0.7 * (x - 1000.0) - 0.4 * (y - 5000.0); };
  GDALDatasetUniquePtr dem = MakeRaster(40, 40, GDT_Float32, [&](int column, int row) {
    return plane(kGeoTransform[0] + (column + 0.5) * kGeoTransform[1],
                 kGeoTransform[3] + (row + 0.5) * kGeoTransform[5]);
  });
  CCellCentreSurfaceSampler sampler(dem.get());
  for (const Wml::Point2<double>& at :
       {Wml::Point2<double>(1031.0, 4969.0), Wml::Point2<double>(1040.3, 4950.9),
        Wml::Point2<double>(1020.0, 4980.0)})
    EXPECT_NEAR(sampler.GetDemHeight(at), plane(at.X(), at.Y()), 1e-3) << at.X() << ", " << at.Y();
}

TEST(CCellCentreSurfaceSampler, TransformationIsAppliedToQueries) {
  // A raster in UTM 32N queried with WGS84 longitude/latitude.
  GDALAllRegister();
  OGRSpatialReference wgs84, utm;
  wgs84.importFromEPSG(4326);
  utm.importFromEPSG(32632);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> toUtm(OGRCreateCoordinateTransformation(&wgs84, &utm));
  ASSERT_TRUE(toUtm);

  double x = 9.0, y = 45.0;  // a point of the zone
  ASSERT_TRUE(toUtm->Transform(1, &x, &y));
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr dem(driver->Create("", 40, 40, 1, GDT_Float32, nullptr));
  // The point at the centre of cell (10, 10), where its value, 10, stands.
  double geoTransform[6] = {x - 42.0, 4.0, 0.0, y + 42.0, 0.0, -4.0};
  dem->SetGeoTransform(geoTransform);
  std::vector<float> cells(1600);
  for (int i = 0; i < 1600; ++i) cells[static_cast<size_t>(i)] = static_cast<float>(i % 40);
  ASSERT_EQ(dem->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 40, 40, cells.data(), 40, 40, GDT_Float32, 0, 0),
            CE_None);

  CCellCentreSurfaceSampler sampler(dem.get(), 0.0, toUtm.get());
  EXPECT_NEAR(sampler.GetDemHeight(Wml::Point2<double>(9.0, 45.0)), 10.0, 1e-3);
  CCellCentreSurfaceSampler plain(dem.get());
  EXPECT_EQ(plain.GetDemHeight(Wml::Point2<double>(9.0, 45.0)), kNoDataHeight);
}
