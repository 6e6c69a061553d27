// The VTK view host and the cloud point mapper, rendered under X (xvfb-run on Mesa).
#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCubeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkUnsignedCharArray.h>

#include <QApplication>
#include <QTest>
#include <cmath>
#include <functional>

#include "viewer/scene/COpenGLPolyDataMapper.h"
#include "viewer/scene/StandardViews.h"
#include "viewer/tests/GuiTest.h"
#include "viewer/view/CVTKView.h"
#include "viewer/view/PrintLayout.h"

namespace {

// Points with one vertex cell each for `vertexPoints`, and a triangle over three further points
// when `triangle` is set, coloured red.
vtkSmartPointer<vtkPolyData> MakeCloud(const std::vector<std::array<double, 3>>& vertexPoints,
                                       bool triangle) {
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto vertices = vtkSmartPointer<vtkCellArray>::New();
  auto polygons = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& p : vertexPoints) {
    const vtkIdType id = points->InsertNextPoint(p.data());
    vertices->InsertNextCell(1, &id);
  }
  if (triangle) {
    const vtkIdType a = points->InsertNextPoint(-8, -8, 0);
    const vtkIdType b = points->InsertNextPoint(8, -8, 0);
    const vtkIdType c = points->InsertNextPoint(0, 8, 0);
    const vtkIdType ids[3] = {a, b, c};
    polygons->InsertNextCell(3, ids);
  }
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetName("RGB");
  colours->SetNumberOfComponents(3);
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) colours->InsertNextTuple3(255, 0, 0);
  cloud->SetPoints(points);
  cloud->SetVerts(vertices);
  cloud->SetPolys(polygons);
  cloud->GetPointData()->SetScalars(colours);
  return cloud;
}

// A shown view of 200 x 200 pixels looking down on the square -10..10 in parallel projection.
class ViewRenderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    m_view = std::make_unique<CVTKView>();
    m_view->resize(200, 200);
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    // The canvas sets up its OpenGL context at its first paint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->GetRenderWindowObject()->GetReadyForRendering(); }));
  }

  COpenGLPolyDataMapper* Show(vtkPolyData* cloud) {
    vtkRenderer* renderer = m_view->GetRenderer();
    renderer->RemoveAllViewProps();
    auto mapper = vtkSmartPointer<COpenGLPolyDataMapper>::New();
    mapper->SetInput(cloud);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetPointSize(1);
    renderer->AddActor(actor);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(0, 0, 0);
    camera->SetPosition(0, 0, 50);
    camera->SetViewUp(0, 1, 0);
    camera->SetParallelScale(10);
    renderer->ResetCameraClippingRange(-20, 20, -20, 20, -20, 20);
    m_view->RenderScene();
    return mapper;
  }

  // Drawn pixels of the depth image outside the orientation marker's corner.
  int DrawnPixels() {
    int drawn = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        double world[3];
        if (x < 45 && y > 155) continue;  // the axes marker in the lower-left 20 %
        if (m_view->PickPointAround(QPoint(x, y), 0, world, 1)) ++drawn;
      }
    }
    return drawn;
  }

  // The client pixel (x from the left, y from the top) at which a world point is drawn.
  QPoint PixelOf(double x, double y, double z) {
    double in[4] = {x, y, z, 1}, out[4];
    m_view->GetWorldToView()->GetMatrix()->MultiplyPoint(in, out);
    const int px = static_cast<int>(std::floor((out[0] / out[3] + 1) * 100));
    const int row = static_cast<int>(std::floor((out[1] / out[3] + 1) * 100));
    return QPoint(px, 199 - row);
  }

  std::unique_ptr<CVTKView> m_view;
};

TEST_F(ViewRenderingTest, MapperDrawsOnlyTheVertexCells) {
  Show(MakeCloud({}, true));
  EXPECT_EQ(DrawnPixels(), 0) << "a triangle alone draws nothing";
  Show(MakeCloud({{5, 5, 0}}, true));
  const int drawn = DrawnPixels();
  EXPECT_GE(drawn, 1);
  EXPECT_LE(drawn, 4) << "only the vertex, not the triangle under it";

  // VTK's own mapper draws the triangle: the scene and the depth read-back do work.
  auto plain = vtkSmartPointer<vtkPolyDataMapper>::New();
  plain->SetInputData(MakeCloud({}, true));
  vtkActor* actor = vtkActor::SafeDownCast(m_view->GetRenderer()->GetActors()->GetItemAsObject(0));
  actor->SetMapper(plain);
  m_view->RenderScene();
  EXPECT_GT(DrawnPixels(), 5000);
}

