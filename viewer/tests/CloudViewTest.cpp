// The cloud view on a folder of small tiles: loading, level of detail, colour modes, measuring
// and export, rendered under X.
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMatrix4x4.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/tools/GRV_Profile.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "viewer/frame/CIsmeraDoc.h"
#include "viewer/scene/COpenGLPolyDataMapper.h"
#include "viewer/tests/CloudFileFixture.h"
#include "viewer/tests/GuiTest.h"
#include "viewer/view/CIsmeraView.h"
#include "viewer/view/CVTKCanvas.h"
#include "viewer/view/CViewerFrameServices.h"

namespace {

using quivane::testing::TemporaryFolder;

// The main frame as the view sees it: sliders by element, a progress bar and the messages shown.
class FakeFrame : public CViewerFrameServices {
 public:
  CProgressCtrl* GetProgressBar() override { return &progress; }
  void ShowProgressBar() override {}
  void HideProgressBar() override {}
  void SetCoordinatesText(const CString& text) override { coordinates = text; }
  bool GetSliderPos(int element, int& position) override {
    auto found = sliders.find(element);
    if (found == sliders.end()) return false;
    position = found->second;
    return true;
  }
  bool SetSliderPos(int element, int position) override {
    if (sliders.find(element) == sliders.end()) return false;
    sliders[element] = position;
    return true;
  }
  void ShowInformation(const CString& text) override { messages.push_back(text.GetString()); }
  void ShowWarning(const CString& text) override { warnings.push_back(text.GetString()); }

  CHeadlessProgressCtrl progress;
  CString coordinates;
  std::map<int, int> sliders = {{kPointSizeSlider, 2}, {kLevelOfDetailSlider, 1}, {kConfidenceSlider, 0}};
  std::vector<std::string> messages;
  std::vector<std::string> warnings;
};

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CloudViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    SetViewerFrameServices(&m_frame);
  }
  void TearDown() override {
    m_view.reset();
    SetViewerFrameServices(nullptr);
  }

  // A tile of n points on a plane at the grid cell (column, row), 100 x 100 units each.
  void WriteTile(const std::string& name, int column, int row, int n, int version = 200,
                 const std::vector<FixtureArray>& arrays = {{"RGB", 3}}) {
    CloudFixture fixture = MakeSequenceFixture(version, n, arrays);
    const double bounds[6] = {
        1000.0 + 100 * column, 1100.0 + 100 * column, 2000.0 + 100 * row, 2100.0 + 100 * row, 50, 60};
    std::copy(bounds, bounds + 6, fixture.bounds);
    for (int i = 0; i < n; ++i) {
      fixture.points[i].xyz[0] = (i * 37) % 100;
      fixture.points[i].xyz[1] = (i * 53) % 100;
      fixture.points[i].xyz[2] = (i % 10);
    }
    ASSERT_TRUE(WriteCloudFixture((m_folder / name).string(), fixture));
  }

  void Open() {
    m_document.SetCloudFolder((m_folder.Path().string() + "/").c_str());
    m_view = std::make_unique<CIsmeraView>();
    m_view->SetDocument(&m_document);
    m_view->resize(400, 300);
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    // VTK skips renders until Qt has set up the canvas's OpenGL context (at its first paint, which
    // a loaded machine delays past the window's exposure).
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->GetRenderWindowObject()->GetReadyForRendering(); }));
    m_view->OnInitialUpdate();
  }

  TemporaryFolder m_folder{"viewer-view"};
  FakeFrame m_frame;
  CIsmeraDoc m_document;
  std::unique_ptr<CIsmeraView> m_view;
};

TEST_F(CloudViewTest, LoadsTheFolderInListingOrderWithItsDescription) {
  WriteTile("b_2.cld", 1, 0, 3000, 200, {{"BGRN", 4}, {"RGBN", 4}});
  WriteTile("a_1.cld", 0, 0, 2000, 200, {{"RGBN", 4}});
  WriteTile("d_4.cld", 3, 0, 1000, 200, {{"BGRN", 4}});
  WriteTile("c_3.cloud", 2, 0, 500, 100);  // a ".cloud" beside ".cld" files is not shown
  std::ofstream(m_folder / "Info.ini") << "[Info]\nName=Area North\nArea=12.5\n";
  Open();
  ASSERT_TRUE(m_view->IsLoaded());
  EXPECT_NE(std::string(m_view->GetTiles()[0]->path.GetString()).find("a_1.cld"), std::string::npos);
  ASSERT_EQ(m_view->GetTiles().GetSize(), 3);
  EXPECT_EQ(m_view->GetTotalPoints(), 6000);
  EXPECT_EQ(m_document.GetTitle(), CString("Area North"));
  // The origin is the first listed tile's lower corner.
  EXPECT_DOUBLE_EQ(m_view->GetOrigin()[0], 1000.0);
  // Kind 7 comes before kind 8: RGB from its first three bands.
  EXPECT_EQ(m_view->GetColorMode(), COLOR_RGB);
  EXPECT_EQ(m_view->GetBandSelection(),
            (BandSelection{{SENSOR_RGBN, 0}, {SENSOR_RGBN, 1}, {SENSOR_RGBN, 2}}));
  // Tile d lacks kind 7: it adds no point with this selection.
  EXPECT_EQ(m_view->GetPointsShown(), 5000);
  const std::string status = m_view->GetStatusText().GetString();
  EXPECT_EQ(status.rfind("Ismera Tavrel Software - visualizing 5.00 K of 0.01 Million points in ", 0), 0u)
      << status;
  EXPECT_NE(status.find(" msec - Area (km\xC2\xB2): 12.500"), std::string::npos) << status;
  EXPECT_EQ(status.find("Step"), std::string::npos);
}

