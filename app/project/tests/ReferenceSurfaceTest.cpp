// The reference surface of a new project: the SRTM tile search (on the real tile), the reference
// grid sampled from it, the opening of the surface with its picture, and the two bounded readers.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <opencv2/core/core_c.h>

#include <cfloat>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/ReadDemToFloatImage.h"
#include "app/project/ReferenceSurface.h"
#include "app/project/tests/ProjectFixtures.h"
#include "app/project/tests/SurfaceFixtures.h"
#include "engine/common/NoDataHeight.h"
#include "platform/drawing/Cad.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using ladrimo::testing::CopySrtmTile;
using ladrimo::testing::WriteGeographicTile;
using ladrimo::testing::WriteRaster;

// A project in UTM 19 N (the zone of the SRTM tile N44W072) at <folder>/Ref/Ref.qzr.
class ReferenceSurfaceTest : public ::testing::Test {
 protected:
  // The order matters: the document needs the application model, and Ground works only once SetUtm
  // has given the document its transformations.
  void SetUp() override {
    ladrimo::testing::RegisterGdal();
    m_Document = std::make_unique<CLadrimoDoc>(&m_App);
    ladrimo::testing::SetUtm(*m_Document, m_App, 19);
    const fs::path file = m_Folder / "Ref" / "Ref.qzr";
    fs::create_directories(file.parent_path());
    m_Document->SetPathName(file.c_str());
    // Set by hand, with a trailing slash. The tests below expect their output in this folder, for
    // example Ref_Ref.gtif and Ref_RawDEM.jpg.
    m_Document->m_ProjectFolder = (file.parent_path().string() + "/").c_str();
    m_Document->m_ProjectName = "Ref";
  }

  // The ground point of a longitude and latitude in the project's system.
  Wml::Point3<double> Ground(double lon, double lat) const {
    // Transform overwrites its arguments, longitude first, so the two by-value parameters hold
    // easting and northing afterwards. The caller's numbers are untouched.
    m_Document->m_pWgs84ToProject->Transform(1, &lon, &lat);
    return Wml::Point3<double>(lon, lat, 0.0);
  }

  CArray<Wml::Point3<double>> Points(std::initializer_list<Wml::Point3<double>> points) const {
    CArray<Wml::Point3<double>> array;
    for (const auto& p : points) array.Add(p);
    return array;
  }

  // The file name of the tile that the search in folders opens, empty when none.
  std::string Found(const std::vector<fs::path>& folders, const CArray<Wml::Point3<double>>& points) {
    // Both pointers start null because the search releases what it is handed. The two expectations
    // below require dataset and sampler to be given together or not at all.
    GDALDataset* tile = nullptr;
    CCellCornerSurfaceSampler* sampler = nullptr;
    const int found = FindSrtmTilesIn(folders, *m_Document, tile, sampler, &points);
    EXPECT_EQ(found != 0, tile != nullptr);
    EXPECT_EQ(found != 0, sampler != nullptr);
    // The name is copied before the dataset is closed, since the description belongs to the
    // dataset. The sampler is then deleted ahead of the tile it reads.
    const std::string name = tile ? fs::path(tile->GetDescription()).filename().string() : "";
    delete sampler;
    if (tile) GDALClose(tile);
    return name;
  }

  quivane::testing::TemporaryFolder m_Folder{"reference"};
  CLadrimoAppModel m_App;
  // Declared last so that it is destroyed first, while the application model it was built with and
  // the temporary folder still exist.
  std::unique_ptr<CLadrimoDoc> m_Document;
};

