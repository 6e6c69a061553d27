#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/reconstruction/stages/WriteTileBands.h"
#include "engine/reconstruction/stages/tests/TestClouds.h"
#include "platform/mfc/AtomicFile.h"
#include "testing/ChildProcess.h"
#include "testing/PlantedLinks.h"
#include "testing/TemporaryFolder.h"

namespace {

using quivane::testing::TemporaryFolder;

constexpr double kGeoTransform[6] = {500000.0, 0.5, 0.0, 4200000.0, 0.0, -0.5};

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

// A float grid whose cell (x, y) holds band * 1000 + y * width + x, with -9999 on its diagonal.
ImagePtr Grid(int width, int height, int band, int depth = IPL_DEPTH_32F) {
  ImagePtr grid(cvCreateImage(cvSize(width, height), depth, 1));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double value = x == y ? -9999.0 : band * 1000.0 + y * width + x;
      cvSetReal2D(grid.get(), y, x, value);
    }
  return grid;
}

DatasetPtr Open(const std::filesystem::path& path) {
  return DatasetPtr(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
}

// Done, or the reason it failed.
testing::AssertionResult Written(const quivane::CStatus& status) {
  if (status) return testing::AssertionSuccess();
  return testing::AssertionFailure() << status.Reason();
}

// Failed without trying to write (what the caller gave cannot make a file), or why not.
testing::AssertionResult Refused(const quivane::CStatus& status) {
  if (!status && !status.IsWriteFailure() && !status.Reason().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << (status ? "written" : "failed to write: " + status.Reason());
}

// Failed while writing, with a reason, or why not.
testing::AssertionResult WriteFailure(const quivane::CStatus& status) {
  if (status.IsWriteFailure() && !status.Reason().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << (status ? "written" : "refused: " + status.Reason());
}

bool OnlyFile(const TemporaryFolder& folder, const std::string& name) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    ++files;
    if (entry.path().filename() != name) return false;
  }
  return files == 1;
}

// The library registers GDAL's drivers when it starts; so do the tests.
class TileBandFile : public testing::Test {
 protected:
  static void SetUpTestSuite() { GDALAllRegister(); }
};

}  // namespace

// Read back through GDAL: one band per usable grid, 128 x 128 blocks, no-data -9999, the geotransform
// given, no spatial reference, values unchanged (-9999 cells included).
TEST_F(TileBandFile, FileReadsBackThroughGdal) {
  TemporaryFolder folder("r5");
  const std::filesystem::path path = folder / "3_-4.r5";
  ImagePtr first = Grid(300, 200, 1), narrow = Grid(299, 200, 2), third = Grid(300, 200, 3);
  ASSERT_TRUE(Written(
      WriteTileBands({first.get(), nullptr, narrow.get(), third.get()}, kGeoTransform, path.c_str())));
  EXPECT_TRUE(OnlyFile(folder, "3_-4.r5"));

  DatasetPtr dataset = Open(path);
  ASSERT_TRUE(dataset);
  EXPECT_STREQ(dataset->GetDriver()->GetDescription(), "GTiff");
  ASSERT_EQ(dataset->GetRasterCount(), 2);
  EXPECT_EQ(dataset->GetRasterXSize(), 300);
  EXPECT_EQ(dataset->GetRasterYSize(), 200);
  double geoTransform[6];
  ASSERT_EQ(dataset->GetGeoTransform(geoTransform), CE_None);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(geoTransform[i], kGeoTransform[i]);
  EXPECT_EQ(dataset->GetSpatialRef(), nullptr);

  const IplImage* expected[2] = {first.get(), third.get()};
  for (int b = 1; b <= 2; ++b) {
    GDALRasterBand* band = dataset->GetRasterBand(b);
    int blockX = 0, blockY = 0, hasNoData = 0;
    band->GetBlockSize(&blockX, &blockY);
    EXPECT_EQ(blockX, 128);
    EXPECT_EQ(blockY, 128);
    EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
    EXPECT_EQ(band->GetNoDataValue(&hasNoData), -9999.0);
    EXPECT_TRUE(hasNoData);
    std::vector<float> cells(300 * 200);
    ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, 300, 200, cells.data(), 300, 200, GDT_Float32, 0, 0), CE_None);
    EXPECT_EQ(0, std::memcmp(cells.data(), expected[b - 1]->imageData, cells.size() * sizeof(float)));
  }
}

