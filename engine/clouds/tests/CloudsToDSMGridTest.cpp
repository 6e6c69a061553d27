#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "SyntheticClouds.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/CResumeLog.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "engine/clouds/RemoveIsolatedPoints.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using quivane::clouds::testing::DeviationFromSurface;
using quivane::clouds::testing::GdalGrid;
using quivane::clouds::testing::ReadBytes;
using quivane::clouds::testing::ReadGdalGrid;
using quivane::clouds::testing::SurfaceDeviation;
using quivane::clouds::testing::TiledCloudLayout;
using quivane::clouds::testing::ToStringArray;
using quivane::clouds::testing::WriteTiledCloud;
using quivane::testing::TemporaryFolder;

double Surface(double x, double y) { return 50 - 0.01 * (x - 5000) + 0.03 * (y - 20000); }

struct Previews {
  static inline std::vector<std::pair<int, int>> seen;
  static void Record(IplImage*, int*, int index, int total) { seen.emplace_back(index, total); }
};

// 3 x 3 tiles of 150 x 50 units, dense enough for the isolated-point filter: about 451 x 151 cells.
class CloudsToDSMGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TiledCloudLayout layout;
    layout.tileWidth = 150;
    layout.density = 0.5;
    layout.extension = "cld";
    m_clouds = WriteTiledCloud(m_folder.Path(), layout, Surface);
    Previews::seen.clear();
  }

  int Build(const fs::path& output, CStringArray& files, CPgon* area = nullptr, CPgon* holes = nullptr,
            IplImage* mask = nullptr, double* maskTransform = nullptr, vtkPoints* extra = nullptr) {
    return CloudsToDSMGrid(&files, output.c_str(), 1.0, area, holes, 0, 1.0, nullptr, nullptr,
                           Previews::Record, nullptr, nullptr, nullptr, nullptr, mask, maskTransform, extra);
  }

  TemporaryFolder m_folder{"dsm"};
  std::vector<fs::path> m_clouds;
};

// n points on the surface, spread over a 30 x 30 square so that one block of every builder holds them.
vtkSmartPointer<vtkPolyData> SquareCloud(int n) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  for (int i = 0; i < n; ++i) {
    const double x = 5000 + (i * 37 % 300) * 0.1, y = 20000 + (i * 91 % 300) * 0.1;
    points->InsertNextPoint(x, y, Surface(x, y));
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

TEST(BlockMinimum, TheCloudGriddersNeed256PointsInABlock) {
  // With 255 points the one block has "not enough points": nothing is written, so nothing is
  // previewed; with 256 it is gridded, written and previewed.
  for (const int n : {255, 256}) {
    TemporaryFolder folder("minimum");
    const auto cloud = SquareCloud(n);
    const fs::path file = folder / "tile.cld";
    ASSERT_EQ(CCloud::WritePolyDataToCloud(cloud, file.c_str(), nullptr), 1);
    const size_t written = n == 256 ? 1 : 0;

    Previews::seen.clear();
    CStringArray dtmFiles = ToStringArray({file});
    ASSERT_EQ(CloudsToDTMGrid(&dtmFiles, (folder / "dtm.gtif").c_str(), 1.0, nullptr, nullptr, 0, nullptr,
                              nullptr, Previews::Record, nullptr, nullptr),
              1);
    EXPECT_EQ(Previews::seen.size(), written) << "DTM, " << n << " points";

    // The DSM drops isolated points before it counts: the block's points come as extra points,
    // which are counted as they are, beside a cloud file of the square's four corners, isolated
    // points.
    auto corners = vtkSmartPointer<vtkPoints>::New();
    for (const double x : {5000.0, 5030.0})
      for (const double y : {20000.0, 20030.0}) corners->InsertNextPoint(x, y, Surface(x, y));
    auto cornerCloud = vtkSmartPointer<vtkPolyData>::New();
    cornerCloud->SetPoints(corners);
    const fs::path sparse = folder / "sparse.cld";
    ASSERT_EQ(CCloud::WritePolyDataToCloud(cornerCloud, sparse.c_str(), nullptr), 1);
    Previews::seen.clear();
    CStringArray dsmFiles = ToStringArray({sparse});
    ASSERT_EQ(CloudsToDSMGrid(&dsmFiles, (folder / "dsm.gtif").c_str(), 1.0, nullptr, nullptr, 0, 1.0,
                              nullptr, nullptr, Previews::Record, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, cloud->GetPoints()),
              1);
    EXPECT_EQ(Previews::seen.size(), written) << "DSM, " << n << " points";

    // The tiled gridder counts the cloud's points and the extra ones: the four corners and n - 4.
    Previews::seen.clear();
    auto extra = vtkSmartPointer<vtkPoints>::New();
    for (vtkIdType k = 0; k + 4 < n; ++k) extra->InsertNextPoint(cloud->GetPoint(k));
    ASSERT_EQ(PolyDataToGrid_Tiled(cornerCloud, (folder / "tiled.gtif").c_str(), 1.0, 8, 2.0, nullptr,
                                   nullptr, 0, nullptr, nullptr, Previews::Record, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, extra, 0, nullptr, 2, 0, 0),
              1);
    EXPECT_EQ(Previews::seen.size(), written) << "tiled, " << n << " points";
  }
}

TEST_F(CloudsToDSMGridTest, GridsTheSurfaceAndRecordsThePreviews) {
  CStringArray files = ToStringArray(m_clouds);
  const fs::path output = m_folder / "dsm.gtif";
  ASSERT_EQ(Build(output, files), 1);
  EXPECT_FALSE(fs::exists(m_folder / "DSM.log"));
  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(output, grid));
  EXPECT_EQ(grid.blockWidth, 128);
  EXPECT_TRUE(grid.overviewWidths.empty());  // 451 cells: no overview
  const SurfaceDeviation deviation = DeviationFromSurface(grid, Surface);
  EXPECT_GT(deviation.valid, grid.width * grid.height * 9 / 10);
  EXPECT_LT(deviation.worst, 1e-3);
  // Two rows of four blocks (stride 120 cells); the preview counts processed blocks.
  ASSERT_EQ(Previews::seen.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Previews::seen[i], std::make_pair(i, 8));
}

