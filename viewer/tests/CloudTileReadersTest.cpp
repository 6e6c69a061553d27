// The viewer's readers of cloud tiles: sample sizes, layouts, band selection, confidence and
// damaged files.
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mfc/AtomicFile.h"
#include "testing/ChildProcess.h"
#include "testing/CommaLocale.h"
#include "testing/FileContent.h"
#include "testing/PlantedLinks.h"
#include "testing/TemporaryFolder.h"
#include "viewer/io/CloudTileReaders.h"
#include "viewer/io/SamplingOrder.h"
#include "viewer/io/TileExport.h"
#include "viewer/tests/CloudFileFixture.h"

namespace {

using quivane::testing::TemporaryFolder;
using Selection = std::vector<SensorTypeBandIndex>;

const Selection kRGB = {{SENSOR_RGB, 0}, {SENSOR_RGB, 1}, {SENSOR_RGB, 2}};

vtkSmartPointer<vtkPolyData> Adopt(vtkPolyData* cloud) { return vtkSmartPointer<vtkPolyData>::Take(cloud); }

vtkSmartPointer<vtkPolyData> EmptyTarget() {
  auto target = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto vertices = vtkSmartPointer<vtkCellArray>::New();
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  target->SetPoints(points);
  target->SetVerts(vertices);
  target->GetPointData()->SetScalars(colours);
  return target;
}

std::vector<int> Colour(vtkPolyData* cloud, vtkIdType i, const char* name = "RGB") {
  vtkDataArray* array = cloud->GetPointData()->GetArray(name);
  std::vector<int> colour;
  for (int c = 0; c < array->GetNumberOfComponents(); ++c)
    colour.push_back(static_cast<int>(array->GetComponent(i, c)));
  return colour;
}

class CloudTileReadersTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const CloudFixture& fixture, long truncateTo = -1) {
    const std::string path = (m_folder / name).string();
    EXPECT_TRUE(WriteCloudFixture(path, fixture, truncateTo));
    return path;
  }
  TemporaryFolder m_folder{"viewer-readers"};
};

TEST_F(CloudTileReadersTest, SampleHoldsTheFirstMaxOneNOverStepRecords) {
  struct Case {
    int points;
    int step;
    int expected;
  } cases[] = {{10, 20, 1}, {1000, 3, 333}, {1000, 1, 1000}, {7, 7, 1}, {7, 2, 3}};
  for (const Case& c : cases) {
    const std::string path = Write("sample.cld", MakeSequenceFixture(200, c.points));
    double bounds[6], origin[3];
    auto cloud = Adopt(ReadCloudTileBands(path.c_str(), c.step, bounds, kRGB, origin));
    ASSERT_NE(cloud, nullptr) << c.points << " / " << c.step;
    EXPECT_EQ(cloud->GetNumberOfPoints(), c.expected) << c.points << " / " << c.step;
    EXPECT_EQ(cloud->GetNumberOfVerts(), c.expected);
    // The sample is the prefix of the file: the last point read is record m - 1.
    double last[3];
    cloud->GetPoint(c.expected - 1, last);
    EXPECT_DOUBLE_EQ(last[1], 2.0 * (c.expected - 1));
    auto target = EmptyTarget();
    EXPECT_EQ(AppendCloudTile(path.c_str(), c.step, 0, target, origin, kRGB), c.expected);
  }
}