TEST_F(CloudViewTest, AFolderWithoutCloudsSaysSo) {
  std::ofstream(m_folder / "notes.txt") << "no cloud here";
  Open();
  EXPECT_FALSE(m_view->IsLoaded());
  ASSERT_EQ(m_frame.warnings.size(), 1u);
  EXPECT_EQ(m_frame.warnings[0],
            "No cloud file (*.cld or *.cloud) was found in " + m_folder.Path().string() + "/.");
  EXPECT_NE(std::string(m_view->GetStatusText().GetString()).find("No cloud file"), std::string::npos)
      << "the empty view says it too";
}

TEST_F(CloudViewTest, TilesThatCannotBeLoadedAreNamedWithTheirReason) {
  WriteTile("a_good.cld", 0, 0, 1000);
  CloudFixture cut = MakeSequenceFixture(200, 1000);
  const long recordBytes = 24 + 3, headerBytes = 4 + 48 + 4 + 4 + 260;
  ASSERT_TRUE(
      WriteCloudFixture((m_folder / "b_cut.cld").string(), cut, headerBytes + 400 * recordBytes + 10));
  ASSERT_TRUE(WriteCloudFixture((m_folder / "c_tiny.cld").string(), cut, 30));
  CloudFixture empty = MakeSequenceFixture(200, 0);
  ASSERT_TRUE(WriteCloudFixture((m_folder / "d_empty.cld").string(), empty));
  CloudFixture badBounds = MakeSequenceFixture(200, 10);
  badBounds.bounds[2] = std::nan("");
  ASSERT_TRUE(WriteCloudFixture((m_folder / "e_bounds.cld").string(), badBounds));
  CloudFixture negative = MakeSequenceFixture(200, 10);
  negative.count = -5;
  ASSERT_TRUE(WriteCloudFixture((m_folder / "f_negative.cld").string(), negative));
  Open();
  ASSERT_TRUE(m_view->IsLoaded());
  ASSERT_EQ(m_view->GetTiles().GetSize(), 2) << "the good tile and the one cut short";
  ASSERT_EQ(m_frame.warnings.size(), 1u) << "one message for the folder";
  const std::string& text = m_frame.warnings[0];
  const char* expected[] = {
      "4 of the 6 cloud files of ",
      "c_tiny.cld: the file ends inside its header",
      "d_empty.cld: it holds no point",
      "e_bounds.cld: its bounds are not valid numbers",
      "f_negative.cld: its header gives a negative point count",
      "Shown in part:\nb_cut.cld: it holds 400 of its 1000 points (the file is cut short)",
  };
  for (const char* line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << "\n--\n" << text;
  EXPECT_EQ(text.find("a_good"), std::string::npos);
}

TEST_F(CloudViewTest, ColourModesFollowTheKindsPresent) {
  WriteTile("t.cloud", 0, 0, 100, 100);  // version 100: only "RGB", as kind 0
  Open();
  ASSERT_TRUE(m_view->IsLoaded());
  EXPECT_TRUE(m_view->IsColorModeEnabled(COLOR_RGB));
  EXPECT_FALSE(m_view->IsColorModeEnabled(COLOR_NGB));
  EXPECT_FALSE(m_view->IsColorModeEnabled(COLOR_PAN));
  EXPECT_TRUE(m_view->IsColorModeEnabled(COLOR_ELEVATION));
  m_view->OnColorElevation();
  EXPECT_TRUE(m_view->IsColorModeChecked(COLOR_ELEVATION));
  EXPECT_EQ(m_view->GetBandSelection().size(), 3u) << "Elevation keeps the band selection";
  EXPECT_EQ(m_view->GetPointsShown(), 100);
  EXPECT_FALSE(m_view->IsAnaglyphOn());
  m_view->OnAnaglyph();
  EXPECT_TRUE(m_view->IsAnaglyphOn());
  m_view->OnAnaglyph();
  EXPECT_FALSE(m_view->IsAnaglyphOn());
}

TEST_F(CloudViewTest, ZeroBudgetSkipsTheRebuild) {
  WriteTile("t.cld", 0, 0, 100);
  Open();
  const std::int64_t shown = m_view->GetPointsShown();
  m_frame.sliders.erase(kLevelOfDetailSlider);  // a missing slider reads as 0
  EXPECT_EQ(m_view->UpdateLevelOfDetail(), 0);
  EXPECT_EQ(m_view->GetPointsShown(), shown);
  EXPECT_FALSE(m_view->IsBusy());
}

// A tile of 0..100 x 0..100 units holding the given points (relative to its lower corner).
CloudFixture PlaneTile(const std::vector<std::array<double, 2>>& points) {
  CloudFixture fixture = MakeSequenceFixture(200, static_cast<int>(points.size()));
  const double bounds[6] = {1000, 1100, 2000, 2100, 50, 51};
  std::copy(bounds, bounds + 6, fixture.bounds);
  for (size_t i = 0; i < points.size(); ++i) {
    fixture.points[i].xyz[0] = points[i][0];
    fixture.points[i].xyz[1] = points[i][1];
    fixture.points[i].xyz[2] = 0.5;
    fixture.points[i].bytes = {200, 180, 160};
  }
  return fixture;
}

// Points on a square grid over the whole tile.
std::vector<std::array<double, 2>> Grid(double spacing) {
  std::vector<std::array<double, 2>> points;
  for (double y = spacing / 2; y < 100; y += spacing) {
    for (double x = spacing / 2; x < 100; x += spacing) points.push_back({x, y});
  }
  return points;
}

// The client pixel (x from the left, y from the top) at which the absolute point is shown.
QPoint ClientPixelOf(CIsmeraView& view, double x, double y, double z) {
  const double* origin = view.GetOrigin();
  double world[4] = {x - origin[0], y - origin[1], z - origin[2], 1}, projected[4];
  view.GetWorldToView()->GetMatrix()->MultiplyPoint(world, projected);
  const int* size = view.GetRenderWindowObject()->GetSize();
  const int px = static_cast<int>((projected[0] / projected[3] + 1) * size[0] / 2);
  const int row = static_cast<int>((projected[1] / projected[3] + 1) * size[1] / 2);
  return QPoint(px, size[1] - 1 - row);
}

// Pixels of the last rendered frame (the view's depth image) drawn within `radius` of the pixel
// at which the absolute point (x, y, z) is shown.
int DrawnPixelsAround(CIsmeraView& view, double x, double y, double z, int radius, int* tested = nullptr) {
  const QPoint centre = ClientPixelOf(view, x, y, z);
  int drawn = 0, all = 0;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      double picked[3];
      ++all;
      if (view.PickPointAround(centre + QPoint(dx, dy), 0, picked, 1)) ++drawn;
    }
  }
  if (tested != nullptr) *tested = all;
  return drawn;
}

