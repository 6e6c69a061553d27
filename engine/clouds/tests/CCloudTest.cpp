/*
 * Tests the point-cloud files through real files in temporary folders: exact bytes, round trips,
 * sampling, band selection, appending, refusals and failed writes. GridCloud supplies clouds whose
 * heights and colours follow from the grid position, so points can be checked after the writer has
 * shuffled them. The Append helpers build byte buffers that serve as expected content or as input
 * for the readers. Polydata that a reader returns and a test keeps goes through Owned, which
 * releases it when the test ends. The last test covers the VTP writer and its offset profile.
 */
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataReader.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/clouds/CCloud.h"
#include "engine/clouds/CloudBandSelection.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

namespace {

namespace fs = std::filesystem;
using quivane::testing::CFileSizeLimit;
using quivane::testing::FolderEntries;
using quivane::testing::TemporaryFolder;
using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector, so a comparison with expected bytes fails
// rather than throws.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void AppendLE(Bytes& bytes, const void* value, size_t size) {  // the test host is little-endian
  const auto* raw = static_cast<const unsigned char*>(value);
  bytes.insert(bytes.end(), raw, raw + size);
}
void AppendInt(Bytes& bytes, int32_t value) { AppendLE(bytes, &value, 4); }
void AppendDouble(Bytes& bytes, double value) { AppendLE(bytes, &value, 8); }
// Writes the fixed 256-byte name field of a version-200 header, padded with zeros. The copy has no
// bound of its own: the name must not be longer than the field.
void AppendName(Bytes& bytes, const std::string& name) {
  Bytes field(256, 0);
  std::memcpy(field.data(), name.data(), name.size());
  bytes.insert(bytes.end(), field.begin(), field.end());
}

vtkSmartPointer<vtkUnsignedCharArray> ByteArray(const char* name, int components) {
  auto array = vtkSmartPointer<vtkUnsignedCharArray>::New();
  array->SetName(name);
  array->SetNumberOfComponents(components);
  return array;
}

// A cloud of w x h points on a unit grid from (x0, y0), height = x + y; "RGB" holds (i % 256, x, y)
// and "RGBN" (x, y, i % 256, 200).
vtkSmartPointer<vtkPolyData> GridCloud(int w, int h, double x0 = 100, double y0 = 200) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  auto rgb = ByteArray("RGB", 3);
  auto rgbn = ByteArray("RGBN", 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const vtkIdType i = points->InsertNextPoint(x0 + x, y0 + y, x + y);
      // The index wraps at 256: in a cloud 30 wide, the point (4, 10) has i = 304 and stores 48.
      const unsigned char c[3] = {static_cast<unsigned char>(i % 256), static_cast<unsigned char>(x),
                                  static_cast<unsigned char>(y)};
      rgb->InsertNextTypedTuple(c);
      // The same values as in "RGB" but in another order, plus a constant fourth band, so that a
      // reader taking bytes from the wrong array or band gives colours that do not fit the point.
      const unsigned char n[4] = {static_cast<unsigned char>(x), static_cast<unsigned char>(y), c[0], 200};
      rgbn->InsertNextTypedTuple(n);
    }
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->GetPointData()->AddArray(rgb);
  cloud->GetPointData()->AddArray(rgbn);
  return cloud;
}

// Takes over the one reference of a polydata a reader returns.
vtkSmartPointer<vtkPolyData> Owned(vtkPolyData* read) { return vtkSmartPointer<vtkPolyData>::Take(read); }

