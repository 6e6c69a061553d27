// Whole jobs run from start to finish as a new user runs them, on fresh settings: the tile folder
// chosen in "SRTM Source", the project made through File > New with "No Reference Surface
// Available", an area drawn with the mouse, then its products, each checked as an operator checks
// it, with the figures printed.
//
// The aerial job: two strips of two 640 x 1152 frames at 6.5 m ground sample distance (the
// synthetic kit's aerial block), an area of about 850 m in the first strip's forward overlap. Its
// build with the "Default" template fails and the Output log says why; a template of smaller tiles
// builds it. Then its DSM, point cloud (opened in the built viewer), DTM, the overview mosaic, the
// true orthophoto and the grid exports.
//
// The satellite job: the kit's triplet with its coefficients, its DSM, point cloud, true
// orthophoto and XYZRGB export.
//
// Set QUIVANE_SCREENSHOT_DIR to keep the pictures of the main stages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/products/ProductFeatures.h"
#include "app/products/common/CPreviousReconstructionDlg.h"
#include "app/products/rasterdialogs/CGroundFilteringDlg.h"
#include "app/products/rasterdialogs/CMCCGroundFilterParametersDlg.h"
#include "app/products/rasterdialogs/CRasterDetailDlg.h"
#include "app/products/rasterdialogs/RasterProductHooks.h"
#include "app/products/rasters/FilterGroundToDTM.h"
#include "app/products/tests/FrameRunSupport.h"
#include "app/products/tests/JobRunSupport.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/CVorlImage.h"
#include "app/project/creation/CGeoProjectionDlg.h"
#include "app/project/creation/CNewProjectDlg.h"
#include "app/project/creation/CPointsImportDlg.h"
#include "app/project/creation/CSRTMSourceDlg.h"
#include "app/project/creation/tests/DialogDrivers.h"
#include "app/shell/LadrimoCommands.h"
#include "app/shell/ProjectCreationHook.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CPropertiesWnd.h"
#include "app/shell/panes/CTemplatePropertyGrid.h"
#include "app/shell/panes/CTemplateSelectorDlg.h"
#include "app/shell/panes/CTemplateView.h"
#include "app/shell/panes/CViewList.h"
#include "app/shell/panes/ProjectTree.h"
#include "app/shell/tests/FrameTestSupport.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace fs = std::filesystem;
using namespace ladrimo;
using ladrimo::testing::CFrameFixture;
using ladrimo::testing::Child;
using ladrimo::testing::ChooseInList;
using ladrimo::testing::Drive;
using ladrimo::testing::WhenFileDialog;
using ladrimo::testing::WhenFolderDialog;
using products::testing::AnswerValuePrompt;
using products::testing::CellsKept;
using products::testing::ExportComparison;
using products::testing::FindLine;
using products::testing::kPatience;
using products::testing::RasterBand;
using products::testing::Screenshot;
using quivane::testing::CSyntheticScene;
using quivane::testing::SyntheticSceneFiles;
using quivane::testing::SyntheticSceneOptions;

namespace {

// Tiles of the satellite job, in cells.
constexpr const char* kSatelliteTileSize = "200";
constexpr const char* kSatelliteTileOverlap = "100";

void Click(QWidget* dialog, const char* button) {
  QPushButton* pushButton = Child<QPushButton>(dialog, button);
  ASSERT_NE(pushButton, nullptr);
  ASSERT_TRUE(pushButton->isEnabled()) << button;
  QTest::mouseClick(pushButton, Qt::LeftButton);
}

// Clicks the dialog box's OK button once the dialog is up.
template <class T>
void WhenModalOk() {
  WhenModal<T>(
      [](T* dialog) {
        Screenshot(dialog, T::staticMetaObject.className());
        QTest::mouseClick(dialog->template findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
      },
      kPatience);
}

class JobRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the program's start-up installs them.
    InstallProductFeatures();
    InstallRasterProductHooks();
    InstallProjectCreation();
    m_Fixture.MainFrame().showMaximized();
    CFrameFixture::Pump(100);
  }