TEST_F(ViewRenderingTest, MapperBuildsItsBuffersOnceForAnUnchangedCloud) {
  auto cloud = MakeCloud({{1, 1, 0}, {-3, 2, 0}}, false);
  COpenGLPolyDataMapper* mapper = Show(cloud);
  const int builds = mapper->GetBufferBuildCount();
  EXPECT_GE(builds, 1);
  m_view->RenderScene();
  m_view->RenderScene();
  EXPECT_EQ(mapper->GetBufferBuildCount(), builds);
  EXPECT_EQ(mapper->GetTotalCells(), 2);
  // A new point size is drawn from the same buffers.
  vtkActor* actor = vtkActor::SafeDownCast(m_view->GetRenderer()->GetActors()->GetItemAsObject(0));
  actor->GetProperty()->SetPointSize(5);
  m_view->RenderScene();
  EXPECT_EQ(mapper->GetBufferBuildCount(), builds);
  cloud->Modified();
  m_view->RenderScene();
  EXPECT_EQ(mapper->GetBufferBuildCount(), builds + 1);
  EXPECT_STREQ(mapper->GetClassName(), "COpenGLPolyDataMapper");
  EXPECT_TRUE(mapper->IsA("COpenGLPolyDataMapper"));
  EXPECT_TRUE(mapper->IsA("vtkPolyDataMapper"));
}

TEST_F(ViewRenderingTest, PickPointFindsTheDrawnPixelNearTheClick) {
  Show(MakeCloud({{2.05, 3.05, 0}}, false));  // the centre of a pixel
  const QPoint pixel = PixelOf(2.05, 3.05, 0);
  double world[3];
  ASSERT_EQ(m_view->PickPoint(world, pixel.x() - 3, pixel.y()), 1);
  EXPECT_NEAR(world[0], 2.05, 0.06);  // a pixel is 0.1 units wide
  EXPECT_NEAR(world[1], 3.05, 0.06);
  EXPECT_NEAR(world[2], 0, 0.05);
  EXPECT_EQ(m_view->PickPoint(world, pixel.x() - 8, pixel.y()), 0) << "nothing within 6 pixels";
  EXPECT_EQ(m_view->PickPointAround(pixel - QPoint(5, 0), 4, world, 0), 0);
  EXPECT_EQ(m_view->PickPointAround(pixel - QPoint(5, 0), 5, world, 0), 1);
}

// VTK's renderer keeps the aspect it computed last and recomputes it only when the window's size
// changed since; the view's transforms must follow the window as it is drawn, whatever aspect
// the renderer holds (under load one of 1/1 stayed while the window was 400 x 300).
TEST_F(ViewRenderingTest, ViewTransformsFollowTheWindowNotTheRenderersLastAspect) {
  m_view->resize(300, 200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->GetRenderWindowObject()->GetSize()[0] == 300; }));
  Show(MakeCloud({{6.05, 3.05, 0}}, false));
  m_view->GetRenderer()->SetAspect(1, 1);
  m_view->UpdateViewTransforms();
  double in[4] = {6.05, 3.05, 0, 1}, out[4];
  m_view->GetWorldToView()->GetMatrix()->MultiplyPoint(in, out);
  const int px = static_cast<int>(std::floor((out[0] / out[3] + 1) * 150));
  const int row = static_cast<int>(std::floor((out[1] / out[3] + 1) * 100));
  double world[3];
  ASSERT_EQ(m_view->PickPointAround(QPoint(px, 199 - row), 1, world, 1), 1) << px << "," << row;
  EXPECT_NEAR(world[0], 6.05, 0.1);
  EXPECT_NEAR(world[1], 3.05, 0.1);
}

TEST_F(ViewRenderingTest, PickOrderOnARenderedPattern) {
  // Two points 2 pixels left-below and 2 pixels right-above of a click: both lie on the square and
  // the ring of half-size 2; the square takes the lower row first, the ring its bottom edge.
  Show(MakeCloud({{0.05, 0.05, 0}}, false));
  const QPoint centre = PixelOf(0.05, 0.05, 0);
  const double pixel = 0.1;
  Show(MakeCloud({{0.05 - 2 * pixel, 0.05 - 2 * pixel, 0}, {0.05 + 2 * pixel, 0.05 + 2 * pixel, 0}}, false));
  double world[3];
  ASSERT_EQ(m_view->PickPoint(world, centre.x(), centre.y()), 1);
  EXPECT_NEAR(world[0], 0.05 - 2 * pixel, 0.05);
  ASSERT_EQ(m_view->PickPointAround(centre, 3, world, 1), 1);
  EXPECT_NEAR(world[1], 0.05 - 2 * pixel, 0.05);
}

// A box of 10 x 20 x 5 units from the origin, as the standard views' tests place the camera on it.
vtkSmartPointer<vtkActor> BoxActor() {
  auto cube = vtkSmartPointer<vtkCubeSource>::New();
  cube->SetBounds(0, 10, 0, 20, 0, 5);
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputConnection(cube->GetOutputPort());
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  return actor;
}