// Pins the version-100 layout byte by byte: six bounds, the count, then 24 coordinate bytes and 3
// colour bytes per point, with no version field in front. A single point is its own minimum and
// maximum, so the two bounds of an axis are equal and its coordinates, stored relative to the
// minima, are zero.
TEST(CCloudFormat, Version100GoldenBytesAndRoundTrip) {
  TemporaryFolder folder("cloud");
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(10.5, 20.25, 3.0);
  auto rgb = vtkSmartPointer<vtkFloatArray>::New();  // values are truncated and stored as low bytes
  rgb->SetName("RGB");
  rgb->SetNumberOfComponents(3);
  // 255.9 is stored as 255; 256 is 0x100, whose low byte is 0; 7 stays 7.
  const float colour[3] = {255.9f, 256.0f, 7.0f};
  rgb->InsertNextTypedTuple(colour);
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->GetPointData()->AddArray(rgb);

  const fs::path path = folder / "0_0.cloud";
  // The offset goes into the bounds: 10.5 + 1000 = 1010.5 and 3 - 5 = -2. The relative coordinates
  // do not change with it.
  double offset[3] = {1000, 2000, -5};
  ASSERT_EQ(CCloud::WritePolyDataToCloud(cloud, path.c_str(), offset), 1);
  const Bytes golden = {0x00, 0x00, 0x00, 0x00, 0x00, 0x94, 0x8f, 0x40, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x94, 0x8f, 0x40,  // 1010.5 x2
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x91, 0x9f, 0x40, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x91, 0x9f, 0x40,  // 2020.25 x2
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0xc0,  // -2 x2
                        0x01, 0x00, 0x00, 0x00,        // count
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00,                                       // x, y
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x07};  // z, RGB
  EXPECT_EQ(ReadAll(path), golden);

  double bounds[6];
  const auto read = Owned(CCloud::ReadPolyDataFromCloud(path.c_str(), 1, bounds));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(bounds[0], 1010.5);
  EXPECT_EQ(bounds[5], -2.0);
  ASSERT_EQ(read->GetNumberOfPoints(), 1);
  // The reader adds a vertex cell for the point; VTK draws cells, so points without one would stay
  // invisible.
  EXPECT_EQ(read->GetNumberOfVerts(), 1);
  auto* readRgb = vtkUnsignedCharArray::SafeDownCast(read->GetPointData()->GetArray("RGB"));
  ASSERT_NE(readRgb, nullptr);
  EXPECT_EQ(readRgb->GetValue(0), 255);
  EXPECT_EQ(readRgb->GetValue(1), 0);
  EXPECT_EQ(readRgb->GetValue(2), 7);
}

// Pins the version-200 layout, which adds a version field and a table of named arrays to the
// header. A null offset leaves the bounds as the points give them.
TEST(CCloudFormat, Version200GoldenBytesAndRoundTrip) {
  TemporaryFolder folder("cloud");
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->InsertNextPoint(-4.5, 8.0, 100.125);
  auto rgbn = ByteArray("RGBN", 4);
  const unsigned char bands[4] = {1, 2, 3, 250};
  rgbn->InsertNextTypedTuple(bands);
  auto quality = vtkSmartPointer<vtkFloatArray>::New();
  quality->SetName("Q");
  quality->InsertNextValue(3.7f);
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->GetPointData()->AddArray(rgbn);
  cloud->GetPointData()->AddArray(quality);

  const fs::path path = folder / "1_2.CLD";  // the extension decides the version in any letter case
  ASSERT_EQ(CCloud::WritePolyDataToCloud(cloud, path.c_str(), nullptr), 1);
  // The expected file in order: version, bounds, point count, array count, then a name and a
  // component count per array, then the records. The arrays stand in the order in which they were
  // added to the cloud, and each record repeats that order.
  Bytes golden;
  AppendInt(golden, 200);
  for (double bound : {-4.5, -4.5, 8.0, 8.0, 100.125, 100.125}) AppendDouble(golden, bound);
  AppendInt(golden, 1);
  AppendInt(golden, 2);
  AppendName(golden, "RGBN");
  AppendInt(golden, 4);
  AppendName(golden, "Q");
  AppendInt(golden, 1);
  for (int i = 0; i < 3; ++i) AppendDouble(golden, 0.0);
  // Four band bytes, then the quality 3.7 truncated to 3.
  golden.insert(golden.end(), {1, 2, 3, 250, 3});
  EXPECT_EQ(ReadAll(path), golden);

  double bounds[6];
  const auto read = Owned(CCloud::ReadPolyDataFromCloud(path.c_str(), 1, bounds));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetPointData()->GetNumberOfArrays(), 2);
  // Reading without a band selection restores the arrays but makes none of them the active
  // scalars.
  EXPECT_EQ(read->GetPointData()->GetScalars(), nullptr);
  auto* readQuality = vtkUnsignedCharArray::SafeDownCast(read->GetPointData()->GetArray("Q"));
  auto* readBands = vtkUnsignedCharArray::SafeDownCast(read->GetPointData()->GetArray("RGBN"));
  ASSERT_NE(readQuality, nullptr);
  ASSERT_NE(readBands, nullptr);
  EXPECT_EQ(readQuality->GetValue(0), 3);
  EXPECT_EQ(readBands->GetNumberOfComponents(), 4);
  EXPECT_EQ(readBands->GetValue(3), 250);
}

