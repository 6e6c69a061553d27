// The synthetic scene's project as a user sees it: frame images with their footprints, two areas
// and a hole, and a DSM gridded by the library from the scene's surface, shown in false colour;
// the cursor's coordinates and height appear in the status bar as the mouse moves.
// Set QUIVANE_SCREENSHOT_DIR to keep the picture (sample-project.png) for a person to look at, and
// QUIVANE_SAMPLE_PROJECT_DIR to keep the project (Sample/Sample.qzr with its scene) for the program.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>

#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "app/project/tests/ProjectFixtures.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/ProjectTree.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "engine/clouds/CCloud.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "platform/drawing/Cad.h"
#include "platform/drawing/qt/CCadCanvas.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace fs = std::filesystem;
using ladrimo::testing::CFrameFixture;
using quivane::testing::CSyntheticScene;
using quivane::testing::SyntheticSceneFiles;
using quivane::testing::SyntheticSceneOptions;

namespace {

// The DSM of the area as the library grids it from points of the scene's surface (1 m apart).
bool GridSceneDsm(const CSyntheticScene& scene, const fs::path& work, const fs::path& dsm) {
  const auto box = scene.AreaBounds();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  auto vertices = vtkSmartPointer<vtkCellArray>::New();
  for (double y = box.ymin - 5; y <= box.ymax + 5; y += 1.0) {
    for (double x = box.xmin - 5; x <= box.xmax + 5; x += 1.0) {
      const vtkIdType id = points->InsertNextPoint(x - box.xmin, y - box.ymin, scene.TruthHeight(x, y));
      vertices->InsertNextCell(1, &id);
      const unsigned char grey[3] = {128, 128, 128};
      colours->InsertNextTypedTuple(grey);
    }
  }
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  cloud->SetVerts(vertices);
  cloud->GetPointData()->AddArray(colours);
  fs::create_directories(work);
  double offset[3] = {box.xmin, box.ymin, 0.0};
  if (!CCloud::WritePolyDataToCloud(cloud, (work / "0_0.cloud").c_str(), offset)) return false;
  CStringArray files;
  files.Add((work / "0_0.cloud").c_str());
  fs::create_directories(dsm.parent_path());
  return CloudsToDSMGrid(&files, dsm.c_str(), 1.0, nullptr, nullptr, 0, 1.0, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 1;
}

// The sample project file: images with footprints, the area "town" with the scene's polygon, the
// area "field" and the hole "pond", the scene's reference surface.
fs::path WriteSampleProject(CLadrimoAppModel& app, const CSyntheticScene& scene,
                            const SyntheticSceneFiles& files, const fs::path& folder) {
  const fs::path file = folder / "Sample" / "Sample.qzr";
  fs::create_directories(file.parent_path());
  CLadrimoDoc document(&app);
  document.SetPathName(file.c_str());
  document.m_ProjectionCode = 1;
  document.m_ZoneCode = 32;
  document.m_Datum = app.FindDatumByName("World Geodetic System 1984");
  document.RebuildTransformations();
  document.m_ReferenceSurfaceSource = 1;
  document.m_UserDEMPath = files.reference.c_str();
  CCameraPassport* passport = CCameraPassport::New(CString(files.passport.c_str()));
  document.m_Passports.SetAt(passport->GetName(), passport);
  GDALDataset* reference = GDALDataset::Open(files.reference.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  CCellCornerSurfaceSampler sampler(reference);
  for (const auto& frame : scene.FrameImages()) {
    CVorlImage* image = document.AddProjectImage(frame.path.c_str());
    image->m_pPassport = passport;
    image->m_PassportName = passport->GetName();
    image->m_Orientation = frame.orientation;
    document.BuildImageFootprints(image, &sampler);
  }
  GDALClose(reference);
  auto* town = new CReconstructionArea(&document);
  town->m_Name = "town";
  town->m_TemplateName = "Dense";
  for (const auto& vertex : scene.AreaPolygon())
    town->m_Polygon.Add(Wml::Point2<double>(vertex.x(), vertex.y()));
  document.m_Areas.SetAt(town->m_Name, town);
  const auto box = scene.AreaBounds();
  ladrimo::testing::AddArea(document, "field", "Default", box.xmax + 20, box.ymin, 0.6 * box.Height());
  ladrimo::testing::AddArea(document, "pond", "Holes", box.xmin + 0.6 * box.Width(),
                            box.ymin + 0.15 * box.Height(), 0.2 * box.Height());
  EXPECT_TRUE(document.OnSaveDocument(file.c_str()));
  return file;
}

// QTest::mouseMove moves the X pointer, and without a window manager the server may never report
// the motion; the event is delivered straight to the canvas instead.
void MoveMouse(QWidget* canvas, double x, double y) {
  const QPoint at(static_cast<int>(x), static_cast<int>(y));
  QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
}

}  // namespace

TEST(SampleProjectView, FootprintsAreasAndAFalseColourDsmWithTheHeightUnderTheCursor) {
  ladrimo::testing::RegisterGdal();
  CFrameFixture fixture;
  SyntheticSceneOptions options = SyntheticSceneOptions::Small();
  options.satellite.enabled = false;
  options.frame.writeJpeg = false;
  CSyntheticScene scene(options);
  SyntheticSceneFiles files;
  const char* keep = std::getenv("QUIVANE_SAMPLE_PROJECT_DIR");
  const fs::path folder = keep && *keep ? fs::path(keep) : fixture.Folder();
  ASSERT_TRUE(scene.Write(folder / "scene", &files));
  const fs::path file = WriteSampleProject(fixture.Application(), scene, files, folder);
  ASSERT_TRUE(GridSceneDsm(scene, folder / "work", file.parent_path() / "town" / "town_DSM.gtif"));

  CMessageBoxAnswers boxes;
  fixture.MainFrame().showMaximized();
  CProjectDocument* document = fixture.Open(file);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(boxes.Texts().empty());
  CLadrimoFrame* frame = CFrameFixture::FrameOf(document);
  CReconstructionArea* town = nullptr;
  ASSERT_TRUE(document->m_Areas.Lookup("town", town));
  ASSERT_NE(town->m_hDSMImage, 0u);

  // The DSM is shown from its box in the project tree.
  COutResultView& tree = frame->GetOutResultView();
  QTreeWidgetItem* dsm = tree.FindNode(kTreeDSM, "DSM", "town");
  ASSERT_NE(dsm, nullptr);
  dsm->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(CadEntityGetVisible(town->m_hDSMImage));
  tree.FindNode(kTreeArea, "town")->setExpanded(true);
  CLadrimoView* view = CFrameFixture::ViewOf(document);
  CFrameFixture::Pump(300);

  // The view was laid out after the project opened: the drawing is fitted to its final size.
  const auto box = scene.AreaBounds();
  double left = 0, right = 0, unused = 0;
  ASSERT_TRUE(CadCoordModelToWin(document->m_hDrawing, box.xmin, box.ymin, &left, &unused));
  ASSERT_TRUE(CadCoordModelToWin(document->m_hDrawing, box.xmax, box.ymin, &right, &unused));
  EXPECT_GT(right - left, 0.3 * view->GetCanvas()->width());
  EXPECT_GE(left, 0.0);
  EXPECT_LE(right, view->GetCanvas()->width());

  // The mouse over the middle of the area: coordinates and the DSM's height in status pane 1.
  const double x = box.xmin + 0.35 * box.Width(), y = box.ymin + 0.5 * box.Height();
  double wx = 0, wy = 0;
  ASSERT_TRUE(CadCoordModelToWin(document->m_hDrawing, x, y, &wx, &wy));
  MoveMouse(view->GetCanvas(), wx, wy);
  CFrameFixture::Pump(50);
  const CString text = fixture.MainFrame().GetStatusBar().GetPaneText(1);
  double cx = 0, cy = 0, cz = 0;
  ASSERT_EQ(std::sscanf(text, "%lf, %lf, %lf", &cx, &cy, &cz), 3) << text;
  EXPECT_NEAR(cx, x, 2.0 / document->m_PixelsPerUnit + 0.01);
  EXPECT_NEAR(cy, y, 2.0 / document->m_PixelsPerUnit + 0.01);
  EXPECT_NEAR(cz, scene.TruthHeight(cx, cy), 3.0);

  // Hidden from the tree, the DSM shows no height any more.
  dsm->setCheckState(0, Qt::Unchecked);
  MoveMouse(view->GetCanvas(), wx + 1, wy);
  CFrameFixture::Pump(50);
  EXPECT_EQ(std::sscanf(fixture.MainFrame().GetStatusBar().GetPaneText(1), "%lf, %lf, %lf", &cx, &cy, &cz),
            2);
  dsm->setCheckState(0, Qt::Checked);
  MoveMouse(view->GetCanvas(), wx, wy);
  CFrameFixture::Pump(300);
  Screenshot(fixture.MainFrame(), "sample-project");
}
