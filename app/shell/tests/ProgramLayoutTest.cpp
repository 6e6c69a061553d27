// The programs as the build lays them out: "View Point Cloud" of the built Ladrimo finds and starts
// the built viewer beside it, and the converter lies where Ladrimo looks for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/tests/ProjectFixtures.h"
#include "engine/clouds/CCloud.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/RunningProcesses.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using quivane::testing::ProcessesOf;

namespace {

// A cloud of a few points in the area's Grid folder.
fs::path WriteCloud(const fs::path& folder) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto vertices = vtkSmartPointer<vtkCellArray>::New();
  for (int i = 0; i < 16; ++i) {
    const vtkIdType id = points->InsertNextPoint(i % 4, i / 4, 0.5 * i);
    vertices->InsertNextCell(1, &id);
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->SetVerts(vertices);
  fs::create_directories(folder);
  const fs::path file = folder / "0_0.cld";
  double offset[3] = {500000.0, 5000000.0, 0.0};
  return CCloud::WritePolyDataToCloud(cloud, file.c_str(), offset) ? file : fs::path();
}

}  // namespace

TEST(ProgramLayout, ViewPointCloudOfTheBuiltProgramStartsTheViewerBesideIt) {
  const fs::path folder = fs::path(LADRIMO_PROGRAM).parent_path();
  const fs::path viewer = folder / "ismera";
  ASSERT_TRUE(fs::is_regular_file(viewer)) << viewer;
  EXPECT_EQ(::access((folder / "wendrix" / "wendrix").c_str(), X_OK), 0)
      << "the converter lies in " << folder;

  quivane::testing::TemporaryFolder work("layout");
  CLadrimoAppModel app;
  CLadrimoDoc document(&app);
  document.SetPathName((work / "P" / "P.qzr").c_str());
  ladrimo::testing::AddArea(document, "north", "Default", 500000.0, 5000000.0, 100.0);
  CReconstructionArea* area = nullptr;
  ASSERT_TRUE(document.m_Areas.Lookup("north", area));
  const fs::path cloud = WriteCloud(area->GridFolder());
  ASSERT_FALSE(cloud.empty());

  CMessageBoxAnswers boxes;
  ASSERT_EQ(document.LaunchViewerForArea(area, viewer.c_str()), 1);
  EXPECT_TRUE(boxes.Texts().empty());
  // The viewer runs detached once its program started; it is ended here.
  const std::vector<pid_t> started = ProcessesOf(viewer, fs::absolute(cloud).string());
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(::kill(started[0], SIGKILL), 0);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return ProcessesOf(viewer, fs::absolute(cloud).string()).empty(); }, 60000));
}