TEST_F(CloudViewTest, ASettingShowsInTheFrameItRedraws) {
  // A dense corner and one point alone, whose square shows the size drawn.
  std::vector<std::array<double, 2>> points;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) points.push_back({x + 0.5, y + 0.5});
  }
  points.push_back({80, 80});
  ASSERT_TRUE(WriteCloudFixture((m_folder / "t.cld").string(), PlaneTile(points)));
  Open();
  ASSERT_TRUE(m_view->IsLoaded());
  m_frame.sliders[kPointSizeSlider] = 9;
  struct Setting {
    const char* name;
    std::function<void(CIsmeraView&)> change;
  } settings[] = {
      {"point size", [](CIsmeraView& view) { view.OnPointSize(); }},
      {"level of detail", [](CIsmeraView& view) { view.OnLevelOfDetail(); }},
      {"confidence", [](CIsmeraView& view) { view.OnConfidence(); }},
      {"RGB", [](CIsmeraView& view) { view.OnColorRGB(); }},
      {"Elevation", [](CIsmeraView& view) { view.OnColorElevation(); }},
  };
  for (const Setting& setting : settings) {
    setting.change(*m_view);
    EXPECT_EQ(DrawnPixelsAround(*m_view, 1080, 2080, 50.5, 8), 81) << setting.name;
  }
}

TEST_F(CloudViewTest, TheDefaultPointSizeFillsTheCellsOfTheCloud) {
  // A grid tile with 4 units between its points, shown at about 2 pixels a unit.
  ASSERT_TRUE(WriteCloudFixture((m_folder / "t.cld").string(), PlaneTile(Grid(4))));
  GRV_WriteUserProfileString("PointSize", "LastPos", "1");  // the view restores the slider from it
  Open();
  ASSERT_TRUE(m_view->IsLoaded());
  int tested = 0;
  const int drawn = DrawnPixelsAround(*m_view, 1050, 2050, 50.5, 40, &tested);
  EXPECT_GE(drawn, tested * 95 / 100) << drawn << " of " << tested << " pixels drawn";
}

// Info.ini gives the step between the points in metres; the points are sized in the units of the
// cloud's coordinates, which a .prj may make feet or degrees.
TEST_F(CloudViewTest, TheDefaultPointSizeFillsTheCellsOfACloudInOtherUnits) {
  struct Case {
    const char* system;
    const char* step;                       // Info.ini's, in metres: 4 units
  } cases[] = {{"EPSG:2227", "1.2192024"},  // US survey feet
               {"EPSG:4326", "440"}};       // degrees: no fixed length, the tiles tell the spacing
  ASSERT_TRUE(WriteCloudFixture((m_folder / "t.cld").string(), PlaneTile(Grid(4))));
  GRV_WriteUserProfileString("PointSize", "LastPos", "1");
  for (const Case& c : cases) {
    OGRSpatialReference reference;
    ASSERT_EQ(reference.SetFromUserInput(c.system), OGRERR_NONE);
    char* wkt = nullptr;
    reference.exportToWkt(&wkt);
    std::ofstream(m_folder / "t.prj") << wkt << "\n";
    CPLFree(wkt);
    std::ofstream(m_folder / "Info.ini") << "[Info]\nStep=" << c.step << "\n";
    Open();
    ASSERT_TRUE(m_view->IsLoaded());
    int tested = 0;
    const int drawn = DrawnPixelsAround(*m_view, 1050, 2050, 50.5, 40, &tested);
    EXPECT_GE(drawn, tested * 95 / 100) << c.system << ": " << drawn << " of " << tested << " pixels drawn";
  }
}

