// The point and grid exports of the project tree: point lists byte for byte from cloud files of
// both versions, the GeoTIFF resampled to a target GSD with its overviews, and the ASCII grid.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include "app/shell/exports/CloudPointExport.h"
#include "app/shell/exports/GridExport.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "testing/CAbortAtPump.h"
#include "testing/ChildProcess.h"
#include "testing/CommaLocale.h"
#include "testing/FileContent.h"
#include "testing/PlantedLinks.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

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
  double x, y, z;      // relative to the file's lower bounds
  unsigned char c[3];  // the first array's bytes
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
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(PointExport, ListsAbsoluteCoordinatesFileAfterFileInBothFormats) {
  TemporaryFolder folder("points");
  const fs::path grid = folder / "Grid";
  WriteCloud(grid / "0_0.cloud", 500000.0, 5000000.0, 100.0,
             {{1.5, 2.25, 3.0, {10, 20, 30}}, {0, 0, 0, {255, 0, 7}}});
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

TEST(PointExport, CldFilesAreTakenBeforeCloudFilesAndColoursComeFromThreeBytesOrOneGreyByte) {
  TemporaryFolder folder("points");
  const fs::path grid = folder / "Grid";
  WriteCloud(grid / "old.cloud", 0, 0, 0, {{1, 1, 1, {9, 9, 9}}});
  WriteCloud(grid / "a.cld", 10, 20, 30, {{1, 2, 3, {4, 5, 6}}}, "NIRRG", 3);  // colour under another name
  WriteCloud(grid / "b.cld", 10, 20, 30, {{0, 0, 0, {77, 0, 0}}}, "PAN", 1);   // a grey cloud
  WriteCloud(grid / "c.cld", 10, 20, 30, {{0, 0, 1, {50, 60, 0}}}, "Q", 2);    // no colour at all
  const std::vector<fs::path> files = CollectCloudFiles(grid);
  ASSERT_EQ(files, (std::vector<fs::path>{grid / "a.cld", grid / "b.cld", grid / "c.cld"}));
  EXPECT_EQ(ExportCloudPoints(files, folder / "out.xyz", PointListFormat::XYZRGB, nullptr), 3);
  EXPECT_EQ(FileContent(folder / "out.xyz"),
            "11.000000 22.000000 33.000000 4 5 6\n"
            "10.000000 20.000000 30.000000 77 77 77\n"
            "10.000000 20.000000 31.000000 0 0 0\n");
}

TEST(PointExport, AnUnwritableOutputFailsAndUnreadableCloudsAreSkipped) {
  TemporaryFolder folder("points");
  WriteCloud(folder / "Grid" / "0_0.cloud", 0, 0, 0, {{1, 1, 1, {1, 1, 1}}});
  std::ofstream(folder / "Grid" / "1_0.cloud") << "broken";
  const std::vector<fs::path> files = CollectCloudFiles(folder / "Grid");
  EXPECT_EQ(ExportCloudPoints(files, folder / "missing" / "out.xyz", PointListFormat::XYZ, nullptr), -1);
  EXPECT_FALSE(fs::exists(folder / "missing"));
  // Swept by the next export: what a killed one left; kept: a user's files named like temporaries.
  std::ofstream(TemporaryPathFor((folder / "out.xyz").string(), quivane::testing::GoneProcessId(), 123))
      << "left";
  for (const char* name : {"out.xyz.tmp5", "out.xyz.part"}) std::ofstream(folder / name) << "a user's";
  EXPECT_EQ(ExportCloudPoints(files, folder / "out.xyz", PointListFormat::XYZ, nullptr), 1);
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<fs::path>{"Grid", "out.xyz", "out.xyz.part", "out.xyz.tmp5"}))
      << "a temporary was left or a user's file swept";
}