TEST_F(ReferenceSurfaceTest, TheSearchFindsTheRealTileForPointsInsideItAndNoneForTheOrigin) {
  const fs::path tile = CopySrtmTile(m_Folder / "support");
  if (tile.empty()) GTEST_SKIP() << "srtm/N44W072.hgt is missing from the test data";
  const std::vector<fs::path> folders = {m_Folder / "support"};
  EXPECT_EQ(Found(folders, Points({Ground(-71.5, 44.5)})), "N44W072.tif");
  // One point inside is enough: the first lies far to the west, the second just within the tile's
  // north-east corner at -71, 45.
  EXPECT_EQ(Found(folders, Points({Ground(-80.0, 40.0), Ground(-71.01, 44.99)})), "N44W072.tif");
  EXPECT_EQ(Found(folders, Points({Wml::Point3<double>(0, 0, 0)})), "");
  EXPECT_EQ(Found(folders, Points({Ground(-70.5, 44.5)})), "");  // the next tile east
  EXPECT_EQ(Found(folders, Points({})), "");

  // The sampler takes project coordinates and reads the tile's heights (115 to 1908 m here).
  GDALDataset* found = nullptr;
  CCellCornerSurfaceSampler* sampler = nullptr;
  const auto points = Points({Ground(-71.5, 44.5)});
  ASSERT_EQ(FindSrtmTilesIn(folders, *m_Document, found, sampler, &points), 1);
  const Wml::Point3<double> centre = Ground(-71.5, 44.5);
  const double height = sampler->GetInterpolatedHeight(Wml::Point2<double>(centre.X(), centre.Y()));
  // Interpolation may differ from the plain DEM height by the slope across a cell, so the
  // tolerance is a generous 60 m, while the bounds below are the tile's own extremes.
  EXPECT_NEAR(height, sampler->GetDEMHeight(Wml::Point2<double>(centre.X(), centre.Y())), 60.0);
  EXPECT_GE(height, 115.0);
  EXPECT_LE(height, 1908.0);
  // A second search releases what the first gave.
  const auto none = Points({Wml::Point3<double>(0, 0, 0)});
  // The pointers still hold the first result on entry and must come back null, which is why this
  // test frees nothing at its end.
  EXPECT_EQ(FindSrtmTilesIn(folders, *m_Document, found, sampler, &none), 0);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(sampler, nullptr);
}

TEST_F(ReferenceSurfaceTest, FoldersAndFilesAreSearchedInOrderAndUnusableTilesSkipped) {
  const auto point = Points({Ground(-71.5, 44.5)});
  const fs::path first = m_Folder / "first", second = m_Folder / "second";
  // Twenty cells of 0.1 degrees span two degrees, so the tiles starting at -72, 45 reach -70, 43
  // and cover the point. Files b to e therefore differ only in band type, band count and place in
  // the order.
  WriteGeographicTile(first / "a.tif", 10.0, 46.0, 20, 0.1, GDT_Int16);      // elsewhere
  WriteGeographicTile(first / "b.tif", -72.0, 45.0, 20, 0.1, GDT_Float64);   // wrong type
  WriteGeographicTile(first / "c.tif", -72.0, 45.0, 20, 0.1, GDT_Int16, 2);  // two bands
  WriteGeographicTile(first / "d.TIF", -72.0, 45.0, 20, 0.1, GDT_UInt16);    // covers it
  WriteGeographicTile(first / "e.tif", -72.0, 45.0, 20, 0.1, GDT_Float32);   // covers it too
  WriteGeographicTile(second / "a.tif", -72.0, 45.0, 20, 0.1, GDT_Int16);
  // The search passes over a, b and c, accepts the upper-case extension of d, and stops there
  // although e would also do.
  EXPECT_EQ(Found({first, second}, point), "d.TIF");
  EXPECT_EQ(Found({second, first}, point), "a.tif");
  EXPECT_EQ(Found({m_Folder / "missing", second}, point), "a.tif");
  fs::remove(first / "d.TIF");
  fs::remove(first / "e.tif");
  // The first folder now holds only tiles that do not qualify, so the search must go on to the
  // second instead of giving up.
  EXPECT_EQ(Found({first, second}, point), "a.tif");

  // Without the project-to-WGS84 transformation no tile can be tried.
  delete m_Document->m_pProjectToWgs84;
  // Cleared after the deletion so that the document is not left with a pointer to freed memory.
  m_Document->m_pProjectToWgs84 = nullptr;
  EXPECT_EQ(Found({second}, point), "");
}