TEST_F(CloudTileReadersTest, LayoutFollowsExtensionWithoutCaseAndVersion) {
  // The same records of version-100 layout, read through names and versions that select it.
  CloudFixture v100 = MakeSequenceFixture(100, 4);
  v100.bounds[0] = 1000;
  v100.bounds[2] = 2000;
  v100.bounds[4] = 50;
  struct Case {
    const char* name;
    int version;
  } cases[] = {{"a.cloud", 999}, {"b.CLOUD", 0}, {"c.cld", 100}, {"d.CLD", 150}, {"e.Cld", 199}};
  for (const Case& c : cases) {
    v100.version = c.version;  // written only for ".cld": a ".cloud" file is 100 whatever it holds
    const std::string path = Write(c.name, v100);
    double bounds[6], origin[3] = {0, 0, 0};
    auto cloud = Adopt(ReadCloudTile(path.c_str(), 1, bounds, origin));
    ASSERT_NE(cloud, nullptr) << c.name;
    EXPECT_EQ(cloud->GetNumberOfPoints(), 4) << c.name;
    EXPECT_EQ(Colour(cloud, 2), (std::vector<int>{2, 3, 4})) << c.name;
    EXPECT_DOUBLE_EQ(origin[0], 1000) << c.name;
    EXPECT_DOUBLE_EQ(origin[2], 50) << c.name;
    double point[3];
    cloud->GetPoint(3, point);
    EXPECT_DOUBLE_EQ(point[2], 9.0) << "relative values are kept: " << c.name;
  }
}

TEST_F(CloudTileReadersTest, Version200ListsItsArraysAndColoursThroughTheSelection) {
  CloudFixture fixture = MakeSequenceFixture(200, 3, {{"PAN", 1}, {"BGRN", 4}});
  const std::string path = Write("bands.cld", fixture);
  double bounds[6];
  auto all = Adopt(ReadCloudTile(path.c_str(), 1, bounds, nullptr));
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->GetPointData()->GetNumberOfArrays(), 2);
  EXPECT_STREQ(all->GetPointData()->GetArrayName(0), "PAN");
  EXPECT_EQ(Colour(all, 1, "BGRN"), (std::vector<int>{2, 3, 4, 5}));

  // Kind 8 is B, G, R, N: RGB reads bands 2, 1, 0 of the array that follows the PAN byte.
  const Selection bgrAsRgb = {{SENSOR_BGRN, 2}, {SENSOR_BGRN, 1}, {SENSOR_BGRN, 0}};
  auto rgb = Adopt(ReadCloudTileBands(path.c_str(), 1, bounds, bgrAsRgb, nullptr));
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(Colour(rgb, 1), (std::vector<int>{4, 3, 2}));
  EXPECT_EQ(rgb->GetPointData()->GetScalars(), rgb->GetPointData()->GetArray("RGB"));

  const Selection grey = {{SENSOR_PAN, 0}, {SENSOR_PAN, 0}, {SENSOR_PAN, 0}};
  auto pan = Adopt(ReadCloudTileBands(path.c_str(), 1, bounds, grey, nullptr));
  ASSERT_NE(pan, nullptr);
  EXPECT_EQ(Colour(pan, 2), (std::vector<int>{2, 2, 2}));

  // A kind the file lacks, a band outside its array, and a selection of two entries are refused.
  const Selection missingKind = {{SENSOR_NGB, 0}, {SENSOR_NGB, 1}, {SENSOR_NGB, 2}};
  const Selection bandOutside = {{SENSOR_PAN, 0}, {SENSOR_PAN, 1}, {SENSOR_PAN, 0}};
  const Selection twoEntries = {{SENSOR_PAN, 0}, {SENSOR_PAN, 0}};
  for (const Selection& refused : {missingKind, bandOutside, twoEntries}) {
    EXPECT_EQ(ReadCloudTileBands(path.c_str(), 1, bounds, refused, nullptr), nullptr);
    auto target = EmptyTarget();
    EXPECT_EQ(AppendCloudTile(path.c_str(), 1, 0, target, nullptr, refused), 0);
    EXPECT_EQ(target->GetNumberOfPoints(), 0);
  }
}