// The mapper of the detailed display (the preview's actor is gone once the detail is shown).
COpenGLPolyDataMapper* DetailMapper(CIsmeraView& view) {
  vtkActorCollection* actors = view.GetRenderer()->GetActors();
  actors->InitTraversal();
  vtkActor* actor = actors->GetNextActor();
  return actor != nullptr ? COpenGLPolyDataMapper::SafeDownCast(actor->GetMapper()) : nullptr;
}

// A mouse event on the view's canvas, its frame finished and the events it caused dispatched.
void SendMouse(CIsmeraView& view, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, button, buttons, Qt::NoModifier);
  QApplication::sendEvent(view.GetCanvas(), &event);
  view.GetRenderWindowObject()->WaitForCompletion();
  QApplication::processEvents();
}

TEST_F(CloudViewTest, ADragDrawsASampleAndTheReleaseEveryPointFromTheSameBuffers) {
  ASSERT_TRUE(WriteCloudFixture((m_folder / "t.cld").string(), PlaneTile(Grid(0.18))));
  Open();
  m_frame.sliders[kPointSizeSlider] = 1;      // points of one pixel: the drag draws kInteractionPoints
  m_frame.sliders[kLevelOfDetailSlider] = 5;  // every point within the budget
  m_view->OnLevelOfDetail();
  COpenGLPolyDataMapper* mapper = DetailMapper(*m_view);
  ASSERT_NE(mapper, nullptr);
  const std::int64_t shown = m_view->GetPointsShown();
  ASSERT_GT(shown, kInteractionPoints);
  EXPECT_EQ(mapper->GetPointsDrawn(), shown);

  const QPoint centre(200, 150);
  SendMouse(*m_view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  SendMouse(*m_view, QEvent::MouseMove, centre + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(mapper->GetPointsDrawn(), kInteractionPoints) << "while the mouse turns the cloud";
  EXPECT_NE(std::string(m_view->GetStatusText().GetString()).find("visualizing 250.00 K of"),
            std::string::npos)
      << m_view->GetStatusText().GetString();
  SendMouse(*m_view, QEvent::MouseButtonRelease, centre + QPoint(3, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(DetailMapper(*m_view), mapper) << "the cloud read before, not read again";
  EXPECT_EQ(mapper->GetBufferBuildCount(), 1);
  EXPECT_EQ(mapper->GetPointsDrawn(), shown) << "every point once the button is released";
  EXPECT_EQ(m_view->GetPointsShown(), shown);
  EXPECT_FALSE(m_view->GetStatusText().IsEmpty());
}

// Larger points fill more pixels each, which software OpenGL pays for: a drag's frame draws no
// more points than fill kInteractionPoints pixels at their size, an even part of the display;
// at rest every point is drawn, and they meet.
TEST_F(CloudViewTest, AFrameFillsNoMoreThanItsBudgetAtAnyPointSize) {
  ASSERT_TRUE(WriteCloudFixture((m_folder / "t.cld").string(), PlaneTile(Grid(0.18))));
  Open();
  m_frame.sliders[kLevelOfDetailSlider] = 5;  // every point within the budget
  m_view->OnLevelOfDetail();
  const std::int64_t shown = m_view->GetPointsShown();
  const QPoint centre(200, 150);
  for (int size : {1, 2, 3, 10}) {
    m_frame.sliders[kPointSizeSlider] = size;
    m_view->OnPointSize();
    COpenGLPolyDataMapper* mapper = DetailMapper(*m_view);
    ASSERT_NE(mapper, nullptr);
    const std::int64_t pixels = static_cast<std::int64_t>(size) * size;
    EXPECT_EQ(mapper->GetPointsDrawn(), shown) << "at rest, size " << size;
    int tested = 0;
    const int drawn = DrawnPixelsAround(*m_view, 1050, 2050, 50.5, 40, &tested);
    EXPECT_GE(drawn, tested * 95 / 100) << "the points meet at size " << size;

    SendMouse(*m_view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*m_view, QEvent::MouseMove, centre + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(mapper->GetPointsDrawn(), kInteractionPoints / pixels)
        << "while the mouse turns the cloud, size " << size;
    SendMouse(*m_view, QEvent::MouseButtonRelease, centre + QPoint(3, 0), Qt::LeftButton, Qt::NoButton);
  }
}

// The share of the frame's pixels above the status line and the axes that show the background.
double DarkShare(CIsmeraView& view) {
  const QImage frame = view.GetCanvas()->grabFramebuffer();
  const int bottom = frame.height() * 3 / 4;
  int dark = 0;
  for (int y = 0; y < bottom; ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const QColor colour = frame.pixelColor(x, y);
      if (colour.red() < 40 && colour.green() < 40 && colour.blue() < 40) ++dark;
    }
  }
  return static_cast<double>(dark) / (static_cast<double>(frame.width()) * bottom);
}

// Zoomed in on part of a tile, the view reads the whole tile and sizes its points to close the
// gaps between all of them: at rest it draws every one, and the status line counts what it draws.
TEST_F(CloudViewTest, AZoomedInViewAtRestDrawsEveryPointItRead) {
  ASSERT_TRUE(WriteCloudFixture((m_folder / "t.cld").string(), PlaneTile(Grid(0.5))));
  Open();
  m_frame.sliders[kPointSizeSlider] = 1;
  vtkCamera* camera = m_view->GetRenderer()->GetActiveCamera();
  camera->ParallelProjectionOn();
  camera->SetParallelScale(7.5);  // 20 pixels a unit: points 10 pixels apart
  m_view->UpdateLevelOfDetail();
  COpenGLPolyDataMapper* mapper = DetailMapper(*m_view);
  ASSERT_NE(mapper, nullptr);
  ASSERT_EQ(m_view->GetPointsShown(), 40000) << "the whole tile is read";
  const double atRest = DarkShare(*m_view);
  char drawn[64];
  std::snprintf(drawn, sizeof drawn, "visualizing %.2f K of", mapper->GetPointsDrawn() / 1000.0);
  EXPECT_NE(std::string(m_view->GetStatusText().GetString()).find(drawn), std::string::npos)
      << m_view->GetStatusText().GetString() << " while drawing " << mapper->GetPointsDrawn();

  mapper->SetPointLimit(0);
  m_view->RenderScene();
  const double everyPoint = DarkShare(*m_view);
  EXPECT_LT(everyPoint, 0.02);
  EXPECT_LE(atRest, everyPoint + 0.005)
      << "dark at rest " << atRest << " against " << everyPoint << " with every point read";
}

TEST_F(CloudViewTest, ExportWritesAbsoluteLinesBesideEachTile) {
  CloudFixture fixture = MakeSequenceFixture(100, 3);
  const double bounds[6] = {1000, 1010, 2000, 2010, 50, 60};
  std::copy(bounds, bounds + 6, fixture.bounds);
  ASSERT_TRUE(WriteCloudFixture((m_folder / "12_7.cloud").string(), fixture));
  ASSERT_TRUE(WriteCloudFixture((m_folder / "12_8.cloud").string(), MakeSequenceFixture(100, 5)));
  Open();
  m_view->ExportTilesXYZRGB();
  EXPECT_EQ(ReadText(m_folder / "12_7.xyzrgb"),
            "1000.000 2000.000 50.000 0 1 2\r\n1001.000 2002.000 53.000 1 2 3\r\n1002.000 2004.000 56.000 2 "
            "3 4\r\n");
  m_view->ExportTilesXYZ();
  const std::string xyz = ReadText(m_folder / "12_8.xyz");
  EXPECT_EQ(std::count(xyz.begin(), xyz.end(), '\n'), 5);
  EXPECT_EQ(xyz.substr(0, 22), "0.000 0.000 0.000\r\n1.0");
  const std::string folder = m_folder.Path().string() + "/";
  EXPECT_EQ(m_frame.messages,
            (std::vector<std::string>{
                "Export completed.\n2 files written to " + folder + " (12_7.xyzrgb, 12_8.xyzrgb)",
                "Export completed.\n2 files written to " + folder + " (12_7.xyz, 12_8.xyz)"}));
  EXPECT_EQ(quivane::testing::FolderEntries(m_folder.Path()),
            (std::vector<std::string>{"12_7.cloud", "12_7.xyz", "12_7.xyzrgb", "12_8.cloud", "12_8.xyz",
                                      "12_8.xyzrgb"}))
      << "nothing but the exports is left";
}

TEST_F(CloudViewTest, ExportCountsTheTilesItCouldNotWrite) {
  WriteTile("a.cld", 0, 0, 10, 200, {{"RGB", 3}});
  WriteTile("b.cld", 1, 0, 10, 200, {{"PAN", 1}});  // no kind 0 for the RGB selection
  Open();
  m_view->ExportTilesXYZ();
  EXPECT_TRUE(std::filesystem::exists(m_folder / "a.xyz"));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "b.xyz"));
  ASSERT_EQ(m_frame.messages.size(), 1u);
  EXPECT_EQ(m_frame.messages[0], "Export completed.\n1 file written to " + m_folder.Path().string() +
                                     "/ (a.xyz)\n1 of 2 tiles could not be exported.");
}

// Pixels of the last frame with the colour, in the rectangle (client pixels, y down).
int PixelsOfColour(CIsmeraView& view, const QRect& area, const std::function<bool(const QColor&)>& wanted) {
  const QImage frame = view.GetCanvas()->grabFramebuffer();
  int count = 0;
  for (int y = std::max(0, area.top()); y <= std::min(frame.height() - 1, area.bottom()); ++y) {
    for (int x = std::max(0, area.left()); x <= std::min(frame.width() - 1, area.right()); ++x) {
      if (wanted(frame.pixelColor(x, y))) ++count;
    }
  }
  return count;
}

bool IsRed(const QColor& colour) { return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60; }
bool IsCaptionGreen(const QColor& colour) {
  return colour.green() > 200 && colour.red() < 120 && colour.blue() < 120;
}

TEST_F(CloudViewTest, MeasuringCaptionsAndModes) {
  WriteTile("t.cld", 0, 0, 20000);  // heights 50 to 59 over the whole tile
  Open();
  m_view->OnMeasureDistance();
  EXPECT_EQ(m_view->GetMeasureMode(), MEASURE_DISTANCE);
  EXPECT_EQ(m_view->GetMeasureCaption(), "DISTANCE (shift + click to add point): ");
  m_view->MeasureDistance({1020, 2050, 50});
  EXPECT_EQ(m_view->GetMeasureCaption(), "DISTANCE (shift + click to add point): ");
  m_view->MeasureDistance({1050, 2050, 50});
  m_view->MeasureDistance({1050, 2090, 50});
  EXPECT_EQ(m_view->GetMeasureCaption(),
            "DISTANCE (shift + click to add point):  last  40.000 m - total  70.000 m");
  EXPECT_GT(PixelsOfColour(*m_view, QRect(0, 0, 300, 30), IsCaptionGreen), 20) << "the caption is shown";

  // The line lies on the lowest points: it is drawn over the cloud all the same.
  const QPoint from = ClientPixelOf(*m_view, 1020, 2050, 50), to = ClientPixelOf(*m_view, 1050, 2050, 50);
  const QRect middle(from.x() + (to.x() - from.x()) / 3, from.y() - 2, (to.x() - from.x()) / 3, 5);
  EXPECT_GE(PixelsOfColour(*m_view, middle, IsRed), middle.width()) << "the line between the markers";

  // Rebuilds redraw the measurement without adding to it.
  const int props = m_view->GetRenderer()->GetViewProps()->GetNumberOfItems();
  m_view->UpdateLevelOfDetail();
  m_view->UpdateLevelOfDetail();
  EXPECT_EQ(m_view->GetRenderer()->GetViewProps()->GetNumberOfItems(), props);

  m_view->OnMeasureArea();  // ends the distance and starts the area
  EXPECT_EQ(m_view->GetMeasureMode(), MEASURE_AREA);
  EXPECT_EQ(m_view->GetRenderer()->GetViewProps()->GetNumberOfItems(), props - 3 - 1)
      << "3 markers and the line";
  m_view->MeasureArea({1000, 2000, 50});
  m_view->MeasureArea({1004, 2000, 50});
  EXPECT_EQ(m_view->GetMeasureCaption(), "AREA (shift + click to add point): ");
  m_view->MeasureArea({1004, 2003, 50});
  EXPECT_EQ(
      m_view->GetMeasureCaption(),
      "AREA (shift + click to add point):  XY Plane  6.000 m\xC2\xB2 - Best Fit Plane  6.000 m\xC2\xB2");
  m_view->OnMeasureArea();
  EXPECT_EQ(m_view->GetMeasureMode(), MEASURE_NONE);
  EXPECT_EQ(m_view->GetMeasureCaption(), "");
  EXPECT_EQ(m_view->GetRenderer()->GetViewProps()->GetNumberOfItems(), props - 3 - 1 - 1)
      << "and the caption";
}

// The folder's .prj gives the unit of the measurements and, for a folder without Info.ini, of the
// area and step that the status line gives from the tiles (a 100 x 100 tile of 100 points).
TEST_F(CloudViewTest, MeasuringUnitsAndTheStatusLineComeFromTheCloudsCoordinateSystem) {
  struct Case {
    const char* prj;  // the folder's .prj: a definition to write as WKT 1, or raw text; null: none
    bool raw;
    const char* before;  // written before the WKT
    const char* distance;
    const char* status;   // the status line after its milliseconds
    bool folder = false;  // t.prj is a folder
  } cases[] = {
      {nullptr, false, "", "last  3.000 m - total  3.000 m",
       " msec - Area (km\xC2\xB2): 0.010 - Step (m): 10.000"},
      {"EPSG:32640", false, "", "last  3.000 m - total  3.000 m",
       " msec - Area (km\xC2\xB2): 0.010 - Step (m): 10.000"},
      {"EPSG:2227", false, "", "last  3.000 US ft - total  3.000 US ft",
       " msec - Area (km\xC2\xB2): 0.001 - Step (m): 3.048"},
      // As gdalsrsinfo -o wkt1 writes it: a blank line first.
      {"EPSG:2227", false, "\n", "last  3.000 US ft - total  3.000 US ft",
       " msec - Area (km\xC2\xB2): 0.001 - Step (m): 3.048"},
      {"EPSG:2227", false, "\r\n  \t\r\n", "last  3.000 US ft - total  3.000 US ft",
       " msec - Area (km\xC2\xB2): 0.001 - Step (m): 3.048"},
      // Degrees are no length, and these coordinates no place on the ellipsoid.
      {"EPSG:4326", false, "",
       "DISTANCE (shift + click to add point):  lengths cannot be measured in degrees", " msec"},
      {"not a coordinate system", true, "", "last  3.000 m - total  3.000 m",
       " msec - Area (km\xC2\xB2): 0.010 - Step (m): 10.000 - t.prj cannot be read: lengths in m"},
      {"", true, "", "last  3.000 m - total  3.000 m",
       " msec - Area (km\xC2\xB2): 0.010 - Step (m): 10.000 - t.prj cannot be read: lengths in m"},
      {"", true, "", "last  3.000 m - total  3.000 m",
       " msec - Area (km\xC2\xB2): 0.010 - Step (m): 10.000 - t.prj cannot be read: lengths in m", true},
  };
  WriteTile("t.cld", 0, 0, 100);
  for (const Case& c : cases) {
    std::filesystem::remove(m_folder / "t.prj");
    if (c.folder) std::filesystem::create_directory(m_folder / "t.prj");
    if (c.prj != nullptr && c.raw && !c.folder) std::ofstream(m_folder / "t.prj") << c.prj;
    if (c.prj != nullptr && !c.raw) {
      OGRSpatialReference reference;
      ASSERT_EQ(reference.SetFromUserInput(c.prj), OGRERR_NONE);
      char* wkt = nullptr;
      reference.exportToWkt(&wkt);
      std::ofstream(m_folder / "t.prj") << c.before << wkt << "\n";
      CPLFree(wkt);
    }
    Open();
    m_view->OnMeasureDistance();
    m_view->MeasureDistance({1000, 2000, 50});
    m_view->MeasureDistance({1003, 2000, 50});
    const std::string caption = m_view->GetMeasureCaption();
    EXPECT_NE(caption.find(c.distance), std::string::npos) << caption;
    const std::string status = m_view->GetStatusText().GetString();
    const size_t end = status.find(" msec");
    ASSERT_NE(end, std::string::npos) << status;
    EXPECT_EQ(status.substr(end), c.status) << (c.prj ? c.prj : "no .prj") << " after \"" << c.before << "\"";
  }
}

bool IsStatusYellow(const QColor& colour) {
  return colour.red() > 200 && colour.green() > 150 && colour.green() < 230 && colour.blue() < 110;
}

// A status line longer than the view is broken between its parts: its end, which names a .prj
// that cannot be read, is not cut off at the view's right edge.
TEST_F(CloudViewTest, AStatusLineLongerThanTheViewIsBrokenBetweenItsParts) {
  WriteTile("t.cld", 0, 0, 100);
  std::ofstream(m_folder / "t.prj") << "not a coordinate system";
  Open();
  m_view->resize(640, 300);
  QApplication::processEvents();
  m_view->UpdateLevelOfDetail();
  const std::string status = m_view->GetStatusText().GetString();
  EXPECT_NE(status.find(" - t.prj cannot be read: lengths in m"), std::string::npos) << status;
  const QImage frame = m_view->GetCanvas()->grabFramebuffer();
  const QRect bottom(0, frame.height() - 60, frame.width(), 60);
  EXPECT_EQ(PixelsOfColour(*m_view, QRect(frame.width() - 4, bottom.top(), 4, 60), IsStatusYellow), 0)
      << "text at the right edge";
  int rows = 0;
  for (int y = bottom.top(); y < frame.height(); ++y)
    rows += PixelsOfColour(*m_view, QRect(0, y, frame.width(), 1), IsStatusYellow) > 0;
  EXPECT_GT(rows, 24) << "more than one line";
}

// A cloud in longitude and latitude (EPSG:4326) with heights in metres is measured in metres on
// its ellipsoid.
TEST_F(CloudViewTest, AGeographicCloudIsMeasuredInMetresOnTheEllipsoid) {
  CloudFixture fixture = MakeSequenceFixture(200, 100);
  const double bounds[6] = {10.0, 10.01, 45.0, 45.01, 100, 110};
  std::copy(bounds, bounds + 6, fixture.bounds);
  for (int i = 0; i < 100; ++i) {
    fixture.points[i].xyz[0] = (i % 10) * 0.001;
    fixture.points[i].xyz[1] = (i / 10) * 0.001;
    fixture.points[i].xyz[2] = i % 10;
  }
  ASSERT_TRUE(WriteCloudFixture((m_folder / "t.cld").string(), fixture));
  OGRSpatialReference reference;
  ASSERT_EQ(reference.SetFromUserInput("EPSG:4326"), OGRERR_NONE);
  char* wkt = nullptr;
  reference.exportToWkt(&wkt);
  std::ofstream(m_folder / "t.prj") << wkt << "\n";
  CPLFree(wkt);
  Open();
  m_view->OnMeasureDistance();
  m_view->MeasureDistance({10.0, 45.0, 100});
  m_view->MeasureDistance({10.01, 45.0, 100});
  m_view->MeasureDistance({10.01, 45.0, 150});
  // 0.01 degree along the parallel of 45 degrees of WGS 84, then 50 m up.
  const double e2 = (2 - 1 / 298.257223563) / 298.257223563, radian = M_PI / 180;
  const double along = 6378137.0 / std::sqrt(1 - e2 / 2) * std::cos(45 * radian) * 0.01 * radian;
  char expected[128];
  std::snprintf(expected, sizeof expected,
                "DISTANCE (shift + click to add point):  last  50.000 m - total  %.3f m", along + 50);
  EXPECT_EQ(m_view->GetMeasureCaption(), expected);
}

// Heights may come in a unit of their own (a compound system's vertical part): a rise is said in
// the unit of the lengths, never as a figure that mixes feet with metres.
TEST_F(CloudViewTest, HeightsInAnotherUnitAreMeasuredInTheUnitOfTheLengths) {
  const double e2 = (2 - 1 / 298.257223563) / 298.257223563, radian = M_PI / 180;
  const double along = 6378137.0 / std::sqrt(1 - e2 / 2) * std::cos(45 * radian) * 0.001 * radian;
  char geographic[128];
  std::snprintf(geographic, sizeof geographic, "last  30.480 m - total  %.3f m", along + 30.48);
  struct Case {
    const char* system;  // written as WKT 1; null: no .prj
    double x0, y0, dx;   // a step of dx along x, then 100 units of height up
    std::string distance;
    const char* status;  // the status line after its milliseconds
  } cases[] = {
      {"EPSG:4326+6360", 10, 45, 0.001, geographic, " msec"},                 // US survey feet over degrees
      {"EPSG:26915+6360", 1000, 2000, 3, "last  30.480 m - total  33.480 m",  // over metres
       " msec - Area (km\xC2\xB2): 0.010 - Step (m): 10.000"},
      {"EPSG:2227+6360", 1000, 2000, 3, "last  100.000 US ft - total  103.000 US ft",  // both US ft
       " msec - Area (km\xC2\xB2): 0.001 - Step (m): 3.048"},
      {"EPSG:2227+5703", 1000, 2000, 3, "last  328.083 US ft - total  331.083 US ft",  // metres over US ft
       " msec - Area (km\xC2\xB2): 0.001 - Step (m): 3.048"},
      {nullptr, 1000, 2000, 3, "last  100.000 m - total  103.000 m",
       " msec - Area (km\xC2\xB2): 0.010 - Step (m): 10.000"},
  };
  WriteTile("t.cld", 0, 0, 100);
  for (const Case& c : cases) {
    std::filesystem::remove(m_folder / "t.prj");
    if (c.system != nullptr) {
      OGRSpatialReference reference;
      ASSERT_EQ(reference.SetFromUserInput(c.system), OGRERR_NONE);
      char* wkt = nullptr;
      reference.exportToWkt(&wkt);
      std::ofstream(m_folder / "t.prj") << wkt << "\n";
      CPLFree(wkt);
    }
    Open();
    m_view->OnMeasureDistance();
    m_view->MeasureDistance({c.x0, c.y0, 50});
    m_view->MeasureDistance({c.x0 + c.dx, c.y0, 50});
    m_view->MeasureDistance({c.x0 + c.dx, c.y0, 150});
    const std::string caption = m_view->GetMeasureCaption();
    EXPECT_NE(caption.find(c.distance), std::string::npos)
        << (c.system ? c.system : "no .prj") << ": " << caption;
    const std::string status = m_view->GetStatusText().GetString();
    const size_t end = status.find(" msec");
    ASSERT_NE(end, std::string::npos) << status;
    EXPECT_EQ(status.substr(end), c.status) << (c.system ? c.system : "no .prj");
  }
}

// A close request that the message pump at the end of a rebuild delivers while the load that
// called the rebuild is still running.
CIsmeraView* g_pumpedView = nullptr;
int g_closesRun = 0;
int g_closesRunDuringPump = 0;
void DeliverCloseRequest() {
  if (g_pumpedView == nullptr) return;
  g_pumpedView->DeferUntilIdle([] { ++g_closesRun; });
  g_closesRunDuringPump = g_closesRun;
}

TEST_F(CloudViewTest, ACloseDuringAnOperationWaitsForItsEnd) {
  WriteTile("t.cld", 0, 0, 100);
  Open();
  int closes = 0;
  m_view->DeferUntilIdle([&] { ++closes; });
  EXPECT_EQ(closes, 1) << "idle: at once";

  g_pumpedView = m_view.get();
  g_closesRun = g_closesRunDuringPump = 0;
  GRV_SetPumpMessagesHook(DeliverCloseRequest);
  const int loaded = m_view->LoadCloudFolder((m_folder.Path().string() + "/").c_str());
  GRV_SetPumpMessagesHook(nullptr);
  g_pumpedView = nullptr;
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(g_closesRunDuringPump, 0) << "not while the load runs";
  EXPECT_EQ(g_closesRun, 0) << "nor before the load's caller has regained control";
  EXPECT_FALSE(m_view->IsInOperation());
  QApplication::processEvents();
  EXPECT_EQ(g_closesRun, 1) << "from the event loop, once";
}

TEST_F(CloudViewTest, MixedVersionsAreFlagged) {
  WriteTile("a.cld", 0, 0, 10, 200);
  WriteTile("b.cld", 1, 0, 10, 300);
  Open();
  EXPECT_TRUE(m_view->HasMixedCoordinateFrames());
  m_view->LoadCloudFolder((m_folder.Path().string() + "/").c_str());
  EXPECT_TRUE(m_view->HasMixedCoordinateFrames());
  std::filesystem::remove(m_folder / "b.cld");
  m_view->LoadCloudFolder((m_folder.Path().string() + "/").c_str());
  EXPECT_FALSE(m_view->HasMixedCoordinateFrames());
}

}  // namespace