TEST_F(ReferenceSurfaceTest, TheGridKeepsTheTilesCellSizeAndHeights) {
  const fs::path tilePath = CopySrtmTile(m_Folder / "support");
  if (tilePath.empty()) GTEST_SKIP() << "srtm/N44W072.hgt is missing from the test data";
  GDALDataset* tile = nullptr;
  CCellCornerSurfaceSampler* sampler = nullptr;
  const Wml::Point3<double> centre = Ground(-71.5, 44.5);
  const auto points = Points({centre});
  ASSERT_EQ(FindSrtmTilesIn({tilePath.parent_path()}, *m_Document, tile, sampler, &points), 1);
  // The box is 1000 m by 800 m. With the 1000 m margin on each side the grid spans 3000 m by 2800
  // m, the figures used for its size below.
  CGroundBox box;
  box.Add(centre.X() - 500.0, centre.Y() - 400.0);
  box.Add(centre.X() + 500.0, centre.Y() + 400.0);
  CString path;
  ASSERT_EQ(BuildReferenceGrid(*m_Document, path, tile, sampler, box, 1000, 0.5, nullptr), 1);
  EXPECT_EQ(fs::path(path.ToStdString()), m_Folder / "Ref" / "Ref_Ref.gtif");
  EXPECT_TRUE(fs::exists(m_Folder / "Ref" / "Ref_Ref.tfw"));

  GDALDataset* grid = GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(grid, nullptr);
  double g[6];
  ASSERT_EQ(grid->GetGeoTransform(g), CE_None);
  // One cell of 3 arc seconds at 44.5 N: 92.6 m north-south, 66.1 m east-west.
  EXPECT_NEAR(g[1], std::sqrt(92.6 * 66.1), 1.0);
  EXPECT_EQ(g[5], -g[1]);
  EXPECT_NEAR(g[0], centre.X() - 500.0 - 1000.0, 1e-6);  // the margin: 1000 px x 0.5 x 2
  EXPECT_NEAR(g[3], centre.Y() + 400.0 + 1000.0, 1e-6);
  EXPECT_EQ(grid->GetRasterXSize(), static_cast<int>(3000.0 / g[1]));
  EXPECT_EQ(grid->GetRasterYSize(), static_cast<int>(2800.0 / g[1]));
  GDALRasterBand* band = grid->GetRasterBand(1);
  EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
  EXPECT_EQ(band->GetNoDataValue(), -9999.0);
  int blockX = 0, blockY = 0;
  band->GetBlockSize(&blockX, &blockY);
  // A striped GeoTIFF would report the raster's own width, here about 38, so 256 shows that the
  // file is tiled.
  EXPECT_EQ(blockX, 256);
  // The cells hold the tile's interpolated heights, and the document the range written.
  float value = 0;
  ASSERT_EQ(band->RasterIO(GF_Read, 10, 7, 1, 1, &value, 1, 1, GDT_Float32, 0, 0), CE_None);
  // The sampled position is the cell's upper-left corner, without a half-cell shift. Sampling at
  // cell centres would move the whole surface by half a cell.
  EXPECT_FLOAT_EQ(value, static_cast<float>(sampler->GetInterpolatedHeight(
                             Wml::Point2<double>(g[0] + 10 * g[1], g[3] + 7 * g[5]))));
  EXPECT_GE(m_Document->m_MinHeight, 115.0);
  EXPECT_LE(m_Document->m_MaxHeight, 1908.0);
  EXPECT_LT(m_Document->m_MinHeight, m_Document->m_MaxHeight);
  GDALClose(grid);

  // No ray met the ground: the box is empty and nothing is written.
  fs::remove(path.ToStdString());
  EXPECT_EQ(BuildReferenceGrid(*m_Document, path, tile, sampler, CGroundBox(), 1000, 0.5, nullptr), 0);
  EXPECT_FALSE(fs::exists(path.ToStdString()));
  delete sampler;
  GDALClose(tile);
}

TEST_F(ReferenceSurfaceTest, OpeningTheSurfaceSetsPathRangeAndPicture) {
  const fs::path dem = m_Folder / "dem.tif";
  // Heights grow by one per column and per row, so the range is 100 at the first cell to 100 + 39
  // + 29 = 168 at the last.
  WriteRaster(dem, 40, 30, GDT_Float32, kNoDataHeight,
              [](int column, int row) { return 100.0 + column + row; });
  GDALDataset* dataset = nullptr;
  CCellCornerSurfaceSampler* sampler = nullptr;
  ASSERT_EQ(OpenReferenceSurface(*m_Document, dem.c_str(), dataset, sampler), 1);
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(m_Document->m_ReferenceSurfacePath, dem.c_str());
  EXPECT_EQ(m_Document->m_MinHeight, 100.0);
  EXPECT_EQ(m_Document->m_MaxHeight, 168.0);
  const fs::path picture = m_Folder / "Ref" / "Ref_RawDEM.jpg";
  const cv::Mat grey = cv::imread(picture.string());
  ASSERT_FALSE(grey.empty());
  EXPECT_EQ(grey.cols, 40);
  // The picture is placed in the drawing on the raw DEM layer, but hidden until something turns it
  // on.
  ASSERT_NE(m_Document->m_hRawDEMImage, 0u);
  EXPECT_EQ(CadEntityGetVisible(m_Document->m_hRawDEMImage), 0);
  EXPECT_EQ(CadEntityGetLayerID(m_Document->m_hRawDEMImage), CadLayerGetID(m_Document->m_hRawDEMLayer));
  delete sampler;
  GDALClose(dataset);

  CLadrimoDoc other(&m_App);
  // Both variables still carry their old values here, so the null checks show that a failed
  // opening resets its outputs. The document must also stay without path and picture.
  EXPECT_EQ(OpenReferenceSurface(other, (m_Folder / "none.tif").c_str(), dataset, sampler), 0);
  EXPECT_EQ(dataset, nullptr);
  EXPECT_EQ(sampler, nullptr);
  EXPECT_TRUE(other.m_ReferenceSurfacePath.IsEmpty());
  EXPECT_EQ(other.m_hRawDEMImage, 0u);
}