// Checks for both versions that the writer shuffles the points and loses none, and that
// coordinates and colours stay together while it does so.
TEST(CCloudFormat, ExtensionDecidesVersionAndPointsRoundTripAsAPermutation) {
  TemporaryFolder folder("cloud");
  const auto cloud = GridCloud(30, 20);
  struct Case {
    const char* name;
    bool version200;
  };
  // The last extension alone counts: "b.cld.bak" ends in ".bak" and is written as version 100.
  for (const Case& c : {Case{"a.cld", true}, Case{"b.cld.bak", false}, Case{"c.cloud", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / c.name;
    ASSERT_EQ(CCloud::WritePolyDataToCloud(cloud, path.c_str(), nullptr), 1);
    const Bytes bytes = ReadAll(path);
    // Version, bounds with count, array count and two table entries of 256 + 4 bytes make 580
    // bytes, so version 200 takes 580 + 600 x 31 = 19180 bytes and version 100 takes 52 + 600 x 27
    // = 16252.
    const size_t header = c.version200 ? 4 + 52 + 4 + 2 * 260 : 52;
    const size_t record = c.version200 ? 24 + 3 + 4 : 27;
    EXPECT_EQ(bytes.size(), header + 600 * record);

    double bounds[6];
    int count = 0;
    ASSERT_EQ(CCloud::ReadCloudProp(path.c_str(), bounds, count), 1);
    EXPECT_EQ(count, 600);
    EXPECT_EQ(bounds[0], 100);
    // The last column lies at 100 + 29, the last row at 200 + 19, and the greatest height is 29 +
    // 19.
    EXPECT_EQ(bounds[1], 129);
    EXPECT_EQ(bounds[3], 219);
    EXPECT_EQ(bounds[5], 48);

    const auto read = Owned(CCloud::ReadPolyDataFromCloud(path.c_str(), 1, bounds));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetNumberOfPoints(), 600);
    auto* rgb = vtkUnsignedCharArray::SafeDownCast(read->GetPointData()->GetArray("RGB"));
    ASSERT_NE(rgb, nullptr);
    std::set<std::pair<int, int>> seen;
    int inOrder = 0;
    for (vtkIdType j = 0; j < 600; ++j) {
      double p[3];
      read->GetPoint(j, p);
      // Coordinates come back relative to the minima, so they are the grid position itself, and
      // the expected colours and original index follow from them.
      const int x = static_cast<int>(p[0]);
      const int y = static_cast<int>(p[1]);
      EXPECT_EQ(p[2], x + y);  // relative to zmin = 0
      EXPECT_EQ(rgb->GetValue(3 * j + 1), x);
      EXPECT_EQ(rgb->GetValue(3 * j + 2), y);
      EXPECT_EQ(rgb->GetValue(3 * j), (y * 30 + x) % 256);
      seen.insert({x, y});
      if (y * 30 + x == j) ++inOrder;
    }
    // 600 different positions among 600 points prove that none was lost or doubled.
    EXPECT_EQ(seen.size(), 600u);
    EXPECT_LT(inOrder, 30);  // shuffled: a uniform permutation keeps about one point in place
  }
}

// Guards the property that sampling relies on: a reader with a step takes records from the start
// of the file, so the start alone must already represent the whole tile.
TEST(CCloudFormat, EveryPrefixIsAUniformSample) {
  TemporaryFolder folder("cloud");
  const fs::path path = folder / "sample.cld";
  ASSERT_EQ(CCloud::WritePolyDataToCloud(GridCloud(200, 200, 0, 0), path.c_str(), nullptr), 1);
  // Each prefix of k records spreads over the 4 x 4 quarters-of-quarters of the tile like a uniform
  // sample: every bin within 6 standard deviations of k / 16.
  for (int step : {400, 40, 4, 1}) {
    SCOPED_TRACE(step);
    double bounds[6];
    const auto read = Owned(CCloud::ReadPolyDataFromCloud(path.c_str(), step, bounds));
    ASSERT_NE(read, nullptr);
    const vtkIdType k = read->GetNumberOfPoints();
    ASSERT_EQ(k, 40000 / step);
    int bins[16] = {};
    for (vtkIdType j = 0; j < k; ++j) {
      double p[3];
      read->GetPoint(j, p);
      // Bins are 50 units wide and numbered row by row: the point (120, 70) falls into row 1,
      // column 2, which is bin 6.
      ++bins[static_cast<int>(p[1] / 50) * 4 + static_cast<int>(p[0] / 50)];
    }
    const double expected = k / 16.0;
    // The standard deviation is that of a binomial count with p = 1/16. For 100 points the
    // expected count is 6.25 and the tolerance about 14.5, so the upper limit is the one that
    // bites: unshuffled, the first 100 points would all fall into bin 0.
    const double tolerance = 6 * std::sqrt(expected * (15.0 / 16.0));
    for (int b = 0; b < 16; ++b) EXPECT_NEAR(bins[b], expected, tolerance) << "bin " << b;
  }
}

TEST(CCloudFormat, SamplingStepsAndVersion100InsideACldFile) {
  TemporaryFolder folder("cloud");
  // A ".cld" file whose stored version is 100 carries the version field and version-100 records.
  Bytes bytes;
  AppendInt(bytes, 100);
  for (double bound : {0.0, 1.0, 0.0, 1.0, 5.0, 6.0}) AppendDouble(bytes, bound);
  AppendInt(bytes, 3);
  // Records follow the count directly, since version 100 has no array table. The third one has x =
  // 0.5 x 2 = 1.0, which is checked below to show that the record size and order are right.
  for (int i = 0; i < 3; ++i) {
    for (double v : {0.5 * i, 0.25, 1.0}) AppendDouble(bytes, v);
    bytes.insert(bytes.end(), {static_cast<unsigned char>(i), 20, 30});
  }
  const fs::path path = folder / "v100.cld";
  WriteAll(path, bytes);

  double bounds[6];
  const auto all = Owned(CCloud::ReadPolyDataFromCloud(path.c_str(), 1, bounds));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetNumberOfPoints(), 3);
  EXPECT_EQ(bounds[4], 5.0);
  EXPECT_EQ(all->GetPoint(2)[0], 1.0);
  EXPECT_NE(all->GetPointData()->GetArray("RGB"), nullptr);
  // 3 / 50 is 0 in whole numbers, but a file with points still gives at least one.
  const auto one = Owned(CCloud::ReadPolyDataFromCloud(path.c_str(), 50, bounds));  // step beyond the count
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetNumberOfPoints(), 1);
  // A step of 0 is refused rather than used as a divisor.
  EXPECT_EQ(CCloud::ReadPolyDataFromCloud(path.c_str(), 0, bounds), nullptr);
}