TEST(StandardViewsTest, CameraVectorsOfTheTenViews) {
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  renderer->AddActor(BoxActor());
  const double r = 1 / std::sqrt(3.0);
  struct Case {
    int code;
    double direction[3];  // of projection
    double up[3];         // on screen, after the camera reset
  } cases[] = {
      {VIEW_TOP, {0, 0, -1}, {0, 1, 0}},         {VIEW_BOTTOM, {0, 0, 1}, {0, 1, 0}},
      {VIEW_FRONT, {0, 1, 0}, {0, 0, 1}},        {VIEW_BACK, {0, -1, 0}, {0, 0, 1}},
      {VIEW_LEFT, {1, 0, 0}, {0, 0, 1}},         {VIEW_RIGHT, {-1, 0, 0}, {0, 0, 1}},
      {VIEW_NORTH_WEST, {r, -r, -r}, {0, 0, 1}}, {VIEW_NORTH_EAST, {-r, -r, -r}, {0, 0, 1}},
      {VIEW_SOUTH_WEST, {r, r, -r}, {0, 0, 1}},  {VIEW_SOUTH_EAST, {-r, r, -r}, {0, 0, 1}},
  };
  // Whatever the camera showed before: a fresh camera, one turned by the user, and each of the
  // ten views (the one asked for included, as when it is pressed twice).
  std::vector<std::function<void(vtkCamera*)>> before = {
      [](vtkCamera*) {},
      [](vtkCamera* camera) {
        camera->Azimuth(37);
        camera->Elevation(-25);
        camera->Roll(12);
        camera->OrthogonalizeViewUp();
      },
  };
  for (const Case& c : cases)
    before.push_back([&renderer, code = c.code](vtkCamera*) { ApplyStandardView(renderer, code); });
  for (const auto& start : before)
    for (const Case& c : cases) {
      start(renderer->GetActiveCamera());
      ASSERT_TRUE(ApplyStandardView(renderer, c.code));
      vtkCamera* camera = renderer->GetActiveCamera();
      double direction[3], up[3], focal[3];
      camera->GetDirectionOfProjection(direction);
      camera->GetViewUp(up);
      camera->GetFocalPoint(focal);
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(direction[axis], c.direction[axis], 1e-9) << "view " << c.code << " axis " << axis;
        EXPECT_NEAR(up[axis], c.up[axis], 1e-9) << "view " << c.code << " axis " << axis;
      }
      EXPECT_NEAR(focal[0], 5, 1e-9);
      EXPECT_NEAR(focal[1], 10, 1e-9);
      EXPECT_NEAR(focal[2], 2.5, 1e-9);
    }
  EXPECT_FALSE(ApplyStandardView(renderer, 3));
  EXPECT_FALSE(ApplyStandardView(nullptr, VIEW_TOP));
}

// The view starts with the top view before its folder is loaded, then places the camera on the
// cloud's preview: north stays up.
TEST(StandardViewsTest, TopViewOfAnEmptySceneKeepsNorthUpOnceTheCloudIsShown) {
  auto renderer = vtkSmartPointer<vtkRenderer>::New();
  ASSERT_TRUE(ApplyStandardView(renderer, VIEW_TOP));
  renderer->AddActor(BoxActor());
  renderer->ResetCamera();
  double up[3], direction[3];
  renderer->GetActiveCamera()->GetViewUp(up);
  renderer->GetActiveCamera()->GetDirectionOfProjection(direction);
  EXPECT_NEAR(up[1], 1.0, 1e-9) << up[0] << " " << up[1] << " " << up[2];
  EXPECT_NEAR(direction[2], -1.0, 1e-9);
}

TEST(PrintLayoutTest, FitsTheViewOnThePageAtAboutOneHundredDpi) {
  struct Case {
    int viewW, viewH, pageW, pageH, dpiX, dpiY;
    PrintLayout expected;
  } cases[] = {
      {1000, 600, 4800, 6600, 600, 600, {6, 4800, 2880, 800, 480}},
      {1000, 600, 1100, 850, 100, 100, {1, 1100, 660, 1100, 660}},
      {600, 1000, 4800, 2000, 600, 600, {6, 1200, 2000, 200, 333}},
      {1000, 600, 400, 300, 50, 50, {1, 400, 240, 400, 240}},  // below 100 dpi: factor 1, not 0
  };
  for (const Case& c : cases) {
    const PrintLayout layout = ComputePrintLayout(c.viewW, c.viewH, c.pageW, c.pageH, c.dpiX, c.dpiY, 100);
    EXPECT_EQ(layout.factor, c.expected.factor) << c.dpiX;
    EXPECT_EQ(layout.printWidth, c.expected.printWidth) << c.dpiX;
    EXPECT_EQ(layout.printHeight, c.expected.printHeight) << c.dpiX;
    EXPECT_EQ(layout.memoryWidth, c.expected.memoryWidth) << c.dpiX;
    EXPECT_EQ(layout.memoryHeight, c.expected.memoryHeight) << c.dpiX;
  }
}

}  // namespace