  fs::path Work() const { return m_Fixture.Folder(); }
  CString LastBox() const {
    const std::vector<CString> texts = m_Boxes.Texts();
    return texts.empty() ? CString() : texts.back();
  }
  std::vector<std::string> Log() { return products::testing::OutputLogLines(m_Fixture.MainFrame()); }
  COutResultView& Tree() const { return m_Frame->GetOutResultView(); }
  // Selects the node of the project tree (the area's own nodes when parent is given).
  void Select(int kind, const char* text, const char* parent = nullptr) {
    QTreeWidgetItem* node = Tree().FindNode(kind, text, parent);
    ASSERT_NE(node, nullptr) << text;
    Tree().SelectNode(node);
  }

  void WriteScene() {
    CSyntheticScene scene(SyntheticSceneOptions::TwoStripAerialBlock());
    ASSERT_TRUE(scene.Write(Work() / "scene", &m_Files));
    for (const auto& image : scene.FrameImages()) m_Centres.emplace_back(image.centre.x(), image.centre.y());
  }

  // "SRTM Source" on fresh settings: the folder of the scene's tile.
  void ChooseTileFolder() {
    bool shown = false;
    Drive<CSRTMSourceDlg>(
        [&](CSRTMSourceDlg* dialog) {
          shown = true;
          WhenFolderDialog(m_Files.srtmFolder);
          Click(dialog, "m_PickFolder");
          Screenshot(dialog, "srtm-source");
          Click(dialog, "m_OK");
        },
        kPatience);
    m_Fixture.MainFrame().ExecuteCommand(ID_REFERENCE_DATASET_SOURCE);
    ASSERT_TRUE(shown);
  }

  // File > New: the passport imported, the orientation list, the images, no reference surface;
  // UTM zone 32 N.
  void CreateFrameProject() {
    CreateProject("Aerial", 4, [this](CNewProjectDlg* dialog) {
      WhenFileDialog({m_Files.passport});
      Click(dialog, "m_ImportPassport");
      ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Passport"), "synthetic-camera.bcc"));
      WhenFileDialog({m_Files.orientations});
      Drive<CPointsImportDlg>([&](CPointsImportDlg* import) { Click(import, "m_Import"); }, kPatience);
      Click(dialog, "m_ChooseOrientations");
      WhenFileDialog(m_Files.frameImages);
      Click(dialog, "m_AddImages");
    });
  }

  // File > New: "*Satellite*", the triplet's 16-bit images with their coefficients, no reference
  // surface; the UTM zone of their centre as proposed.
  void CreateSatelliteProject() {
    CreateProject("Triplet", 3, [this](CNewProjectDlg* dialog) {
      ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Passport"), "*Satellite*"));
      WhenFileDialog(m_Files.satellite16);
      Click(dialog, "m_AddImages");
    });
  }

  // File > New in the projects folder with the name, the images chosen by `choose`; no reference
  // surface (the tile of "SRTM Source"), UTM zone 32 N. The project has `images` images.
  void CreateProject(const char* name, int images, const std::function<void(CNewProjectDlg*)>& choose) {
    const fs::path location = Work() / "projects";
    fs::create_directories(location);
    Drive<CNewProjectDlg>(
        [&](CNewProjectDlg* dialog) {
          auto* tree = Child<QTreeView>(dialog, "m_FolderTree");
          auto* folders = dynamic_cast<QFileSystemModel*>(tree->model());
          ASSERT_NE(folders, nullptr);
          tree->setCurrentIndex(folders->index(QString::fromStdString(location.string())));
          QTest::keyClicks(Child<QLineEdit>(dialog, "m_Name"), name);
          ASSERT_NO_FATAL_FAILURE(choose(dialog));
          ASSERT_TRUE(
              ChooseInList(Child<QComboBox>(dialog, "m_ReferenceSurface"), "No Reference Surface Available"));
          Screenshot(dialog, "new-project");
          Click(dialog, "m_OK");
        },
        kPatience);
    Drive<CGeoProjectionDlg>(
        [&](CGeoProjectionDlg* dialog) {
          ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Projection"), "UTM"));
          ASSERT_TRUE(ChooseInList(Child<QComboBox>(dialog, "m_Zone"), "32 N"));
          Screenshot(dialog, "coordinate-system");
          Click(dialog, "m_OK");
        },
        kPatience);
    m_Fixture.Application().OnFileNew();
    CFrameFixture::Pump(200);
    ASSERT_TRUE(m_Boxes.Texts().empty()) << m_Boxes.Texts().front();
    CWinApp& application = m_Fixture.Application();
    ASSERT_GT(application.GetDocTemplateCount(), 0);
    m_Document = dynamic_cast<CProjectDocument*>(application.GetDocTemplate(0)->GetDocument(0));
    ASSERT_NE(m_Document, nullptr);
    m_Frame = CFrameFixture::FrameOf(m_Document);
    ASSERT_NE(m_Frame, nullptr);
    ASSERT_EQ(m_Document->m_ImageOrder.GetSize(), images);
    m_Footprints = products::testing::ImageFootprints(*m_Document);
    ASSERT_EQ(m_Footprints.size(), static_cast<size_t>(images));
    Screenshot(&m_Fixture.MainFrame(), "project-created");
  }