// Files that a reader must refuse rather than trust.
TEST(CCloudFormat, TruncatedAndCorruptFilesAreRefused) {
  TemporaryFolder folder("cloud");
  const fs::path good = folder / "good.cld";
  ASSERT_EQ(CCloud::WritePolyDataToCloud(GridCloud(10, 10), good.c_str(), nullptr), 1);
  const Bytes bytes = ReadAll(good);
  const size_t header = 4 + 52 + 4 + 2 * 260;

  struct Case {
    std::string name;
    Bytes bytes;
    bool headerReadable;
  };
  std::vector<Case> cases;
  // The cuts fall inside the version field, the bounds, the array count, the first array's name,
  // the last component count, the first record and the last record. Even the last case fails in
  // ReadCloudProp, so the header reader must compare the declared count with the file's length.
  for (size_t length :
       {size_t(2), size_t(30), size_t(58), size_t(300), header - 1, header + 10, bytes.size() - 1}) {
    cases.push_back(
        {"truncated at " + std::to_string(length), Bytes(bytes.begin(), bytes.begin() + length), false});
  }
  // Overwrites one 32-bit field in a copy. The point count lies at offset 52, the array count at
  // 56, and the first array's component count at 60 + 256, behind its name.
  auto patched = [&](size_t offset, int32_t value) {
    Bytes copy = bytes;
    std::memcpy(copy.data() + offset, &value, 4);
    return copy;
  };
  cases.push_back({"count beyond the file", patched(52, 0x7fffffff), false});
  cases.push_back({"negative count", patched(52, -5), false});
  cases.push_back({"array count beyond the file", patched(56, 0x10000000), false});
  cases.push_back({"negative array count", patched(56, -1), false});
  cases.push_back({"negative components", patched(60 + 256, -3), false});
  cases.push_back({"components beyond the file", patched(60 + 256, 1 << 30), false});
  // The one case where the header reads successfully: its sizes are consistent, so bounds and
  // count are available, but no reader accepts points of an unknown version.
  cases.push_back({"unknown version 300", patched(0, 300), true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / "bad.cld";
    WriteAll(path, c.bytes);
    double bounds[6];
    int count = 0;
    EXPECT_EQ(CCloud::ReadCloudProp(path.c_str(), bounds, count), c.headerReadable ? 1 : 0);
    EXPECT_EQ(CCloud::ReadPolyDataFromCloud(path.c_str(), 1, bounds), nullptr);
    const std::vector<SensorTypeBandIndex> bands = {{SENSOR_RGBN, 0}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 2}};
    EXPECT_EQ(CCloud::ReadPolyDataFromCloud(path.c_str(), 1, bounds, bands), nullptr);
    auto target = GridCloud(1, 1);
    // With vertex cells and "RGB" in place, the target itself gives no reason for a refusal.
    target->SetVerts(vtkSmartPointer<vtkCellArray>::New());
    double origin[3] = {0, 0, 0};
    EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(path.c_str(), 1, target, origin, bands, 0), 0);
    // The single point it started with is still alone, so nothing was appended before the refusal.
    EXPECT_EQ(target->GetNumberOfPoints(), 1);
  }
  double bounds[6];
  int count = 0;
  EXPECT_EQ(CCloud::ReadCloudProp((folder / "missing.cld").c_str(), bounds, count), 0);
}