// One grid, one band; overviews only on request, one level per halving of the larger side down to
// 512 (1500 -> 750 -> 375: factors 2 and 4).
TEST_F(TileBandFile, OneGridOneBandAndOverviewsOnRequest) {
  TemporaryFolder folder("r5");
  ImagePtr grid = Grid(1500, 400, 1);
  ASSERT_TRUE(Written(WriteTileBands({grid.get()}, kGeoTransform, (folder / "0_0.r5").c_str())));
  ASSERT_TRUE(Written(WriteTileBands({grid.get()}, kGeoTransform, (folder / "0_1.r5").c_str(), 1)));
  DatasetPtr plain = Open(folder / "0_0.r5"), withOverviews = Open(folder / "0_1.r5");
  ASSERT_TRUE(plain && withOverviews);
  EXPECT_EQ(plain->GetRasterCount(), 1);
  EXPECT_EQ(plain->GetRasterBand(1)->GetOverviewCount(), 0);
  ASSERT_EQ(withOverviews->GetRasterBand(1)->GetOverviewCount(), 2);
  EXPECT_EQ(withOverviews->GetRasterBand(1)->GetOverview(0)->GetXSize(), 750);
  EXPECT_EQ(withOverviews->GetRasterBand(1)->GetOverview(1)->GetXSize(), 375);
}

// Refusals leave no file, not even a temporary one, and an older file at the path as it was.
TEST_F(TileBandFile, RefusalsLeaveNoFileAndKeepAnOlderOne) {
  TemporaryFolder folder("r5");
  const std::filesystem::path path = folder / "1_1.r5";
  ImagePtr grid = Grid(20, 20, 1);
  ImagePtr eightBitColour(cvCreateImage(cvSize(20, 20), IPL_DEPTH_8U, 3));
  ImagePtr noGdalType(cvCreateImage(cvSize(20, 20), IPL_DEPTH_8S, 1));
  cvZero(noGdalType.get());

  EXPECT_TRUE(Refused(WriteTileBands({}, kGeoTransform, path.c_str())));
  EXPECT_TRUE(Refused(WriteTileBands({nullptr, nullptr}, kGeoTransform, path.c_str())));
  EXPECT_TRUE(Refused(WriteTileBands({grid.get()}, nullptr, path.c_str())));
  EXPECT_TRUE(Refused(WriteTileBands({eightBitColour.get()}, kGeoTransform, path.c_str())));
  EXPECT_TRUE(Refused(WriteTileBands({noGdalType.get()}, kGeoTransform, path.c_str())));
  EXPECT_TRUE(
      WriteFailure(WriteTileBands({grid.get()}, kGeoTransform, (folder / "missing" / "1_1.r5").c_str())));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

  ASSERT_TRUE(Written(WriteTileBands({grid.get()}, kGeoTransform, path.c_str())));
  const auto size = std::filesystem::file_size(path);
  // A path that is a folder cannot take the finished file: the rename fails and the temporary goes.
  std::filesystem::create_directory(folder / "2_2.r5");
  EXPECT_TRUE(
      WriteFailure(WriteTileBands({grid.get(), grid.get()}, kGeoTransform, (folder / "2_2.r5").c_str())));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "2_2.r5"));
  EXPECT_EQ(std::filesystem::file_size(path), size);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Links planted beside the tile (a project received from someone else can carry them): under the
// name the file used to be written to first, and at the tile's own name, to a file outside and to
// a name outside where no file is. Nothing outside is written or created; the tile replaces the link.
// A temporary that a killed run left is swept, a user's file named like one is not.
TEST_F(TileBandFile, PlantedLinksTakeNoWriteOutsideTheFolder) {
  const struct {
    const char* name;
    bool toFile;  // the links point at a file outside, else at a name where none is
  } cases[] = {{"links to files", true}, {"links to nothing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder("r5");
    quivane::testing::CPlantedLinks links;
    const std::filesystem::path path = folder / "5_6.r5";
    for (const char* name : {"5_6.r5.part", "5_6.r5"}) {
      c.toFile ? links.ToFile(folder / name) : links.ToNothing(folder / name);
    }
    const std::string stale = TemporaryPathFor(path.string(), quivane::testing::GoneProcessId(), 77);
    std::ofstream(stale) << "left by a killed run";
    std::ofstream(folder / "5_6.r5.tmp77") << "a user's";
    ImagePtr grid = Grid(40, 30, 1);
    ASSERT_TRUE(Written(WriteTileBands({grid.get()}, kGeoTransform, path.c_str())));
    EXPECT_EQ(links.WrittenOutside(), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    DatasetPtr dataset = Open(path);
    ASSERT_TRUE(dataset);
    EXPECT_EQ(dataset->GetRasterXSize(), 40);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(folder / "5_6.r5.tmp77"));
  }
}