  // The polygon (ground coordinates) drawn with the mouse, taken with the template and named.
  void DrawArea(const std::vector<std::pair<double, double>>& vertices, const char* templateName,
                const char* name) {
    ASSERT_NO_FATAL_FAILURE(
        products::testing::DrawAreaWithTheMouse(*m_Document, vertices, templateName, name));
    ASSERT_TRUE(m_Document->m_Areas.Lookup(name, m_Area));
    m_Outline = CPgon(m_Area->m_Polygon.GetData(), static_cast<int>(m_Area->m_Polygon.GetSize()));
    // Each vertex within the ground size of two screen pixels of where it was clicked.
    double left = 0, right = 0, y = 0;
    ASSERT_TRUE(CadCoordModelToWin(m_Document->m_hDrawing, vertices[0].first, vertices[0].second, &left, &y));
    ASSERT_TRUE(CadCoordModelToWin(m_Document->m_hDrawing, vertices[0].first + 100.0, vertices[0].second,
                                   &right, &y));
    const double tolerance = 2.0 * 100.0 / std::abs(right - left);
    ASSERT_EQ(m_Area->m_Polygon.GetSize(), static_cast<INT_PTR>(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i) {
      EXPECT_NEAR(m_Area->m_Polygon[i].X(), vertices[i].first, tolerance) << i;
      EXPECT_NEAR(m_Area->m_Polygon[i].Y(), vertices[i].second, tolerance) << i;
    }
    Screenshot(&m_Fixture.MainFrame(), "area-drawn");
  }

  // "Build Area" from the ribbon on all threads; the summary box's text.
  CString BuildAreas() {
    AnswerValuePrompt(nullptr);
    m_Frame->ExecuteCommand(ID_BUILD_AREA);
    CFrameFixture::Pump();
    return LastBox();
  }

  // The build with the program's "Default" template (tiles of 800 cells, 5.2 km at this ground
  // sample distance) does not reconstruct the area, and the Output log says why.
  void BuildWithTheDefaultTemplate() {
    const CString summary = BuildAreas();
    EXPECT_GE(summary.Find("1 area skipped"), 0) << summary;
    const std::vector<std::string> log = Log();
    EXPECT_NE(FindLine(log, "Area " + std::string(Name()) + ": tile "), "")
        << "the tiles without output are named in the Output log";
    const std::string reason =
        FindLine(log, "a tile must fit in the images: choose a template with a tile size");
    EXPECT_NE(reason, "") << "the Output log says that the tiles are wider than the images";
    std::printf("Default template: %s\n  %s\n", summary.GetString(), reason.c_str());
    Screenshot(&m_Fixture.MainFrame(), "default-template-not-reconstructed");
  }

  // A template made with "Add Template" and its tiles set in the Properties pane.
  void AddTemplate(const char* name, const char* tileSize, const char* tileOverlap) {
    AnswerValuePrompt(name);
    m_Frame->ExecuteCommand(ID_ADD_TEMPLATE);
    CFrameFixture::Pump();
    CViewList* list = m_Frame->GetTemplateView().GetList();
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(list->item(i)->text() == name);
    CFrameFixture::Pump();
    CPropertiesWnd& pane = m_Frame->GetPropertiesWnd();
    CTemplatePropertyGrid& grid = pane.GetTemplateGrid();
    ASSERT_EQ(grid.FindProperty("Template Name")->GetValue(), name);
    for (const auto& [property, value] :
         {std::pair{"Tile overlap", tileOverlap}, std::pair{"Tile size", tileSize}})
      ASSERT_EQ(pane.GetGridCtrl()->EditValue(grid.FindProperty(property), value), 0)
          << property << " " << value;
    Screenshot(&m_Fixture.MainFrame(), "template-added");
  }

  // A template of tiles of 400 cells given to the area from the project tree; the area built again,
  // the earlier tiles deleted.
  void BuildWithASmallerTileSize() {
    ASSERT_NO_FATAL_FAILURE(AddTemplate("Small frames", "400", "100"));

    Select(kTreeArea, Name());
    WhenModal<CTemplateSelectorDlg>(
        [](CTemplateSelectorDlg* dialog) {
          dialog->GetList()->setCurrentIndex(dialog->GetList()->findText("Small frames"));
          QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        },
        kPatience);
    Tree().ExecuteCommand(ID_CHANGE_TEMPLATE);
    CFrameFixture::Pump();
    ASSERT_EQ(m_Area->m_TemplateName, "Small frames");

    WhenModal<CPreviousReconstructionDlg>(
        [](CPreviousReconstructionDlg* dialog) { QTest::mouseClick(dialog->DeleteButton(), Qt::LeftButton); },
        kPatience);
    const CString summary = BuildAreas();
    EXPECT_EQ(summary.Find("Reconstruction process result:\n 1 area processed"), 0) << summary;
    ASSERT_TRUE(m_Area->HasReconstruction());
    // The library measures the ground sample distance along the rays that reach the area (6.5 m
    // under the images' centres, more towards their corners).
    EXPECT_GT(m_Document->m_GSD, 6.0);
    EXPECT_LT(m_Document->m_GSD, 8.0);
  }

  // "Build DSM" from the ribbon, closing the gaps: every cell that a tile measured inside the area
  // and the footprints is in the DSM.
  void BuildDsm() {
    m_Frame->ExecuteCommand(ID_BUILD_DSM);
    CFrameFixture::Pump();
    EXPECT_EQ(LastBox().Find("1 area processed\n0 area skipped\n1 DSM built"), 0) << LastBox();
    ASSERT_NE(m_Area->m_hDSMImage, 0u);
    ASSERT_TRUE(fs::exists(DsmPath()));
    m_Kept = products::testing::DsmCellsKept(DsmPath(), m_Area->AreaFolder(), m_Outline, m_Footprints);
    std::printf(
        "DSM: %ld of %ld cells that the tiles measured inside the area and the footprints kept (%.2f %%)\n",
        m_Kept.kept, m_Kept.measured, m_Kept.Percent());
    EXPECT_GT(m_Kept.measured, 1000);
    EXPECT_GE(m_Kept.Percent(), 99.0);
    Screenshot(&m_Fixture.MainFrame(), "dsm-on-drawing");
  }

  // "Build point cloud" from the DSM's node.
  void BuildPointCloud() {
    Select(kTreeDSM, "DSM", Name());
    Tree().ExecuteCommand(ID_BUILD_POINT_CLOUD);
    CFrameFixture::Pump();
    EXPECT_EQ(LastBox().Find("Process result:\n"), 0) << LastBox();
    ASSERT_TRUE(m_Area->HasCloud());
  }

  // "View Point Cloud" starts the built viewer beside the program on the area's first tile.
  void ViewPointCloud() {
    std::vector<fs::path> tiles;
    for (const auto& entry : fs::directory_iterator(m_Area->GridFolder()))
      if (entry.path().extension() == ".cld") tiles.push_back(entry.path());
    ASSERT_FALSE(tiles.empty());
    std::sort(tiles.begin(), tiles.end());

    const fs::path viewer = fs::read_symlink("/proc/self/exe").parent_path() / "ismera";
    ASSERT_TRUE(fs::exists(viewer)) << "the build puts the viewer beside the test program";
    Select(kTreePointCloud, "Point Cloud");
    const size_t boxes = m_Boxes.Texts().size();
    Tree().ExecuteCommand(ID_VIEW_POINT_CLOUD);
    EXPECT_EQ(m_Boxes.Texts().size(), boxes) << LastBox();
    // The viewer gets the first tile found, whichever it is.
    pid_t started = 0;
    for (const fs::path& tile : tiles) {
      started = products::testing::WaitForProcess(viewer, fs::absolute(tile).string(), started ? 0 : 30000);
      if (started) break;
    }
    ASSERT_NE(started, 0) << "the built viewer was started on a tile of " << m_Area->GridFolder();
    if (std::getenv("QUIVANE_SCREENSHOT_DIR")) {
      QTest::qWait(5000);  // the viewer's window shows the cloud
      const QPixmap screen = QApplication::primaryScreen()->grabWindow(0);
      screen.save(QString("%1/viewer.png").arg(std::getenv("QUIVANE_SCREENSHOT_DIR")));
    }
    EXPECT_TRUE(products::testing::EndProcess(started));
  }

  // "Generate DTM" from the area's node with the ground filter's proposed parameters.
  void GenerateDtm() {
    Select(kTreeArea, Name());
    WhenModalOk<CMCCGroundFilterParametersDlg>();
    Tree().ExecuteCommand(ID_GENERATE_DTM);
    CFrameFixture::Pump();
    ASSERT_NE(m_Area->m_hDTMImage, 0u) << LastBox();
    RasterBand dtm;
    ASSERT_TRUE(products::testing::ReadRasterBand(AreaDtmPath(*m_Area), 1, dtm));
    long inside = 0, valid = 0;
    for (int row = 0; row < dtm.height; ++row)
      for (int column = 0; column < dtm.width; ++column)
        if (m_Outline.PtInPolygon(dtm.X(column), dtm.Y(row)) &&
            products::testing::InsideAny(m_Footprints, dtm.X(column), dtm.Y(row))) {
          ++inside;
          valid += dtm.IsValid(column, row);
        }
    std::printf("DTM: %ld of %ld cells of the area inside the images hold a height\n", valid, inside);
    EXPECT_GT(valid, 0.9 * inside);
    EXPECT_NE(FindLine(Log(), AreaDtmPath(*m_Area).filename().string()), "")
        << "the Output log names the DTM";
    Screenshot(&m_Fixture.MainFrame(), "dtm");
  }

  // "Build Overview" at the detail level proposed: image content over the footprints' union.
  void BuildOverview() {
    WhenModalOk<CRasterDetailDlg>();
    m_Frame->ExecuteCommand(ID_BUILD_OVERVIEW);
    CFrameFixture::Pump();
    EXPECT_GE(LastBox().Find("built"), 0) << LastBox();
    const fs::path mosaic =
        fs::path(m_Document->GetPathName().ToStdString()).parent_path() / "PatchMosaic.tif";
    std::vector<RasterBand> bands(3);
    for (int b = 0; b < 3; ++b) ASSERT_TRUE(products::testing::ReadRasterBand(mosaic, b + 1, bands[b]));
    // The union of the footprints sampled at the images' ground sample distance.
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
    for (INT_PTR i = 0; i < m_Document->m_ImageOrder.GetSize(); ++i) {
      double left = 0, bottom = 0, right = 0, top = 0;
      CadEntityGetExtents(m_Document->FindImage(m_Document->m_ImageOrder[i])->m_hFootprint, &left, &bottom,
                          &right, &top);
      xmin = std::min(xmin, left), ymin = std::min(ymin, bottom), xmax = std::max(xmax, right),
      ymax = std::max(ymax, top);
    }
    long inside = 0, covered = 0;
    for (double y = ymin; y < ymax; y += 6.5) {
      for (double x = xmin; x < xmax; x += 6.5) {
        if (!products::testing::InsideAny(m_Footprints, x, y)) continue;
        ++inside;
        int column = 0, row = 0;
        if (!bands[0].Pixel(x, y, column, row)) continue;
        bool content = false;
        for (const RasterBand& band : bands) content = content || band.At(column, row) > 0.0f;
        covered += content;
      }
    }
    m_MosaicCoverage = inside ? 100.0 * covered / inside : 0.0;
    std::printf("Overview mosaic: image content over %.1f %% of the footprints' union\n", m_MosaicCoverage);
    EXPECT_GE(m_MosaicCoverage, 90.0);
    Screenshot(&m_Fixture.MainFrame(), "overview-mosaic");
  }

  // The true orthophoto of the DSM: no-data where no image sees the ground, image content over the
  // area.
  void BuildTrueOrthophoto() {
    Select(kTreeDSM, "DSM", Name());
    Tree().ExecuteCommand(ID_TRUE_ORTHOPHOTO);
    CFrameFixture::Pump();
    EXPECT_EQ(LastBox(), "TrueOrthoPhoto process completed.");
    const fs::path ortho = m_Area->AreaFolder() / (std::string(Name()) + ".tif");
    RasterBand red;
    ASSERT_TRUE(products::testing::ReadRasterBand(ortho, 1, red));
    long outside = 0, outsideData = 0, area = 0, areaData = 0;
    for (int row = 0; row < red.height; ++row) {
      for (int column = 0; column < red.width; ++column) {
        const double x = red.X(column), y = red.Y(row);
        if (!products::testing::InsideAny(m_Footprints, x, y)) {
          ++outside;
          outsideData += red.IsValid(column, row);
        } else if (m_Outline.PtInPolygon(x, y)) {
          ++area;
          areaData += red.IsValid(column, row);
        }
      }
    }
    m_OrthoOutsideData = outsideData;
    m_OrthoAreaContent = area ? 100.0 * areaData / area : 0.0;
    std::printf(
        "True orthophoto: %ld x %ld pixels; %ld of %ld pixels outside the images hold data; image "
        "content over %.1f %% of the area\n",
        static_cast<long>(red.width), static_cast<long>(red.height), outsideData, outside,
        area ? 100.0 * areaData / area : 0.0);
    EXPECT_EQ(outsideData, 0) << "no-data where no image sees the ground";
    EXPECT_GE(areaData, 0.95 * area);
  }

  // The DSM exported as GeoTIFF at its own cell size and as an ASCII grid: both are exact copies,
  // every cell at its place with its value.
  void ExportGrids() {
    Select(kTreeDSM, "DSM", Name());
    const fs::path gtiff = Work() / "exports" / (std::string(Name()) + "-dsm.gtif"),
                   ascii = Work() / "exports" / (std::string(Name()) + "-dsm.asc");
    fs::create_directories(gtiff.parent_path());
    QString question;
    WhenFileDialog({gtiff});
    AnswerValuePrompt(nullptr, &question);
    Tree().ExecuteCommand(ID_EXPORT_GTIFF);
    CFrameFixture::Pump();
    EXPECT_EQ(LastBox(), "Export completed");
    WhenFileDialog({ascii});
    Tree().ExecuteCommand(ID_EXPORT_ASCII_GRID);
    CFrameFixture::Pump();
    EXPECT_EQ(LastBox(), "Export completed");
    for (const fs::path& exported : {gtiff, ascii}) {
      const ExportComparison copy = products::testing::CompareExportWithSource(DsmPath(), exported);
      std::printf("Export %s: of %ld valid cells %ld lost, %ld changed; %ld added\n",
                  exported.filename().c_str(), copy.valid, copy.lost, copy.changed, copy.added);
      EXPECT_GT(copy.valid, 0) << exported;
      EXPECT_TRUE(copy.sameGrid) << exported;
      EXPECT_EQ(copy.lost, 0) << exported;
      EXPECT_EQ(copy.changed, 0) << exported;
      EXPECT_EQ(copy.added, 0) << exported;
      m_ExportLost += copy.lost;
    }
  }

  // "Build Area" reconstructs the area.
  void BuildTheArea() {
    const CString summary = BuildAreas();
    EXPECT_EQ(summary.Find("Reconstruction process result:\n 1 area processed"), 0) << summary;
    ASSERT_TRUE(m_Area->HasReconstruction());
  }

  // "Export XYZRGB" of the point cloud: every point with its grey value as red, green and blue,
  // the values those of the images (not all black).
  void ExportGreyCloud() {
    Select(kTreePointCloud, "Point Cloud");
    const fs::path file = Work() / "exports" / (std::string(Name()) + ".xyz");
    fs::create_directories(file.parent_path());
    WhenFileDialog({file});
    Tree().ExecuteCommand(ID_EXPORT_XYZRGB);
    CFrameFixture::Pump();
    EXPECT_EQ(LastBox().Find("exported "), 0) << LastBox();
    std::ifstream points(file);
    ASSERT_TRUE(points) << file;
    long lines = 0, black = 0, grey = 0;
    int darkest = 255, brightest = 0;
    double x = 0, y = 0, z = 0;
    int red = 0, green = 0, blue = 0;
    while (points >> x >> y >> z >> red >> green >> blue) {
      ++lines;
      black += red == 0 && green == 0 && blue == 0;
      grey += red == green && green == blue;
      darkest = std::min(darkest, red), brightest = std::max(brightest, red);
    }
    std::printf("XYZRGB export: %ld points, %ld with R = G = B, %ld black, grey values %d..%d\n", lines, grey,
                black, darkest, brightest);
    EXPECT_GT(lines, 1000);
    EXPECT_EQ(grey, lines) << "a grey cloud gives R = G = B";
    EXPECT_LT(black, lines / 100) << "the grey values are kept";
    EXPECT_GT(brightest - darkest, 50) << "the image's contrast is kept";
    m_BlackPoints = lines ? 100.0 * black / lines : 100.0;
  }

  // The share of the area's ground (sampled every 5 m) inside the image footprints.
  double ShareInsideTheImages() const {
    double left = 0, bottom = 0, right = 0, top = 0;
    CadEntityGetExtents(m_Area->m_hOutline, &left, &bottom, &right, &top);
    long inside = 0, seen = 0;
    for (double y = bottom + 2.5; y < top; y += 5.0)
      for (double x = left + 2.5; x < right; x += 5.0)
        if (m_Outline.PtInPolygon(x, y)) {
          ++inside;
          seen += products::testing::InsideAny(m_Footprints, x, y);
        }
    return inside ? double(seen) / inside : 0.0;
  }

  fs::path DsmPath() const { return m_Area->AreaFolder() / (std::string(Name()) + "_DSM.gtif"); }
  const char* Name() const { return m_Area->m_Name.GetString(); }

  CFrameFixture m_Fixture;
  // The summaries are answered with their default button once the dialog behind them is pictured;
  // the DSM closes its gaps.
  CMessageBoxAnswers m_Boxes{products::testing::AnswerSummaries};
  SyntheticSceneFiles m_Files;
  std::vector<std::pair<double, double>> m_Centres;
  CProjectDocument* m_Document = nullptr;
  CLadrimoFrame* m_Frame = nullptr;
  CReconstructionArea* m_Area = nullptr;
  CPgon m_Outline;
  std::vector<CPgon> m_Footprints;
  CellsKept m_Kept;
  double m_MosaicCoverage = 0.0;
  long m_OrthoOutsideData = -1;
  double m_OrthoAreaContent = 0.0;
  long m_ExportLost = 0;
  double m_BlackPoints = 100.0;
};

TEST_F(JobRun, FromFileNewToTheExportsOnATwoStripBlockOfSmallFrames) {
  {
    SCOPED_TRACE("writing the synthetic aerial block");
    ASSERT_NO_FATAL_FAILURE(WriteScene());
  }
  {
    SCOPED_TRACE("choosing the tile folder in SRTM Source");
    ASSERT_NO_FATAL_FAILURE(ChooseTileFolder());
  }
  {
    SCOPED_TRACE("File > New");
    ASSERT_NO_FATAL_FAILURE(CreateFrameProject());
  }
  {
    SCOPED_TRACE("drawing the area with the mouse");
    // In the first strip's forward overlap, a quarter of it south of the block, as areas drawn
    // round a block's edge are.
    double south = -1e300;
    for (const char* image : {"s1_01", "s1_02"}) {
      double left = 0, bottom = 0, right = 0, top = 0;
      CadEntityGetExtents(m_Document->FindImage(image)->m_hFootprint, &left, &bottom, &right, &top);
      south = std::max(south, bottom);
    }
    const double x = 0.5 * (m_Centres[0].first + m_Centres[1].first);
    const double y = south + 0.25 * 850.0, half = 0.5 * 850.0;
    ASSERT_NO_FATAL_FAILURE(
        DrawArea({{x - half, y - half}, {x + half, y - half}, {x + half, y + half}, {x - half, y + half}},
                 "Default", "north"));
    std::printf("Area drawn: %.0f m square, %.0f %% of it inside the images\n", 850.0,
                100.0 * ShareInsideTheImages());
  }
  {
    SCOPED_TRACE("Build Area with the Default template");
    ASSERT_NO_FATAL_FAILURE(BuildWithTheDefaultTemplate());
  }
  {
    SCOPED_TRACE("Build Area with tiles of 400 cells");
    ASSERT_NO_FATAL_FAILURE(BuildWithASmallerTileSize());
  }
  {
    SCOPED_TRACE("Build DSM");
    ASSERT_NO_FATAL_FAILURE(BuildDsm());
  }
  {
    SCOPED_TRACE("Build point cloud and View Point Cloud");
    ASSERT_NO_FATAL_FAILURE(BuildPointCloud());
    ASSERT_NO_FATAL_FAILURE(ViewPointCloud());
  }
  {
    SCOPED_TRACE("Generate DTM");
    ASSERT_NO_FATAL_FAILURE(GenerateDtm());
  }
  {
    SCOPED_TRACE("Build Overview");
    ASSERT_NO_FATAL_FAILURE(BuildOverview());
  }
  {
    SCOPED_TRACE("true orthophoto");
    ASSERT_NO_FATAL_FAILURE(BuildTrueOrthophoto());
  }
  {
    SCOPED_TRACE("exports of the DSM");
    ASSERT_NO_FATAL_FAILURE(ExportGrids());
  }
  std::printf(
      "Aerial job: DSM cells kept %.2f %%, mosaic coverage %.1f %%, orthophoto pixels with data outside the "
      "images %ld, export cells lost %ld\n",
      m_Kept.Percent(), m_MosaicCoverage, m_OrthoOutsideData, m_ExportLost);
  Screenshot(&m_Fixture.MainFrame(), "job-done");
}

// The synthetic kit's satellite triplet as panchromatic 16-bit images with their coefficients in
// the TIFFs, from File > New to the XYZRGB export of the area's point cloud (grey, as the images).
TEST_F(JobRun, FromFileNewToTheXyzRgbExportOnASatelliteTriplet) {
  SyntheticSceneOptions options = SyntheticSceneOptions::Small();
  options.frame.writeJpeg = false;
  options.satellite.panchromatic = true;
  CSyntheticScene scene(options);
  {
    SCOPED_TRACE("writing the synthetic satellite triplet");
    ASSERT_TRUE(scene.Write(Work() / "scene", &m_Files));
    ASSERT_EQ(m_Files.satellite16.size(), 3u);
  }
  {
    SCOPED_TRACE("choosing the tile folder in SRTM Source");
    ASSERT_NO_FATAL_FAILURE(ChooseTileFolder());
  }
  {
    SCOPED_TRACE("File > New");
    ASSERT_NO_FATAL_FAILURE(CreateSatelliteProject());
  }
  {
    SCOPED_TRACE("drawing the area with the mouse");
    ASSERT_NO_FATAL_FAILURE(AddTemplate("Satellite tiles", kSatelliteTileSize, kSatelliteTileOverlap));
    std::vector<std::pair<double, double>> vertices;
    for (const auto& vertex : scene.AreaPolygon()) vertices.emplace_back(vertex.x(), vertex.y());
    ASSERT_NO_FATAL_FAILURE(DrawArea(vertices, "Satellite tiles", "scene"));
  }
  {
    SCOPED_TRACE("Build Area");
    ASSERT_NO_FATAL_FAILURE(BuildTheArea());
  }
  {
    SCOPED_TRACE("Build DSM");
    ASSERT_NO_FATAL_FAILURE(BuildDsm());
  }
  {
    SCOPED_TRACE("Build point cloud");
    ASSERT_NO_FATAL_FAILURE(BuildPointCloud());
  }
  {
    SCOPED_TRACE("true orthophoto");
    ASSERT_NO_FATAL_FAILURE(BuildTrueOrthophoto());
  }
  {
    SCOPED_TRACE("XYZRGB export of the point cloud");
    ASSERT_NO_FATAL_FAILURE(ExportGreyCloud());
  }
  std::printf(
      "Satellite job: DSM cells kept %.2f %%, orthophoto content over %.1f %% of the area, black points in "
      "the XYZRGB export %.2f %%\n",
      m_Kept.Percent(), m_OrthoAreaContent, m_BlackPoints);
  Screenshot(&m_Fixture.MainFrame(), "satellite-job-done");
}

}  // namespace