// A surface whose heights the picture's reader cannot give (a band type it does not read, or no
// height at all) leaves the document the range a reopened project has, never (DBL_MAX, -DBL_MAX)
// that would paint every DSM in one colour.
TEST_F(ReferenceSurfaceTest, ASurfaceWithoutReadableHeightsLeavesTheDefaultRange) {
  // The lambdas capture nothing, so they convert to the plain function pointers of the table.
  const struct {
    const char* what;
    GDALDataType type;
    double (*value)(int, int);
  } cases[] = {
      {"Float64", GDT_Float64, [](int column, int row) { return 100.0 + column + row; }},
      {"Byte", GDT_Byte, [](int column, int row) { return 1.0 + column + row; }},
      {"all no-data", GDT_Float32, [](int, int) { return double(kNoDataHeight); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dem = m_Folder / "surface.tif";
    // The first two cases declare 0 as no-data while their values start at 1, so their cells do
    // hold heights and it is the band type that keeps the picture's reader from giving them.
    WriteRaster(dem, 8, 8, c.type, c.type == GDT_Float32 ? kNoDataHeight : 0.0, c.value);
    CLadrimoDoc document(&m_App);
    document.m_ProjectFolder = m_Document->m_ProjectFolder;
    document.m_ProjectName = "Ref";
    GDALDataset* dataset = nullptr;
    CCellCornerSurfaceSampler* sampler = nullptr;
    // Opening still succeeds without a picture: the surface stays usable, and only the height
    // range falls back.
    ASSERT_EQ(OpenReferenceSurface(document, dem.c_str(), dataset, sampler), 1);
    GDALDataset* reopened = GDALDataset::Open(dem.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    CLadrimoDoc reference(&m_App);
    // The expected range comes from a separate document reading the same file, as a reopened
    // project would, so this test does not fix the default numbers itself.
    reference.ComputeHeightRange(reopened);
    EXPECT_EQ(document.m_MinHeight, reference.m_MinHeight);
    EXPECT_EQ(document.m_MaxHeight, reference.m_MaxHeight);
    EXPECT_LT(document.m_MinHeight, document.m_MaxHeight);
    GDALClose(reopened);
    delete sampler;
    GDALClose(dataset);
  }
}

TEST(ReferenceReaders, ReadSizesAreBoundedWithOneFactor) {
  struct SizeCase {
    int width, height;
    double maxCells;
    int readWidth, readHeight;
  };
  // Both sides shrink by the square root of maxCells / (width x height) and are truncated. For
  // 4000 x 3000 and 4194304 cells the factor is about 0.5912, giving 2364.8 and 1773.6, hence 2364
  // and 1773. Rasters within the limit keep their size.
  const SizeCase cases[] = {
      {5000, 5000, 4194304.0, 2048, 2048},   // scale 0.4096
      {5000, 5000, 16777216.0, 4096, 4096},  // scale 0.8192
      {4000, 3000, 4194304.0, 2364, 1773},
      {4000, 3000, 16777216.0, 4000, 3000},  // 12,000,000 cells are not more
      {4096, 4096, 16777216.0, 4096, 4096},
      {100000, 100000, 4194304.0, 2048, 2048},  // 10^10 cells: counted in 64 bits
  };
  for (const SizeCase& c : cases) {
    int w = 0, h = 0;
    ReducedReadSize(c.width, c.height, c.maxCells, w, h);
    EXPECT_EQ(w, c.readWidth) << c.width << " x " << c.height;
    EXPECT_EQ(h, c.readHeight) << c.width << " x " << c.height;
  }
}

TEST(ReferenceReaders, PicturesOfLargeRastersAreReadReduced) {
  quivane::testing::TemporaryFolder folder("readers");
  const struct {
    // The picture's limit is 16777216 cells: 25,000,000 exceed it and shrink to 4096 x 4096, while
    // 12,000,000 are read whole.
    int width, height, pictureWidth, pictureHeight;
  } cases[] = {{5000, 5000, 4096, 4096}, {4000, 3000, 4000, 3000}};
  for (const auto& c : cases) {
    const fs::path path = folder / "large.tif";
    WriteRaster(path, c.width, c.height, GDT_Int16, -32768.0, nullptr);  // sparse: every cell no-data
    GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_NE(dataset, nullptr);
    // Starting from 0 proves that the reader wrote the values checked below. With no valid cell,
    // low and high stay at the starting values of a minimum and maximum search.
    double low = 0, high = 0;
    IplImage* picture = ReadDemToFloatImage(dataset, &low, &high);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, c.pictureWidth);
    EXPECT_EQ(picture->height, c.pictureHeight);
    // countNonZero accepts one channel only, so reshape lays the three colour channels out as a
    // single one.
    EXPECT_EQ(cv::countNonZero(cv::cvarrToMat(picture).reshape(1)), 0);  // no data: black
    EXPECT_EQ(low, DBL_MAX);
    EXPECT_EQ(high, -DBL_MAX);
    cvReleaseImage(&picture);
    GDALClose(dataset);
  }
}

TEST(ReferenceReaders, GreyLevelsRunFromTheMinimumToTheMaximum) {
  quivane::testing::TemporaryFolder folder("readers");
  const fs::path path = folder / "grey.tif";
  // Row 0: no-data, -9999, 10 (the minimum), 20, 30 (the maximum).
  WriteRaster(path, 5, 1, GDT_Float32, -5.0, [](int column, int) {
    const double values[] = {-5.0, kNoDataHeight, 10.0, 20.0, 30.0};
    return values[column];
  });
  GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  double low = 0, high = 0;
  IplImage* picture = ReadDemToFloatImage(dataset, &low, &high);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(low, 10.0);
  EXPECT_EQ(high, 30.0);
  const cv::Mat grey = cv::cvarrToMat(picture);
  // Levels follow (height - 10) / (30 - 10) x 255: 20 gives 127.5, rounded to 128. The minimum is
  // black as well, so it cannot be told from a gap by its grey level.
  const int expected[] = {0, 0, 0, 128, 255};
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(grey.at<cv::Vec3b>(0, column), cv::Vec3b::all(static_cast<uchar>(expected[column]))) << column;
  }
  // The Mat above shares the picture's memory, so the release has to wait until the pixels are
  // compared.
  cvReleaseImage(&picture);
  CLadrimoAppModel app;
  CLadrimoDoc document(&app);
  document.ComputeHeightRange(dataset);
  EXPECT_EQ(document.m_MinHeight, kNoDataHeight);  // the range reader skips only the band's no-data value
  EXPECT_EQ(document.m_MaxHeight, 30.0);
  GDALClose(dataset);
}

TEST(ReferenceReaders, Float64AndByteRastersGiveNoPictureAndTheDefaultRange) {
  quivane::testing::TemporaryFolder folder("readers");
  for (const GDALDataType type : {GDT_Float64, GDT_Byte}) {
    const fs::path path = folder / "refused.tif";
    WriteRaster(path, 8, 8, type, 0.0, [](int column, int row) { return 1.0 + column + row; });
    GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_NE(dataset, nullptr);
    double low = 0, high = 0;
    // A refused band type returns null but still sets low and high, so a caller must check the
    // picture before using the range.
    EXPECT_EQ(ReadDemToFloatImage(dataset, &low, &high), nullptr) << GDALGetDataTypeName(type);
    EXPECT_EQ(low, DBL_MAX);
    EXPECT_EQ(high, -DBL_MAX);
    CLadrimoAppModel app;
    CLadrimoDoc document(&app);
    document.ComputeHeightRange(dataset);  // the document keeps a range the height colours can scale by
    // The cells hold 1 to 15, so 0 to 4000 is plainly the default and not a range read from the
    // raster.
    EXPECT_EQ(document.m_MinHeight, 0.0);
    EXPECT_EQ(document.m_MaxHeight, 4000.0);
    GDALClose(dataset);
  }
}

}  // namespace
