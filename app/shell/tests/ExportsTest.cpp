// The point and grid exports of the project tree: point lists byte for byte from cloud files of
// both versions, the GeoTIFF resampled to a target GSD with its overviews, and the ASCII grid.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "app/shell/exports/CloudPointExport.h"
#include "app/shell/exports/GridExport.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::FileContent;
using quivane::testing::TemporaryFolder;

namespace {

using Bytes = std::vector<unsigned char>;

void Append(Bytes& bytes, const void* value, size_t size) {  // the test host is little-endian
  const auto* begin = static_cast<const unsigned char*>(value);
  bytes.insert(bytes.end(), begin, begin + size);
}
void AppendInt(Bytes& bytes, int32_t value) { Append(bytes, &value, 4); }
void AppendDouble(Bytes& bytes, double value) { Append(bytes, &value, 8); }

struct Point {
  double x, y, z;       // relative to the file's lower bounds
  unsigned char c[3];   // the first array's bytes
};

// A cloud file as the library writes it: version 100 (".cloud", colours "RGB") or version 200
// (".cld", one named array of `components` bytes per point).
void WriteCloud(const fs::path& path, double minX, double minY, double minZ, const std::vector<Point>& points,
                const char* arrayName = "RGB", int components = 3) {
  Bytes bytes;
  const bool v200 = path.extension() == ".cld";
  if (v200) AppendInt(bytes, 200);
  for (double bound : {minX, minX + 10, minY, minY + 10, minZ, minZ + 10}) AppendDouble(bytes, bound);
  AppendInt(bytes, static_cast<int32_t>(points.size()));
  if (v200) {
    AppendInt(bytes, 1);
    Bytes name(256, 0);
    std::memcpy(name.data(), arrayName, std::strlen(arrayName));
    bytes.insert(bytes.end(), name.begin(), name.end());
    AppendInt(bytes, components);
  }
  for (const Point& p : points) {
    AppendDouble(bytes, p.x);
    AppendDouble(bytes, p.y);
    AppendDouble(bytes, p.z);
    Append(bytes, p.c, static_cast<size_t>(v200 ? components : 3));
  }
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(PointExport, ListsAbsoluteCoordinatesFileAfterFileInBothFormats) {
  TemporaryFolder folder("points");
  const fs::path grid = folder / "Grid";
  WriteCloud(grid / "0_0.cloud", 500000.0, 5000000.0, 100.0, {{1.5, 2.25, 3.0, {10, 20, 30}}, {0, 0, 0, {255, 0, 7}}});
  WriteCloud(grid / "1_0.cloud", 500100.0, 5000000.0, 90.0, {{0.125, 9.5, 0.5, {1, 2, 3}}});
  const std::vector<fs::path> files = CollectCloudFiles(grid);
  ASSERT_EQ(files.size(), 2u);

  CHeadlessProgressCtrl progress;
  EXPECT_EQ(ExportCloudPoints(files, folder / "out.xyz", PointListFormat::XYZ, &progress), 3);
  EXPECT_EQ(FileContent(folder / "out.xyz"),
            "500001.500000 5000002.250000 103.000000\n"
            "500000.000000 5000000.000000 100.000000\n"
            "500100.125000 5000009.500000 90.500000\n");
  EXPECT_EQ(progress.GetPos(), 0);
  int lower = -1, upper = -1;
  progress.GetRange(lower, upper);
  EXPECT_EQ(upper, 2);

  EXPECT_EQ(ExportCloudPoints(files, folder / "out.rgb.xyz", PointListFormat::XYZRGB, nullptr), 3);
  EXPECT_EQ(FileContent(folder / "out.rgb.xyz"),
            "500001.500000 5000002.250000 103.000000 10 20 30\n"
            "500000.000000 5000000.000000 100.000000 255 0 7\n"
            "500100.125000 5000009.500000 90.500000 1 2 3\n");
}

TEST(PointExport, CldFilesAreTakenBeforeCloudFilesAndColoursComeFromAnyThreeByteArray) {
  TemporaryFolder folder("points");
  const fs::path grid = folder / "Grid";
  WriteCloud(grid / "old.cloud", 0, 0, 0, {{1, 1, 1, {9, 9, 9}}});
  WriteCloud(grid / "a.cld", 10, 20, 30, {{1, 2, 3, {4, 5, 6}}}, "NIRRG", 3);   // colour under another name
  WriteCloud(grid / "b.cld", 10, 20, 30, {{0, 0, 0, {77, 0, 0}}}, "Q", 1);      // no colour at all
  const std::vector<fs::path> files = CollectCloudFiles(grid);
  ASSERT_EQ(files, (std::vector<fs::path>{grid / "a.cld", grid / "b.cld"}));
  EXPECT_EQ(ExportCloudPoints(files, folder / "out.xyz", PointListFormat::XYZRGB, nullptr), 2);
  EXPECT_EQ(FileContent(folder / "out.xyz"),
            "11.000000 22.000000 33.000000 4 5 6\n"
            "10.000000 20.000000 30.000000 0 0 0\n");
}

TEST(PointExport, AnUnwritableOutputFailsAndUnreadableCloudsAreSkipped) {
  TemporaryFolder folder("points");
  WriteCloud(folder / "Grid" / "0_0.cloud", 0, 0, 0, {{1, 1, 1, {1, 1, 1}}});
  std::ofstream(folder / "Grid" / "1_0.cloud") << "broken";
  const std::vector<fs::path> files = CollectCloudFiles(folder / "Grid");
  EXPECT_EQ(ExportCloudPoints(files, folder / "missing" / "out.xyz", PointListFormat::XYZ, nullptr), -1);
  EXPECT_FALSE(fs::exists(folder / "missing"));
  EXPECT_EQ(ExportCloudPoints(files, folder / "out.xyz", PointListFormat::XYZ, nullptr), 1);
  EXPECT_FALSE(fs::exists(folder / "out.xyz.part"));
}

TEST(GridExport, OutputSizesAtATargetGsd) {
  const struct {
    int width, height;
    double source, target;
    bool accepted;
    int outWidth, outHeight;
  } cases[] = {
      {100, 60, 1.0, 1.0, true, 100, 60},   // the source's own size
      {100, 61, 1.0, 2.0, true, 50, 31},    // halved, rounded to nearest (30.5 up)
      {100, 60, 1.0, 0.5, true, 200, 120},  // doubled
      {100, 60, 1.0, 17.0, true, 6, 4},     // 60 / 17 = 3.53 rounds to 4 rows
      {100, 60, 1.0, 20.0, false, 0, 0},    // 3 rows
      {100, 60, 1.0, 0.0, false, 0, 0},     {100, 60, 1.0, -1.0, false, 0, 0},
      {100, 60, 1.0, std::nan(""), false, 0, 0},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    const bool accepted = GridExportSize(c.width, c.height, c.source, c.target, w, h) != FALSE;
    EXPECT_EQ(accepted, c.accepted) << c.target;
    if (c.accepted) {
      EXPECT_EQ(w, c.outWidth) << c.target;
      EXPECT_EQ(h, c.outHeight) << c.target;
    }
  }
}

TEST(GridExport, OverviewFactorsFollowTheLongerSide) {
  const struct {
    int width, height;
    std::vector<int> factors;
  } cases[] = {
      {512, 100, {}}, {513, 100, {}}, {1024, 1024, {}}, {1025, 10, {}}, {10, 1026, {2}}, {1026, 1026, {2}},
      {4000, 20, {2, 4}}, {4104, 1, {2, 4, 8}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GridOverviewFactors(c.width, c.height), c.factors) << c.width << " x " << c.height;
  }
}

TEST(GridExport, GeoTiffAtHalfTheGsdHoldsTheInterpolatedHeights) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  const fs::path source = folder / "a_DSM.gtif";
  // A plane: bilinear interpolation gives it back exactly.
  ladrimo::testing::WriteGrid(source, 100, 60, 1000.0, 2000.0, 1.0,
                              [](int c, int r) { return static_cast<float>(100.0 + 0.5 * c + 0.25 * r); });
  int width = 0, height = 0;
  double gsd = 0;
  ASSERT_TRUE(ReadGridGeometry(source, width, height, gsd));
  EXPECT_EQ(gsd, 1.0);
  CHeadlessProgressCtrl progress;
  const char* wkt = "PROJCS[\"WGS 84 / UTM zone 32N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\","
                    "6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
                    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER["
                    "\"central_meridian\",9],PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],"
                    "PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]";
  ASSERT_EQ(ExportGridToGTiff(source, folder / "out.gtif", 0.5, wkt, &progress), GridExportResult::Done);
  EXPECT_EQ(progress.GetPos(), 0);

  GDALDataset* output = GDALDataset::Open((folder / "out.gtif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetRasterXSize(), 200);
  EXPECT_EQ(output->GetRasterYSize(), 120);
  double g[6];
  output->GetGeoTransform(g);
  EXPECT_EQ(std::vector<double>(g, g + 6), (std::vector<double>{1000.0, 0.5, 0.0, 2000.0, 0.0, -0.5}));
  EXPECT_NE(std::string(output->GetProjectionRef()).find("UTM zone 32N"), std::string::npos);
  GDALRasterBand* band = output->GetRasterBand(1);
  EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
  EXPECT_EQ(band->GetNoDataValue(), -9999.0);
  int blockX = 0, blockY = 0;
  band->GetBlockSize(&blockX, &blockY);
  EXPECT_EQ(blockX, 256);
  EXPECT_EQ(blockY, 256);
  EXPECT_EQ(band->GetOverviewCount(), 0);
  const auto at = [band](int c, int r) {
    float v = 0;
    EXPECT_EQ(band->RasterIO(GF_Read, c, r, 1, 1, &v, 1, 1, GDT_Float32, 0, 0), CE_None);
    return v;
  };
  EXPECT_FLOAT_EQ(at(40, 30), 100.0f + 0.5f * 20 + 0.25f * 15);   // corner (1020, 1985): cell (20, 15)
  EXPECT_FLOAT_EQ(at(41, 31), 100.0f + 0.5f * 20.5f + 0.25f * 15.5f);
  EXPECT_EQ(at(0, 0), -9999.0f);    // within 5 cells of the border
  EXPECT_EQ(at(199, 60), -9999.0f);
  GDALClose(output);
}

TEST(GridExport, LargeOutputsGetOverviewsAndFailuresAreNamed) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  const fs::path source = folder / "a_DTM.gtif";
  ladrimo::testing::WriteGrid(source, 1026, 12, 0.0, 12.0, 1.0, [](int, int) { return 5.0f; });
  ASSERT_EQ(ExportGridToGTiff(source, folder / "out.gtif", 1.0, CString(), nullptr), GridExportResult::Done);
  GDALDataset* output = GDALDataset::Open((folder / "out.gtif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetRasterBand(1)->GetOverviewCount(), 1);
  EXPECT_EQ(std::string(output->GetProjectionRef()), "");
  GDALClose(output);

  EXPECT_EQ(ExportGridToGTiff(folder / "none.gtif", folder / "x.gtif", 1.0, CString(), nullptr),
            GridExportResult::CannotRead);
  EXPECT_EQ(ExportGridToGTiff(source, folder / "x.gtif", 500.0, CString(), nullptr), GridExportResult::InvalidGsd);
  EXPECT_EQ(ExportGridToGTiff(source, folder / "no" / "x.gtif", 1.0, CString(), nullptr),
            GridExportResult::CannotWrite);
  EXPECT_FALSE(fs::exists(folder / "x.gtif"));
}

TEST(GridExport, AsciiGridIsGdalsPlainCopy) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  const fs::path source = folder / "a_DSM.gtif";
  ladrimo::testing::WriteGrid(source, 7, 5, 300.0, 800.0, 2.0,
                              [](int c, int r) { return r == 2 && c == 3 ? -9999.0f : static_cast<float>(c + 10 * r); });
  CHeadlessProgressCtrl progress;
  ASSERT_EQ(ExportGridToAsciiGrid(source, folder / "out.asc", &progress), GridExportResult::Done);
  GDALDataset* input = GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  GDALDataset* reference = GetGDALDriverManager()->GetDriverByName("AAIGrid")->CreateCopy(
      (folder / "reference.asc").c_str(), input, FALSE, nullptr, nullptr, nullptr);
  GDALClose(reference);
  GDALClose(input);
  EXPECT_EQ(FileContent(folder / "out.asc"), FileContent(folder / "reference.asc"));
  EXPECT_EQ(FileContent(folder / "out.asc").rfind("ncols        7", 0), 0u);
  EXPECT_EQ(progress.GetPos(), 0);
  EXPECT_EQ(ExportGridToAsciiGrid(folder / "none.gtif", folder / "b.asc", nullptr), GridExportResult::CannotRead);
}