// Tries inputs on both sides of each limit. A name of 255 characters fits the 256-byte field with
// its terminating zero, and one of 256 does not. "RGB" is required by version 100, whose records
// have fixed colour bytes, but not by version 200, which lists its arrays.
TEST(CCloudWriter, RefusesWhatTheFormatCannotHoldAndLeavesNoFile) {
  TemporaryFolder folder("cloud");
  auto unnamed = GridCloud(2, 2);
  auto extra = vtkSmartPointer<vtkFloatArray>::New();
  extra->SetNumberOfTuples(4);
  unnamed->GetPointData()->AddArray(extra);
  auto longName = GridCloud(2, 2);
  longName->GetPointData()->GetArray("RGBN")->SetName(std::string(256, 'n').c_str());
  auto longestName = GridCloud(2, 2);
  longestName->GetPointData()->GetArray("RGBN")->SetName(std::string(255, 'n').c_str());
  auto noRgb = GridCloud(2, 2);
  noRgb->GetPointData()->RemoveArray("RGB");
  auto empty = vtkSmartPointer<vtkPolyData>::New();
  empty->SetPoints(vtkSmartPointer<vtkPoints>::New());

  struct Case {
    const char* name;
    vtkPolyData* cloud;
    const char* file;
    int expected;
  };
  for (const Case& c :
       {Case{"null", nullptr, "a.cld", 0}, Case{"no points", empty, "a.cld", 0},
        Case{"unnamed array", unnamed, "a.cld", 0}, Case{"name of 256", longName, "a.cld", 0},
        Case{"name of 255", longestName, "a.cld", 1}, Case{"v100 without RGB", noRgb, "a.cloud", 0},
        Case{"v200 without RGB", noRgb, "a.cld", 1}, Case{"missing folder", noRgb, "no/a.cld", 0}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / c.file;
    EXPECT_EQ(CCloud::WritePolyDataToCloud(c.cloud, path.c_str(), nullptr), c.expected);
    // The file exists exactly when the write reports success.
    EXPECT_EQ(fs::exists(path), c.expected == 1);
    std::error_code ec;
    // Clears the way for the next case and for the final check that the folder is empty. The
    // error_code form does not throw when there is no file to remove.
    fs::remove(path, ec);
  }
  EXPECT_EQ(CCloud::WritePolyDataToCloud(noRgb, "", nullptr), 0);
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// Checks that a new file replaces the old one only after it is complete. The old file takes 704
// bytes; the new one would take over 310000 and so hits the limit during the write.
TEST(CCloudWriter, AFailedWriteRemovesThePartialFileAndKeepsTheOldOne) {
  TemporaryFolder folder("cloud");
  const fs::path path = folder / "big.cld";
  ASSERT_EQ(CCloud::WritePolyDataToCloud(GridCloud(2, 2), path.c_str(), nullptr), 1);
  const Bytes old = ReadAll(path);

  int result = 0;
  {
    // Confined to this block, so that the limit is gone before the checks run.
    CFileSizeLimit limit(4096);  // every byte beyond 4 KiB is refused, as a full disk would
    ASSERT_TRUE(limit.Active());
    result = CCloud::WritePolyDataToCloud(GridCloud(100, 100), path.c_str(), nullptr);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadAll(path), old);
  // Comparing the whole folder also catches a temporary file left under another name.
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"big.cld"}) << "nothing else left";
}

