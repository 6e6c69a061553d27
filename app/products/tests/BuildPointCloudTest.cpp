// The point cloud of an area's DSM: blocks, points at cell centres, the image that colours each
// point, tiles kept on a later run, abort, and DSMs that cannot be used.
#include <gtest/gtest.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "app/common/SessionLog.h"
#include "app/products/pointcloud/BuildPointCloud.h"
#include "app/products/tests/ProductFixtures.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "engine/clouds/CCloud.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "testing/CLoopbackListener.h"
#include "testing/NetworkPaths.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using products::testing::CSmallProject;
using products::testing::WriteFloatGrid;

namespace {

constexpr double kCell = 0.005;
constexpr double kLeft = 98.5, kTop = 0.02;
constexpr int kColumns = 1030, kRows = 8;  // three blocks: 512, 512 and 6 columns

float DsmHeight(int column, int row) { return (column == 0 && row == 0) ? -9999.0f : 1.0f + 0.001f * column; }

// Images A (red) and B (blue) 3 m apart see the whole DSM; D's centre is nearest to its west end
// but it sees none of it; C's centre is (0, 0, 0), which names no position.
class PointCloudProject : public ::testing::Test {
 protected:
  void SetUp() override {
    CCameraPassport* passport = m_Project.AddPassport();
    m_Project.AddImage("a", passport, 100.0, 0.0, 500.0, 200, 100, 50);
    m_Project.AddImage("b", passport, 103.0, 0.0, 500.0, 10, 20, 30);
    m_Project.AddImage("c", passport, 0.0, 0.0, 0.0, 1, 2, 3);
    m_Project.AddImage("d", passport, 98.0, 0.0, 50.0, 7, 7, 7);
    m_Area = m_Project.AddArea("Area1", "Default", 98.0, -1.0, 6.0);
    WriteFloatGrid(m_Area->AreaFolder() / "Area1_DSM.gtif", kColumns, kRows, kLeft, kTop, kCell, DsmHeight);
  }

  fs::path Tile(const char* name) const { return m_Area->GridFolder() / name; }
  uint64_t Layer() { return CadGetLayerByName(m_Project.Document().m_hDrawing, "Template_Default"); }

  CSmallProject m_Project;
  CReconstructionArea* m_Area = nullptr;
};

TEST_F(PointCloudProject, EveryValidCellBecomesAPointColouredByTheNearestImageThatSeesIt) {
  CHeadlessProgressCtrl progress;
  int abort = 0, points = -1;
  ASSERT_EQ(BuildPointCloud(*m_Area, &progress, &abort, m_Project.Document().m_hDrawing, Layer(), &points),
            1);
  EXPECT_EQ(points, kColumns * kRows - 1);
  for (const char* name : {"0_0.cld", "1_0.cld", "2_0.cld"}) EXPECT_TRUE(fs::exists(Tile(name))) << name;

  double bounds[6];
  vtkPolyData* cloud = CCloud::ReadPolyDataFromCloud(Tile("0_0.cld").c_str(), 1, bounds);
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(cloud->GetNumberOfPoints(), 512 * kRows - 1);
  auto* colours = vtkUnsignedCharArray::SafeDownCast(cloud->GetPointData()->GetArray("RGB"));
  ASSERT_NE(colours, nullptr);
  ASSERT_EQ(colours->GetNumberOfComponents(), 3);
  std::map<int, int> byColour;
  double westmost = 1e9;
  for (vtkIdType i = 0; i < cloud->GetNumberOfPoints(); ++i) {
    double p[3];
    cloud->GetPoint(i, p);
    const double x = p[0] + bounds[0], y = p[1] + bounds[2], z = p[2] + bounds[4];
    westmost = std::min(westmost, x);
    // Points stand at cell centres with the cell's height.
    const double column = (x - kLeft) / kCell - 0.5, row = (kTop - y) / kCell - 0.5;
    ASSERT_NEAR(column, std::round(column), 1e-3);
    ASSERT_NEAR(row, std::round(row), 1e-3);
    EXPECT_NEAR(z, 1.0 + 0.001 * std::round(column), 1e-4);
    const unsigned char* rgb = colours->GetPointer(3 * i);
    const bool nearerA = std::fabs(x - 100.0) < std::fabs(x - 103.0);
    EXPECT_EQ(rgb[0], nearerA ? 200 : 10) << x;
    EXPECT_EQ(rgb[1], nearerA ? 100 : 20) << x;
    EXPECT_EQ(rgb[2], nearerA ? 50 : 30) << x;
    ++byColour[rgb[0]];
  }
  cloud->Delete();
  EXPECT_NEAR(westmost, kLeft + 0.5 * kCell, 1e-6);
  EXPECT_EQ(byColour.count(7), 0u);  // D sees nothing of the DSM
  EXPECT_EQ(byColour.count(1), 0u);  // C has no centre
  // The block rectangles are gone from the drawing.
  EXPECT_EQ(CadLayerGetFirstEntity(m_Project.Document().m_hDrawing, Layer()), 0u);
}

TEST_F(PointCloudProject, TilesAlreadyThereAreCountedNotRebuilt) {
  int points = 0;
  ASSERT_EQ(BuildPointCloud(*m_Area, nullptr, nullptr, 0, 0, &points), 1);
  const auto written = fs::last_write_time(Tile("0_0.cld"));
  fs::remove(Tile("1_0.cld"));
  int again = 0;
  ASSERT_EQ(BuildPointCloud(*m_Area, nullptr, nullptr, 0, 0, &again), 1);
  EXPECT_EQ(again, points);
  EXPECT_EQ(fs::last_write_time(Tile("0_0.cld")), written);
  EXPECT_TRUE(fs::exists(Tile("1_0.cld")));
}

// A progress control that presses Abort when the given block begins.
class CAbortAtBlock : public CHeadlessProgressCtrl {
 public:
  CAbortAtBlock(int* abort, int block) : m_pAbort(abort), m_Block(block) {}
  int SetPos(int position) override {
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    if (upper == 3 && position == m_Block) *m_pAbort = 1;
    return CHeadlessProgressCtrl::SetPos(position);
  }