// A list that would be written over one of the cloud files it reads, however that file is named
// (a relative form, a symbolic or a hard link), is refused in both formats and the file kept.
TEST(PointExport, ATargetThatIsACloudFileIsRefusedAndTheFileKept) {
  TemporaryFolder folder("points");
  const fs::path tile = folder / "Grid" / "1_0.cld";
  WriteCloud(folder / "Grid" / "0_0.cld", 0, 0, 0, {{1, 1, 1, {1, 1, 1}}});
  WriteCloud(tile, 10, 0, 0, {{2, 2, 2, {2, 2, 2}}});
  fs::create_symlink(tile, folder / "linked.cld");
  fs::create_hard_link(tile, folder / "hard.xyz");
  const std::string before = FileContent(tile);
  const std::vector<fs::path> files = CollectCloudFiles(folder / "Grid");
  for (const fs::path& target :
       {tile, folder / "Grid" / "." / "1_0.cld", folder / "linked.cld", folder / "hard.xyz"}) {
    for (const PointListFormat format : {PointListFormat::XYZ, PointListFormat::XYZRGB}) {
      EXPECT_EQ(ExportCloudPoints(files, target, format, nullptr), kPointListIsACloudFile) << target;
      EXPECT_TRUE(FileContent(tile) == before) << target;
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "Grid"), fs::directory_iterator()), 2);
  EXPECT_STRNE(PointExportFailureText(kPointListIsACloudFile), PointExportFailureText(kPointListNotWritten));
}

// Links planted beside the list (a project received from someone else can carry them): under the
// name the list used to be written to first, and at the list's own name. Neither file they point
// to is written; the list replaces the link at its name.
TEST(PointExport, PlantedLinksTakeNoWriteOutsideTheFolder) {
  TemporaryFolder folder("points"), outside("outside");
  WriteCloud(folder / "Grid" / "0_0.cld", 0, 0, 0, {{1, 1, 1, {1, 1, 1}}});
  std::ofstream(outside / "a.txt") << "outside a";
  std::ofstream(outside / "b.txt") << "outside b";
  fs::create_symlink(outside / "a.txt", folder / "out.xyz.part");
  fs::create_symlink(outside / "b.txt", folder / "out.xyz");
  EXPECT_EQ(ExportCloudPoints(CollectCloudFiles(folder / "Grid"), folder / "out.xyz", PointListFormat::XYZ,
                              nullptr),
            1);
  EXPECT_EQ(FileContent(outside / "a.txt"), "outside a");
  EXPECT_EQ(FileContent(outside / "b.txt"), "outside b");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "out.xyz")));
  EXPECT_EQ(FileContent(folder / "out.xyz"), "1.000000 1.000000 1.000000\n");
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
      {100, 60, 1.0, 17.0, true, 6, 4},     // 60 / 17 = 3.53: 4 rows
      {1365, 21, 1.0, 2.5, true, 546, 9},   // 21 / 2.5 = 8.4: a ninth row covers the last one
      {100, 60, 0.1, 0.3, true, 34, 20},    // 60 x 0.1 / 0.3 is 20 but for the division's rounding
      {100, 60, 1.0, 20.0, false, 0, 0},    // 3 rows
      {100, 60, 1.0, 0.0, false, 0, 0},          {100, 60, 1.0, -1.0, false, 0, 0},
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
      {512, 100, {}},  {513, 100, {}},    {1024, 1024, {}},   {1025, 10, {}},
      {10, 1026, {2}}, {1026, 1026, {2}}, {4000, 20, {2, 4}}, {4104, 1, {2, 4, 8}},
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
  const char* wkt =
      "PROJCS[\"WGS 84 / UTM zone 32N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\","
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
  EXPECT_FLOAT_EQ(at(40, 30), 100.0f + 0.5f * 20 + 0.25f * 15);  // corner (1020, 1985): cell (20, 15)
  EXPECT_FLOAT_EQ(at(41, 31), 100.0f + 0.5f * 20.5f + 0.25f * 15.5f);
  EXPECT_FLOAT_EQ(at(0, 0), 100.0f);                              // the source's corner cell
  EXPECT_FLOAT_EQ(at(199, 60), 100.0f + 0.5f * 99 + 0.25f * 30);  // past the last column: its cells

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
  EXPECT_EQ(ExportGridToGTiff(source, folder / "x.gtif", 500.0, CString(), nullptr),
            GridExportResult::InvalidGsd);
  EXPECT_EQ(ExportGridToGTiff(source, folder / "no" / "x.gtif", 1.0, CString(), nullptr),
            GridExportResult::CannotWrite);
  EXPECT_FALSE(fs::exists(folder / "x.gtif"));
}