TEST_F(CloudTileReadersTest, AppendShiftsRelativeCoordinatesByTheOrigin) {
  CloudFixture fixture = MakeSequenceFixture(100, 2);
  fixture.bounds[0] = 1000;
  fixture.bounds[2] = 2000;
  fixture.bounds[4] = 50;
  const std::string path = Write("shift.cloud", fixture);
  auto target = EmptyTarget();
  double origin[3] = {990, 1990, 40};
  ASSERT_EQ(AppendCloudTile(path.c_str(), 1, 255, target, origin, kRGB), 2);  // no threshold below 300
  double point[3];
  target->GetPoint(1, point);
  EXPECT_DOUBLE_EQ(point[0], 11.0);
  EXPECT_DOUBLE_EQ(point[1], 12.0);
  EXPECT_DOUBLE_EQ(point[2], 13.0);
  // A second tile appends behind the first.
  ASSERT_EQ(AppendCloudTile(path.c_str(), 2, 0, target, origin, kRGB), 1);
  EXPECT_EQ(target->GetNumberOfPoints(), 3);
  EXPECT_EQ(target->GetNumberOfVerts(), 3);
  EXPECT_EQ(target->GetPointData()->GetArray("RGB")->GetNumberOfTuples(), 3);
}

TEST_F(CloudTileReadersTest, Version300And301FilterByConfidenceUntilTheSampleIsFull) {
  const int confidences[] = {0, 5, 9, 9, 2, 10};
  struct Case {
    int version;
    int step;
    int threshold;
    std::vector<double> expectedX;  // records 0..5 have x = 0..5
  } cases[] = {
      {300, 3, 9, {2, 3}}, {300, 1, 9, {2, 3, 5}}, {301, 1, 9, {2, 3, 5}}, {301, 1, 0, {0, 1, 2, 3, 4, 5}},
      {300, 1, 11, {}},
  };
  for (const Case& c : cases) {
    CloudFixture fixture = MakeSequenceFixture(c.version, 6);
    for (int i = 0; i < 6; ++i) fixture.points[i].confidence = static_cast<unsigned char>(confidences[i]);
    const std::string path = Write("conf.cld", fixture);
    auto target = EmptyTarget();
    double origin[3] = {100, 100, 100};  // not applied to versions 300 and 301
    const int appended = AppendCloudTile(path.c_str(), c.step, c.threshold, target, origin, kRGB);
    ASSERT_EQ(appended, static_cast<int>(c.expectedX.size())) << c.version << " step " << c.step;
    for (int i = 0; i < appended; ++i) {
      double point[3];
      target->GetPoint(i, point);
      EXPECT_DOUBLE_EQ(point[0], c.expectedX[i]);
      EXPECT_DOUBLE_EQ(point[1], 2 * c.expectedX[i]);
    }
  }
}