TEST(CCloudReader, BandSelectionPicksTheNamedBytes) {
  TemporaryFolder folder("cloud");
  const fs::path v200 = folder / "t.cld";
  const fs::path v100 = folder / "t.cloud";
  const auto cloud = GridCloud(5, 4);
  ASSERT_EQ(CCloud::WritePolyDataToCloud(cloud, v200.c_str(), nullptr), 1);
  ASSERT_EQ(CCloud::WritePolyDataToCloud(cloud, v100.c_str(), nullptr), 1);
  double bounds[6];

  // Red from band 3 of "RGBN" (200), green from band 1 (y), blue from band 0 (x).
  const std::vector<SensorTypeBandIndex> bands = {{SENSOR_RGBN, 3}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 0}};
  const auto read = Owned(CCloud::ReadPolyDataFromCloud(v200.c_str(), 1, bounds, bands));
  ASSERT_NE(read, nullptr);
  // Unlike the plain read, a band selection makes the resulting colours the active scalars, always
  // under the name "RGB".
  auto* rgb = vtkUnsignedCharArray::SafeDownCast(read->GetPointData()->GetScalars());
  ASSERT_NE(rgb, nullptr);
  EXPECT_STREQ(rgb->GetName(), "RGB");
  for (vtkIdType j = 0; j < read->GetNumberOfPoints(); ++j) {
    double p[3];
    read->GetPoint(j, p);
    EXPECT_EQ(rgb->GetValue(3 * j), 200);
    EXPECT_EQ(rgb->GetValue(3 * j + 1), static_cast<int>(p[1]));
    EXPECT_EQ(rgb->GetValue(3 * j + 2), static_cast<int>(p[0]));
  }
  // "RGB" names a band kind too; a version-100 file gives its stored colours whatever is asked.
  const auto fromRgb = Owned(CCloud::ReadPolyDataFromCloud(
      v200.c_str(), 1, bounds, {{SENSOR_RGB, 0}, {SENSOR_RGB, 1}, {SENSOR_RGB, 2}}));
  EXPECT_NE(fromRgb, nullptr);
  const auto fromV100 = Owned(CCloud::ReadPolyDataFromCloud(
      v100.c_str(), 1, bounds, {{SENSOR_PAN, 0}, {SENSOR_PAN, 0}, {SENSOR_PAN, 0}}));
  EXPECT_NE(fromV100, nullptr);

  using Bands = std::vector<SensorTypeBandIndex>;
  // A selection needs exactly three entries, so two and four are refused. The others name an array
  // the file lacks, a band past the last one (4 in an array with bands 0 to 3) and a negative
  // band.
  for (const Bands& refused : {Bands{{SENSOR_RGBN, 0}, {SENSOR_RGBN, 1}},
                               Bands{{SENSOR_RGBN, 0}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 2}, {SENSOR_RGBN, 3}},
                               Bands{{SENSOR_PAN, 0}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 2}},
                               Bands{{SENSOR_RGBN, 4}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 2}},
                               Bands{{SENSOR_RGBN, -1}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 2}}}) {
    EXPECT_EQ(CCloud::ReadPolyDataFromCloud(v200.c_str(), 1, bounds, refused), nullptr) << refused.size();
  }
}