TEST(GridExport, AsciiGridIsGdalsPlainCopy) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  const fs::path source = folder / "a_DSM.gtif";
  ladrimo::testing::WriteGrid(source, 7, 5, 300.0, 800.0, 2.0, [](int c, int r) {
    return r == 2 && c == 3 ? -9999.0f : static_cast<float>(c + 10 * r);
  });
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
  EXPECT_EQ(ExportGridToAsciiGrid(folder / "none.gtif", folder / "b.asc", nullptr),
            GridExportResult::CannotRead);
}

// The ASCII copy reports through GDAL's progress on windows, as GDAL's other writes do: the bar
// and the window move once per new percentage, not at each of GDAL's reports (one per row here).
TEST(GridExport, AsciiGridProgressMovesOncePerPercentage) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  ladrimo::testing::WriteGrid(folder / "a_DSM.gtif", 3, 1000, 0.0, 1000.0, 1.0,
                              [](int c, int r) { return float(c + r); });
  CHeadlessProgressCtrl progress;
  int unused = 0;
  quivane::testing::CAbortAtPump pumps(&unused);
  ASSERT_EQ(ExportGridToAsciiGrid(folder / "a_DSM.gtif", folder / "out.asc", &progress),
            GridExportResult::Done);
  // 100 percentages, and the range, the two pumps before the copy and the reset after it.
  EXPECT_LE(progress.GetPositionUpdateCount(), 100 + 2);
  EXPECT_LE(pumps.Pumps(), 100 + 3);
  EXPECT_GE(pumps.Pumps(), 100);
  int lower = -1, upper = -1;
  progress.GetRange(lower, upper);
  EXPECT_EQ(upper, 100);
  EXPECT_EQ(progress.GetPos(), 0);
}

namespace {

constexpr float kNoData = -9999.0f;

struct Grid {
  int width = 0, height = 0;
  double transform[6] = {};
  std::vector<float> cells;
  float At(int c, int r) const { return cells[static_cast<size_t>(r) * width + c]; }
};

Grid ReadGrid(const fs::path& path) {
  Grid grid;
  GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  EXPECT_NE(dataset, nullptr) << path;
  if (!dataset) return grid;
  grid.width = dataset->GetRasterXSize();
  grid.height = dataset->GetRasterYSize();
  dataset->GetGeoTransform(grid.transform);
  grid.cells.resize(static_cast<size_t>(grid.width) * grid.height);
  EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid.width, grid.height, grid.cells.data(),
                                                grid.width, grid.height, GDT_Float32, 0, 0),
            CE_None);
  GDALClose(dataset);
  return grid;
}

// A DSM of 60 x 40 cells of 2 m, a tilted plane with what a DSM has: no-data along its western
// edge and its northern corner, a large hole, and single missing cells.
float DsmWithHoles(int c, int r) {
  if (c == 0 || (c + r < 6) || (c >= 20 && c < 31 && r >= 12 && r < 19) || (c * 7 + r * 13) % 23 == 0)
    return kNoData;
  return static_cast<float>(300.0 + 0.37 * c - 0.21 * r + 0.01 * ((c * r) % 7));
}

void WriteDsmWithHoles(const fs::path& path) {
  ladrimo::testing::WriteGrid(path, 60, 40, 500000.0, 5000080.0, 2.0, DsmWithHoles);
}

}  // namespace