 private:
  int* m_pAbort;
  int m_Block;
};

TEST_F(PointCloudProject, AbortInTheThirdBlockKeepsTheFirstTwoTilesAndErasesTheRectangles) {
  int abort = 0, points = 0;
  CAbortAtBlock progress(&abort, 2);
  ASSERT_EQ(BuildPointCloud(*m_Area, &progress, &abort, m_Project.Document().m_hDrawing, Layer(), &points),
            1);
  EXPECT_TRUE(fs::exists(Tile("0_0.cld")));
  EXPECT_TRUE(fs::exists(Tile("1_0.cld")));
  EXPECT_FALSE(fs::exists(Tile("2_0.cld")));
  EXPECT_EQ(points, 2 * 512 * kRows - 1);
  EXPECT_EQ(CadLayerGetFirstEntity(m_Project.Document().m_hDrawing, Layer()), 0u);
}

TEST_F(PointCloudProject, ADsmThatCannotBeUsedBuildsNothing) {
  int points = -1;
  fs::remove(m_Area->AreaFolder() / "Area1_DSM.gtif");
  EXPECT_EQ(BuildPointCloud(*m_Area, nullptr, nullptr, 0, 0, &points), 0);
  EXPECT_EQ(points, 0);
  products::testing::WriteSolidImage(m_Area->AreaFolder() / "Area1_DSM.gtif", 8, 8, 1, 2, 3);  // three bytes
  EXPECT_EQ(BuildPointCloud(*m_Area, nullptr, nullptr, 0, 0, &points), 0);
  CReconstructionArea orphan;
  EXPECT_EQ(BuildPointCloud(orphan, nullptr, nullptr, 0, 0, &points), 0);
}

// A project received from someone else may name a server as its reference surface or its images:
// the cloud is built without them, the log names the surface, and nothing is requested.
TEST_F(PointCloudProject, ServerPathsForTheSurfaceOrTheImagesAreNotReadAndTheLogNamesTheSurface) {
  quivane::testing::CLoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  quivane::testing::TemporaryFolder folder("cloud-server-paths");
  std::vector<std::string> lines;
  SetSessionLogSink([&lines](const CString& line) { lines.push_back(line.GetString()); });
  CLadrimoDoc& document = m_Project.Document();
  for (const auto& kind : quivane::testing::NetworkPathKinds(server, folder.Path())) {
    document.m_ReferenceSurfacePath = kind.path.c_str();
    for (const CString& key : document.m_ImageOrder) document.FindImage(key)->m_Path = kind.path.c_str();
    fs::remove_all(m_Area->GridFolder());
    lines.clear();
    int points = -1;
    EXPECT_EQ(BuildPointCloud(*m_Area, nullptr, nullptr, 0, 0, &points), 1) << kind.kind;
    EXPECT_EQ(points, kColumns * kRows - 1) << kind.kind;
    bool named = false;
    for (const std::string& line : lines) named = named || line.find(kind.path) != std::string::npos;
    EXPECT_TRUE(named) << kind.kind;
  }
  SetSessionLogSink(nullptr);
  EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