TEST_F(CloudsToDSMGridTest, DropsEmptyAndFlatFilesAndCountsOnlyActiveBlocks) {
  // A file whose header holds no point and one of no x extent are removed from the list.
  auto writeHeader = [&](const char* name, double x0, double x1, int count) {
    std::vector<unsigned char> bytes(52 + 27 * count, 0);
    const double bounds[6] = {x0, x1, 20010, 20020, 1, 1};
    std::memcpy(bytes.data(), bounds, sizeof bounds);
    std::memcpy(bytes.data() + 48, &count, 4);
    std::ofstream(m_folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return m_folder / name;
  };
  std::vector<fs::path> paths = m_clouds;
  paths.push_back(writeHeader("flat.cloud", 5010, 5010, 2));
  paths.push_back(writeHeader("empty.cloud", 5010, 5020, 0));
  CStringArray files = ToStringArray(paths);

  // Holes over the first 120 columns and an area that ends before the last block column: the
  // blocks they cover wholly are neither counted nor processed.
  double xmin = 1e300;
  for (const fs::path& path : m_clouds) {
    double b[6];
    int count;
    ASSERT_EQ(CCloud::ReadCloudProp(path.c_str(), b, count), 1);
    xmin = std::min(xmin, b[0]);
  }
  const Wml::Point2<double> holeCorners[4] = {
      {xmin - 10, 19000}, {xmin + 128, 19000}, {xmin + 128, 21000}, {xmin - 10, 21000}};
  CPgon holes(holeCorners, 4);
  const Wml::Point2<double> areaCorners[4] = {
      {4000, 19000}, {xmin + 359, 19000}, {xmin + 359, 21000}, {4000, 21000}};
  CPgon area(areaCorners, 4);
  ASSERT_EQ(Build(m_folder / "dsm.gtif", files, &area, &holes), 1);
  EXPECT_EQ(files.GetSize(), 9);
  // Block columns start at 0, 120, 240, 360: the first is inside the holes, the last outside the area.
  ASSERT_EQ(Previews::seen.size(), 4u);
  EXPECT_EQ(Previews::seen.front().second, 4);
}

TEST_F(CloudsToDSMGridTest, MaskRasterClearsCellsOutsideItOrOnZero) {
  CStringArray files = ToStringArray(m_clouds);
  const fs::path output = m_folder / "dsm.gtif";
  ASSERT_EQ(Build(output, files), 1);
  GdalGrid whole;
  ASSERT_TRUE(ReadGdalGrid(output, whole));

  // A mask of 2-unit cells over the grid's upper 40 rows (20 mask rows) with a 0 band in it.
  const ImagePtr mask(cvCreateImage(cvSize(whole.width / 2 + 1, 20), IPL_DEPTH_8U, 1));
  cvSet(mask.get(), cvScalar(255));
  cvSetImageROI(mask.get(), cvRect(50, 0, 10, 20));
  cvSet(mask.get(), cvScalar(0));
  cvResetImageROI(mask.get());
  double transform[6] = {whole.geoTransform[0], 2.0, 0, whole.geoTransform[3], 0, -2.0};
  const fs::path masked = m_folder / "masked" / "dsm.gtif";
  fs::create_directories(masked.parent_path());
  CStringArray again = ToStringArray(m_clouds);
  ASSERT_EQ(Build(masked, again, nullptr, nullptr, mask.get(), transform), 1);
  GdalGrid grid;
  ASSERT_TRUE(ReadGdalGrid(masked, grid));
  // Rows whose nearest mask row lies beyond the mask: row 39 rounds to mask row 19.5 -> 20.
  EXPECT_NE(grid.At(20, 38), -9999);
  EXPECT_EQ(grid.At(20, 39), -9999);
  EXPECT_EQ(grid.At(20, 100), -9999);
  // Columns on the zero band: x = 100 ... 119 map to mask columns 50 ... 59.
  EXPECT_EQ(grid.At(110, 10), -9999);
  EXPECT_EQ(grid.At(100, 10), -9999);  // x 100 -> mask column 50
  EXPECT_NE(grid.At(98, 10), -9999);   // x 98 -> mask column 49
  EXPECT_EQ(grid.At(98, 10), whole.At(98, 10));
}

TEST_F(CloudsToDSMGridTest, ResumeAfterTheLastBlockProcessesNothing) {
  CStringArray files = ToStringArray(m_clouds);
  const fs::path output = m_folder / "dsm.gtif";
  ASSERT_EQ(Build(output, files), 1);
  const std::vector<unsigned char> before = ReadBytes(output);
  // A run stopped after its last block: its grid under a temporary name that its log records.
  const fs::path partial = TemporaryPathFor(output.string(), quivane::testing::GoneProcessId(), 7);
  fs::copy_file(output, partial);
  quivane::clouds::CResumeLog log(m_folder / "DSM.log");
  ASSERT_TRUE(log.Start(quivane::clouds::CResumeLog::DescribeInputs(m_clouds), partial.filename().string()));
  log.BeginBlock(7);
  log.EndBlock(" - done");
  Previews::seen.clear();
  ASSERT_EQ(Build(output, files), 1);
  EXPECT_TRUE(Previews::seen.empty());
  EXPECT_EQ(ReadBytes(output), before);
  EXPECT_FALSE(fs::exists(m_folder / "DSM.log"));
  EXPECT_FALSE(fs::exists(partial));
}

TEST(RemoveIsolatedPoints, KeepsPointsWithFourteenNeighboursWithinFiveDistances) {
  EXPECT_EQ(RemoveIsolatedPoints(nullptr, 1.0), nullptr);
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  const auto none = vtkSmartPointer<vtkPoints>::Take(RemoveIsolatedPoints(points, 1.0));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetNumberOfPoints(), 0);

  // A cluster of 15 points within 1 unit of (0, 0, 0): each has 14 neighbours within 5 x 0.5.
  // A cluster of 14 at x = 100: 13 neighbours each. A lone point at x = 200.
  for (int i = 0; i < 15; ++i) points->InsertNextPoint(0.05 * i, 0, 0);
  for (int i = 0; i < 14; ++i) points->InsertNextPoint(100 + 0.05 * i, 0, 0);
  points->InsertNextPoint(200, 0, 0);
  const auto kept = vtkSmartPointer<vtkPoints>::Take(RemoveIsolatedPoints(points, 0.5));
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->GetNumberOfPoints(), 15);
  EXPECT_EQ(kept->GetPoint(14)[0], 0.05 * 14);
  EXPECT_EQ(points->GetNumberOfPoints(), 30);
}

}  // namespace