// A coarser cell that does not divide the source (2.5 m from 1 m over 1365 x 21 cells): the output
// covers the source's whole extent, and its last row, over the source's last row, has its heights
// (it used to be left out: 546 cells).
TEST(GridExport, ACoarserGsdCoversTheWholeSourceToItsLastRowAndColumn) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  const struct {
    int width, height;
    double target;
  } cases[] = {{1365, 21, 2.5}, {22, 13, 3.0}, {30, 31, 7.0}};
  for (const auto& c : cases) {
    const fs::path source = folder / "a_DSM.gtif", path = folder / "out.gtif";
    ladrimo::testing::WriteGrid(source, c.width, c.height, 500000.0, 5000000.0, 1.0, [](int col, int row) {
      return static_cast<float>(100.0 + 0.1 * col - 0.2 * row);
    });
    ASSERT_EQ(ExportGridToGTiff(source, path, c.target, CString(), nullptr), GridExportResult::Done)
        << c.width;
    const Grid output = ReadGrid(path);
    EXPECT_GE(output.width * c.target, c.width) << c.width;
    EXPECT_LT((output.width - 1) * c.target, c.width) << c.width;
    EXPECT_GE(output.height * c.target, c.height) << c.width;
    EXPECT_LT((output.height - 1) * c.target, c.height) << c.width;
    int lastRow = 0, lastColumn = 0;
    for (int i = 0; i < output.width; ++i) lastRow += output.At(i, output.height - 1) != kNoData;
    for (int j = 0; j < output.height; ++j) lastColumn += output.At(output.width - 1, j) != kNoData;
    EXPECT_EQ(lastRow, output.width) << c.width;
    EXPECT_EQ(lastColumn, output.height) << c.width;
  }
}

TEST(GridExport, AtTheSourceGsdEveryCellIsCopiedEdgesAndHolesIncluded) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  WriteDsmWithHoles(folder / "a_DSM.gtif");
  ASSERT_EQ(ExportGridToGTiff(folder / "a_DSM.gtif", folder / "out.gtif", 2.0, CString(), nullptr),
            GridExportResult::Done);
  const Grid source = ReadGrid(folder / "a_DSM.gtif"), output = ReadGrid(folder / "out.gtif");
  ASSERT_EQ(output.width, source.width);
  ASSERT_EQ(output.height, source.height);
  EXPECT_EQ(std::vector<double>(output.transform, output.transform + 6),
            std::vector<double>(source.transform, source.transform + 6));
  int differing = 0, valid = 0;
  for (size_t i = 0; i < source.cells.size(); ++i) {
    differing += output.cells[i] != source.cells[i];
    valid += source.cells[i] != kNoData;
  }
  EXPECT_EQ(differing, 0) << "of " << source.cells.size() << " cells, " << valid << " valid";
}

TEST(GridExport, AtOtherGsdsEveryCellOverValidDataHasAHeightFromItsNeighbourhood) {
  // Output cell (c, r) covers source cells [c k, (c + 1) k) x [r k, (r + 1) k), k = target / source
  // GSD, and its height stands at its upper-left corner (c k, r k): when it covers a valid source
  // cell it has a height, and that height lies within the heights of the source cells around it.
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  WriteDsmWithHoles(folder / "a_DSM.gtif");
  const Grid source = ReadGrid(folder / "a_DSM.gtif");
  for (double gsd : {1.0, 1.5, 3.0, 4.0, 7.3}) {
    const fs::path path = folder / ("out" + std::to_string(gsd) + ".gtif");
    ASSERT_EQ(ExportGridToGTiff(folder / "a_DSM.gtif", path, gsd, CString(), nullptr), GridExportResult::Done)
        << gsd;
    const Grid output = ReadGrid(path);
    const double k = gsd / 2.0;
    int lost = 0, invented = 0, covering = 0;
    for (int r = 0; r < output.height; ++r) {
      for (int c = 0; c < output.width; ++c) {
        // The source cells the output cell covers, and those around its corner.
        const int c0 = static_cast<int>(std::floor(c * k)), r0 = static_cast<int>(std::floor(r * k));
        const int c1 = std::max(c0 + 1, static_cast<int>(std::ceil((c + 1) * k)) - 1);
        const int r1 = std::max(r0 + 1, static_cast<int>(std::ceil((r + 1) * k)) - 1);
        bool covers = false;
        float lowest = INFINITY, highest = -INFINITY;
        for (int y = r0; y <= r1 && y < source.height; ++y) {
          for (int x = c0; x <= c1 && x < source.width; ++x) {
            const float h = source.At(x, y);
            if (h == kNoData) continue;
            const bool covered = x < (c + 1) * k && y < (r + 1) * k;
            covers = covers || covered;
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
          }
        }
        covering += covers;
        const float v = output.At(c, r);
        if (covers && v == kNoData) ++lost;
        if (v != kNoData && !(v >= lowest - 1e-3f && v <= highest + 1e-3f)) ++invented;
      }
    }
    EXPECT_GT(covering, output.width * output.height / 2) << gsd;
    EXPECT_EQ(lost, 0) << "GSD " << gsd << ": cells over valid data made no-data";
    EXPECT_EQ(invented, 0) << "GSD " << gsd << ": heights from nowhere near";
  }
}