// A damaged header whose arrays' component counts add up past INT_MAX: the offsets of the later
// arrays must stay positive and inside the record, not wrap to negative positions before it.
TEST(CCloudReader, BandOffsetsBeyondTheIntRangeStayInsideTheRecord) {
  quivane::clouds::CloudFileHeader header;
  header.hasVersionField = true;
  header.version = 200;
  header.count = 1;
  header.arrays = {{"RGB", 1 << 30}, {"RGBN", 1 << 30}, {"PAN", 3}};
  std::int64_t offsets[3] = {};
  const std::vector<SensorTypeBandIndex> pan = {{SENSOR_PAN, 0}, {SENSOR_PAN, 1}, {SENSOR_PAN, 2}};
  ASSERT_TRUE(quivane::clouds::ResolveColourBytes(header, pan, offsets));
  // "PAN" starts behind two arrays of 2^30 bytes, at 2^31, one more than an int can hold.
  EXPECT_EQ(offsets[0], std::int64_t(1) << 31);
  EXPECT_EQ(offsets[2], (std::int64_t(1) << 31) + 2);
  const std::vector<SensorTypeBandIndex> last = {
      {SENSOR_RGBN, (1 << 30) - 1}, {SENSOR_RGB, 0}, {SENSOR_PAN, 2}};
  ASSERT_TRUE(quivane::clouds::ResolveColourBytes(header, last, offsets));
  // The last band of "RGBN" starts from 2^30 and adds 2^30 - 1, which gives 2^31 - 1.
  EXPECT_EQ(offsets[0], (std::int64_t(1) << 31) - 1);
  // Offsets count from the end of the 24 coordinate bytes, so the limit is the record size without
  // them.
  for (std::int64_t offset : offsets) EXPECT_LT(offset, header.RecordBytes() - 24);

  // Past 2^32 the int sum came back positive but pointed at the wrong bytes.
  header.arrays = {{"RGB", 0x7fffffff}, {"RGBN", 0x7fffffff}, {"NGB", 3}, {"PAN", 3}};
  ASSERT_TRUE(quivane::clouds::ResolveColourBytes(header, pan, offsets));
  // "PAN" starts at 2 x (2^31 - 1) + 3 = 2^32 + 1 and its band 1 lies at 2^32 + 2, which 32 bits
  // would wrap to 2.
  EXPECT_EQ(offsets[1], 2 * std::int64_t(0x7fffffff) + 3 + 1);
}

// A target as a viewer builds it: points, vertex cells and an "RGB" array.
vtkSmartPointer<vtkPolyData> EmptyTarget() {
  auto target = vtkSmartPointer<vtkPolyData>::New();
  target->SetPoints(vtkSmartPointer<vtkPoints>::New());
  target->SetVerts(vtkSmartPointer<vtkCellArray>::New());
  target->GetPointData()->AddArray(ByteArray("RGB", 3));
  return target;
}

// Refines a target in stages, as when a viewer asks for more detail. The last argument is the step
// already loaded, 0 for none, and the call adds the records between the two prefixes.
TEST(CCloudAppend, FinerStepAddsExactlyTheRecordsTheCoarserOneSkipped) {
  TemporaryFolder folder("cloud");
  const fs::path path = folder / "t.cloud";
  ASSERT_EQ(CCloud::WritePolyDataToCloud(GridCloud(10, 10), path.c_str(), nullptr), 1);
  double bounds[6];
  const auto all = Owned(CCloud::ReadPolyDataFromCloud(path.c_str(), 1, bounds));
  ASSERT_NE(all, nullptr);

  auto target = EmptyTarget();
  double origin[3] = {90, 190, -1};
  // Of 100 records, step 10 covers the first 10; repeating it adds none; step 2 covers 50 and adds
  // 40; step 1 adds the remaining 50. As each call continues where the previous one ended, target
  // point j is record j of the file.
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(path.c_str(), 10, target, origin, 0), 10);
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(path.c_str(), 10, target, origin, 10), 0);
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(path.c_str(), 2, target, origin, 10), 40);
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(path.c_str(), 1, target, origin, 2), 50);
  ASSERT_EQ(target->GetNumberOfPoints(), 100);
  EXPECT_EQ(target->GetNumberOfVerts(), 100);
  // Record j of the file, shifted into the origin's frame.
  for (vtkIdType j = 0; j < 100; ++j) {
    double stored[3];
    double added[3];
    all->GetPoint(j, stored);
    target->GetPoint(j, added);
    // Stored values are relative to the file's minima (100, 200, 0), so the shifts are 100 - 90 =
    // 10, 200 - 190 = 10 and 0 + 1 = 1.
    EXPECT_DOUBLE_EQ(added[0], stored[0] + bounds[0] - origin[0]);
    EXPECT_DOUBLE_EQ(added[1], stored[1] + bounds[2] - origin[1]);
    EXPECT_DOUBLE_EQ(added[2], stored[2] + bounds[4] - origin[2]);
  }
  // A step beyond the count adds the first record again when the previous step was the same.
  auto small = EmptyTarget();
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(path.c_str(), 500, small, origin, 500), 1);
}