TEST_F(CloudTileReadersTest, Version301ConfidenceIsItsFirstByteUnsigned) {
  CloudFixture fixture = MakeSequenceFixture(301, 2);
  fixture.points[0].confidence = 7;  // the fixture writes the three spare bytes as 0x7f
  fixture.points[1].confidence = 200;
  const std::string path = Write("conf301.cld", fixture);
  for (int threshold : {7, 8, 200, 201}) {
    auto target = EmptyTarget();
    const int expected = (threshold <= 7 ? 1 : 0) + (threshold <= 200 ? 1 : 0);
    EXPECT_EQ(AppendCloudTile(path.c_str(), 1, threshold, target, nullptr, kRGB), expected) << threshold;
  }
  // New clouds give the stored coordinates and colours and no origin.
  double bounds[6], origin[3] = {-1, -1, -1};
  auto cloud = Adopt(ReadCloudTileBands(path.c_str(), 1, bounds, kRGB, origin));
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(Colour(cloud, 1), (std::vector<int>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(origin[0], -1);
}

TEST_F(CloudTileReadersTest, HeaderReaderReportsBoundsAndCount) {
  CloudFixture fixture = MakeSequenceFixture(200, 5);
  fixture.bounds[1] = 123.5;
  const std::string path = Write("prop.cld", fixture);
  double bounds[6];
  int count = -1;
  ASSERT_EQ(ReadCloudProp(path.c_str(), bounds, count), 1);
  EXPECT_EQ(count, 5);
  EXPECT_DOUBLE_EQ(bounds[1], 123.5);
  // An empty tile has a complete header: 1 with the count 0, while the cloud readers refuse it.
  const std::string empty = Write("empty.cld", MakeSequenceFixture(200, 0));
  EXPECT_EQ(ReadCloudProp(empty.c_str(), bounds, count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ReadCloudTile(empty.c_str(), 1, bounds, nullptr), nullptr);
  EXPECT_EQ(ReadCloudProp((m_folder / "missing.cld").string().c_str(), bounds, count), 0);
}

TEST_F(CloudTileReadersTest, DamagedFilesAreRefusedOrReadOnlyAsFarAsTheyGo) {
  const CloudFixture valid = MakeSequenceFixture(200, 10);
  // Header: version 4 + bounds 48 + count 4 + array count 4 + one array 260 = 320 bytes; records 27.
  struct Refused {
    const char* what;
    CloudFixture fixture;
    long truncateTo;
    bool headerReadable;  // ReadCloudProp still gives 1
  };
  CloudFixture negativeCount = valid;
  negativeCount.count = -5;
  CloudFixture manyArrays = valid;
  manyArrays.arrays.assign(65, FixtureArray{"RGB", 1});
  CloudFixture noComponents = valid;
  noComponents.arrays = {{"RGB", 0}};
  CloudFixture wideArray = valid;
  wideArray.arrays = {{"RGB", 256}};
  const Refused cases[] = {
      {"inside the bounds", valid, 30, false},       {"inside the array list", valid, 200, true},
      {"negative count", negativeCount, -1, false},  {"65 arrays", manyArrays, -1, true},
      {"0 components", noComponents, -1, true},      {"256 components", wideArray, -1, true},
      {"no complete record", valid, 320 + 26, true},
  };
  for (const Refused& c : cases) {
    const std::string path = Write("damaged.cld", c.fixture, c.truncateTo);
    double bounds[6];
    int count = 0;
    EXPECT_EQ(ReadCloudProp(path.c_str(), bounds, count), c.headerReadable ? 1 : 0) << c.what;
    EXPECT_EQ(ReadCloudTile(path.c_str(), 1, bounds, nullptr), nullptr) << c.what;
    auto target = EmptyTarget();
    EXPECT_EQ(AppendCloudTile(path.c_str(), 1, 0, target, nullptr, kRGB), 0) << c.what;
  }
  // A file that ends inside its records shows the records it holds (m is capped by its size).
  const std::string shortFile = Write("short.cld", valid, 320 + 27 * 4 + 10);
  double bounds[6];
  auto cloud = Adopt(ReadCloudTileBands(shortFile.c_str(), 1, bounds, kRGB, nullptr));
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(cloud->GetNumberOfPoints(), 4);
  // Refused arguments.
  const std::string path = Write("ok.cld", valid);
  EXPECT_EQ(ReadCloudTile(path.c_str(), 0, bounds, nullptr), nullptr);
  EXPECT_EQ(AppendCloudTile(path.c_str(), 1, 0, nullptr, nullptr, kRGB), 0);
  auto noColours = vtkSmartPointer<vtkPolyData>::New();
  noColours->SetPoints(vtkSmartPointer<vtkPoints>::New());
  noColours->SetVerts(vtkSmartPointer<vtkCellArray>::New());
  EXPECT_EQ(AppendCloudTile(path.c_str(), 1, 0, noColours, nullptr, kRGB), 0);
}

}  // namespace

namespace {

// The export writes its numbers the same way whatever numeric locale the program runs in (Qt sets
// the user's; a decimal comma would make "1000,000 2000,000 50,000" that readers split wrongly).
TEST_F(CloudTileReadersTest, ExportWritesDecimalPointsUnderACommaLocale) {
  const std::string locale = quivane::testing::SetCommaNumericLocale(m_folder.Path());
  if (locale.empty()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  CloudFixture fixture = MakeSequenceFixture(100, 2);
  const double bounds[6] = {1000.25, 1010, 2000, 2010, 50, 60};
  std::copy(bounds, bounds + 6, fixture.bounds);
  const std::string tile = Write("3_4.cloud", fixture);
  const bool exported = ExportCloudTile(tile, true, kRGB, {});
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(exported);
  EXPECT_EQ(quivane::testing::FileContent(TileExportPath(tile, true)),
            "1000.250 2000.000 50.000 0 1 2\r\n1001.250 2002.000 53.000 1 2 3\r\n");
}

// Links planted beside a tile (a project received from someone else can carry them): under the
// name its export used to be written to first and at the export's own name, to a file outside and
// to a name outside where no file is. Nothing outside is written or created, the export replaces the
// link, and a temporary that a killed export left is swept, a user's file named like one is not.
TEST_F(CloudTileReadersTest, ExportPlantedLinksTakeNoWriteOutsideTheFolder) {
  for (const bool toFile : {true, false}) {
    SCOPED_TRACE(toFile ? "links to files" : "links to nothing");
    TemporaryFolder folder("viewer-links");
    const std::string tile = (folder / "5_6.cloud").string();
    ASSERT_TRUE(WriteCloudFixture(tile, MakeSequenceFixture(100, 2)));
    const std::string path = TileExportPath(tile, false);
    quivane::testing::CPlantedLinks links;
    for (const std::string& name : {path + ".part", path})
      toFile ? links.ToFile(name) : links.ToNothing(name);
    const std::string stale = TemporaryPathFor(path, quivane::testing::GoneProcessId(), 77);
    std::ofstream(stale) << "left by a killed export";
    std::ofstream(path + ".tmp77") << "a user's";
    ASSERT_TRUE(ExportCloudTile(tile, false, kRGB, {}));
    EXPECT_EQ(links.WrittenOutside(), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(quivane::testing::FileContent(path), "0.000 0.000 0.000\r\n1.000 2.000 3.000\r\n");
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(path + ".tmp77"));
  }
}

TEST(TileExportTest, SummarySaysWhereTheFilesWent) {
  struct Case {
    std::vector<std::string> written;
    int tiles;
    std::string expected;
  } cases[] = {
      {{}, 2, "Export completed.\nNo file was written.\n2 of 2 tiles could not be exported."},
      {{"/g/0_0.xyz", "/g/1_0.xyz", "/g/2_0.xyz", "/g/3_0.xyz", "/g/4_0.xyz"},
       5,
       "Export completed.\n5 files written to /g/ (0_0.xyz, 1_0.xyz, ... 4_0.xyz)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportSummary(c.written, c.tiles), c.expected);
}

}  // namespace

// Drawing the first vertices of a cloud in sampling order draws every k-th point of it.
TEST(SamplingOrderTest, EveryPrefixOfWholePhasesIsAnEvenSample) {
  for (std::int64_t count : {0, 1, 63, 64, 65, 1000, 6400}) {
    std::vector<std::int32_t> ids(static_cast<size_t>(count));
    FillSamplingOrder(ids.data(), count);
    std::vector<std::int32_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    for (std::int64_t i = 0; i < count; ++i) ASSERT_EQ(sorted[i], i) << "each id once, count " << count;
  }
  const std::int64_t count = 6400;
  std::vector<std::int64_t> ids(count);
  FillSamplingOrder(ids.data(), count);
  for (std::int64_t every : {2, 4, 8, 16, 32, 64}) {
    std::vector<std::int64_t> prefix(ids.begin(), ids.begin() + count / every);
    std::sort(prefix.begin(), prefix.end());
    for (size_t i = 0; i < prefix.size(); ++i)
      ASSERT_EQ(prefix[i], static_cast<std::int64_t>(i) * every) << "1 in " << every;
  }
}