TEST(GridExport, ATargetThatIsTheSourceIsRefusedAndTheSourceKept) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  const fs::path source = folder / "area" / "area_DSM.gtif";
  WriteDsmWithHoles(source);
  fs::create_symlink(source, folder / "linked.gtif");
  fs::create_hard_link(source, folder / "hard.gtif");
  const std::string before = FileContent(source);
  for (const fs::path& target :
       {source, folder / "area" / "." / "area_DSM.gtif", folder / "linked.gtif", folder / "hard.gtif"}) {
    EXPECT_EQ(ExportGridToGTiff(source, target, 4.0, CString(), nullptr), GridExportResult::SameAsSource)
        << target;
    EXPECT_EQ(ExportGridToAsciiGrid(source, target, nullptr), GridExportResult::SameAsSource) << target;
    EXPECT_TRUE(FileContent(source) == before) << target;
  }
  EXPECT_STRNE(GridExportFailureText(GridExportResult::SameAsSource), "");
}

TEST(GridExport, AFailedWriteKeepsTheOlderFileAndLeavesNothingElse) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("grids");
  const fs::path source = folder / "a_DSM.gtif";
  ladrimo::testing::WriteGrid(source, 300, 300, 0.0, 300.0, 1.0, [](int c, int r) { return float(c + r); });
  for (const char* name : {"old.gtif", "old.asc", "old.prj"})
    std::ofstream(folder / name) << "an older export";
  const auto files = [&folder] {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<fs::path> before = files();
  {
    quivane::testing::CFileSizeLimit full(64 * 1024);  // a full disk for every file of this process
    ASSERT_TRUE(full.Active());
    EXPECT_EQ(ExportGridToGTiff(source, folder / "old.gtif", 1.0, CString(), nullptr),
              GridExportResult::CannotWrite);
    EXPECT_EQ(ExportGridToAsciiGrid(source, folder / "old.asc", nullptr), GridExportResult::CannotWrite);
  }
  for (const char* name : {"old.gtif", "old.asc", "old.prj"})
    EXPECT_EQ(FileContent(folder / name), "an older export");
  EXPECT_EQ(files(), before);
}