// Covers the reasons for adding nothing: a version the plain overload does not read, a target
// without "RGB", a null target and a step of 0.
TEST(CCloudAppend, RefusesWhatItCannotReadAndLeavesTheTargetAlone) {
  TemporaryFolder folder("cloud");
  const fs::path v200 = folder / "t.cld";
  ASSERT_EQ(CCloud::WritePolyDataToCloud(GridCloud(4, 4), v200.c_str(), nullptr), 1);
  double origin[3] = {0, 0, 0};
  // The RGB appender reads version-100 records only: a version-200 file is refused, not misread.
  auto target = EmptyTarget();
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(v200.c_str(), 1, target, origin, 0), 0);
  EXPECT_EQ(target->GetNumberOfPoints(), 0);
  const std::vector<SensorTypeBandIndex> bands = {{SENSOR_RGBN, 0}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 3}};
  // The same file and target succeed once bands are named, so the refusal above came from the
  // overload and not from the data.
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(v200.c_str(), 1, target, origin, bands, 0), 16);
  auto* rgb = vtkUnsignedCharArray::SafeDownCast(target->GetPointData()->GetArray("RGB"));
  // The third colour byte of the first point comes from band 3, which is 200 at every point.
  EXPECT_EQ(rgb->GetValue(2), 200);
  auto withoutRgb = EmptyTarget();
  withoutRgb->GetPointData()->RemoveArray("RGB");
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(v200.c_str(), 1, withoutRgb, origin, bands, 0), 0);
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(v200.c_str(), 1, nullptr, origin, bands, 0), 0);
  EXPECT_EQ(CCloud::AddPointsToPolyDataFromCloud(v200.c_str(), 0, target, origin, bands, 0), 0);
}

}  // namespace

namespace {

// Reads the result back with VTK's own reader, and checks the offset in a text profile beside it,
// with the same name and the extension "vtw".
TEST(CCloudVtp, WritesPolyDataAndItsOffsetProfile) {
  TemporaryFolder folder("cloud");
  const fs::path path = folder / "tile.vtp";
  double offset[3] = {1000.5, -2.25, 0};
  ASSERT_EQ(CCloud::WriteVtpPolyData(GridCloud(3, 2), path.c_str(), offset), 1);
  vtkNew<vtkXMLPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 6);
  std::ifstream profile(folder / "tile.vtw");
  const std::string text((std::istreambuf_iterator<char>(profile)), std::istreambuf_iterator<char>());
  // Values are written with six decimals, and an offset of zero is written too rather than left
  // out.
  EXPECT_NE(text.find("[PolyData Offset]"), std::string::npos);
  EXPECT_NE(text.find("X=1000.500000"), std::string::npos);
  EXPECT_NE(text.find("Y=-2.250000"), std::string::npos);
  EXPECT_NE(text.find("Z=0.000000"), std::string::npos);

  // A write that fails half-way (a full disk) leaves the older file as it was.
  const Bytes old = ReadAll(path);
  {
    CFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Active());
    // The larger cloud exceeds the 4 KiB limit, so the write must fail after it has begun.
    EXPECT_EQ(CCloud::WriteVtpPolyData(GridCloud(100, 100), path.c_str(), offset), 0);
  }
  EXPECT_EQ(ReadAll(path), old);
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"tile.vtp", "tile.vtw"}))
      << "nothing else left";

  EXPECT_EQ(CCloud::WriteVtpPolyData(nullptr, path.c_str(), offset), 0);
  EXPECT_EQ(CCloud::WriteVtpPolyData(GridCloud(3, 2), "", offset), 0);
  // The folder does not exist, so the write fails whether or not an offset is given.
  EXPECT_EQ(CCloud::WriteVtpPolyData(GridCloud(3, 2), (folder / "no/such/t.vtp").c_str(), nullptr), 0);
}

}  // namespace