namespace {

// Gives a grid file a projection (UTM 33 north).
bool SetUtmProjection(const fs::path& path) {
  OGRSpatialReference utm;
  if (utm.importFromEPSG(32633) != OGRERR_NONE) return false;
  const GDALDatasetUniquePtr grid(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
  return grid && grid->SetSpatialRef(&utm) == CE_None;
}

}  // namespace

// Links planted beside a grid export (a project received from someone else can carry them): under
// the names its files are first written to (the grid and the ASCII grid's .prj) and at their own
// names, to files outside and to names outside where no file is. Nothing outside is written or
// created, and the export replaces the links at its names.
TEST(GridExport, PlantedLinksTakeNoWriteOutsideTheFolder) {
  ladrimo::testing::RegisterGdal();
  const struct {
    const char* name;
    std::vector<const char*> links;
    std::function<GridExportResult(const fs::path& source, const fs::path& target)> write;
  } exports[] = {
      {"out.gtif",
       {"out.part.gtif", "out.gtif"},
       [](const fs::path& source, const fs::path& target) {
         return ExportGridToGTiff(source, target, 2.0, CString(), nullptr);
       }},
      {"out.asc",
       {"out.part.asc", "out.part.prj", "out.asc", "out.prj"},
       [](const fs::path& source, const fs::path& target) {
         return ExportGridToAsciiGrid(source, target, nullptr);
       }},
  };
  for (const auto& e : exports) {
    for (const bool toFile : {true, false}) {
      SCOPED_TRACE(std::string(e.name) + (toFile ? ", links to files" : ", links to nothing"));
      TemporaryFolder folder("grid-links");
      const fs::path source = folder / "a_DSM.gtif";
      ladrimo::testing::WriteGrid(source, 7, 5, 300.0, 800.0, 2.0, [](int c, int r) { return float(c + r); });
      ASSERT_TRUE(SetUtmProjection(source));  // the ASCII grid gets its .prj
      quivane::testing::CPlantedLinks links;
      for (const char* name : e.links) toFile ? links.ToFile(folder / name) : links.ToNothing(folder / name);
      ASSERT_EQ(e.write(source, folder / e.name), GridExportResult::Done);
      EXPECT_EQ(links.WrittenOutside(), "");
      for (const char* name : e.links) {
        if (std::string(name).find(".part") == std::string::npos) {
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / name))) << name << " is still a link";
        }
      }
      const GDALDatasetUniquePtr grid(
          GDALDataset::Open((folder / e.name).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
      ASSERT_TRUE(grid);
      EXPECT_EQ(grid->GetRasterXSize(), 7);
    }
  }
}

TEST(TextExports, WriteDecimalPointsUnderACommaLocale) {
  ladrimo::testing::RegisterGdal();
  TemporaryFolder folder("text"), locale("comma");
  WriteCloud(folder / "Grid" / "0_0.cloud", 500000.25, 5000000.5, 100.125, {{1.5, 2.25, 3.0, {10, 20, 30}}});
  ladrimo::testing::WriteGrid(folder / "a_DSM.gtif", 4, 4, 500000.5, 5000004.5, 0.25,
                              [](int c, int r) { return 100.5f + 0.25f * c + r; });
  const std::string comma = quivane::testing::SetCommaNumericLocale(locale.Path());
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  const std::vector<fs::path> clouds = CollectCloudFiles(folder / "Grid");
  const long long xyz = ExportCloudPoints(clouds, folder / "out.xyz", PointListFormat::XYZ, nullptr);
  const long long xyzrgb = ExportCloudPoints(clouds, folder / "out.xyzrgb", PointListFormat::XYZRGB, nullptr);
  const GridExportResult ascii = ExportGridToAsciiGrid(folder / "a_DSM.gtif", folder / "out.asc", nullptr);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(xyz, 1);
  EXPECT_EQ(xyzrgb, 1);
  ASSERT_EQ(ascii, GridExportResult::Done);
  EXPECT_EQ(FileContent(folder / "out.xyz"), "500001.750000 5000002.750000 103.125000\n") << comma;
  EXPECT_EQ(FileContent(folder / "out.xyzrgb"), "500001.750000 5000002.750000 103.125000 10 20 30\n")
      << comma;
  const std::string grid = FileContent(folder / "out.asc");
  EXPECT_EQ(grid.find(','), std::string::npos) << grid;
  EXPECT_NE(grid.find("cellsize     0.25"), std::string::npos) << grid;
  EXPECT_NE(grid.find("100.75"), std::string::npos) << grid;
}
