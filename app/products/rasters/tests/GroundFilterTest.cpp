// The ground filter's pipeline on a small DSM of hills and buildings: the DTM keeps the terrain and
// removes the buildings; the work folder is emptied on success and on abort, where the area's former
// DTM stays; the choices of the parameters dialog; the gap-filling windows; the resampling.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/products/rasters/DtmWindows.h"
#include "app/products/rasters/FilterGroundFromDsmFile.h"
#include "app/products/rasters/FilterGroundToDTM.h"
#include "app/products/rasters/GroundFilterParameters.h"
#include "app/products/rasters/GroundFilterWorkFolder.h"
#include "app/products/rasters/RasterOverviews.h"
#include "app/products/rasters/ResampleRaster.h"
#include "app/products/rasters/tests/CSessionLogLines.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "platform/drawing/Cad.h"
#include "platform/las/CLasReader.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CHeadlessProgressCtrl.h"
#include "platform/tools/CGDALListener.h"
#include "platform/tools/FileSizeLimit.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "testing/ChildProcess.h"
#include "testing/CommaLocale.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

namespace fs = std::filesystem;
using quivane::testing::TemporaryFolder;

namespace {

constexpr double kLeft = 500000.0, kTop = 5000200.0, kCell = 0.5;
constexpr int kSize = 240;  // 120 m
const char* const kWkt =
    "PROJCS[\"WGS 84 / UTM zone 32N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\","
    "6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"central_meridian\",9],"
    "PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],UNIT[\"metre\",1]]";

double Terrain(double x, double y) {
  return 100.0 + 4.0 * std::sin((x - kLeft) / 25.0) + 3.0 * std::cos((y - kTop) / 19.0);
}

// The buildings: (column0, row0, column1, row1) in DSM cells, and their heights above the ground.
struct Building {
  int c0, r0, c1, r1;
  double height;
};
const Building kBuildings[] = {{40, 60, 80, 96, 10.0}, {140, 130, 176, 180, 6.0}};

const Building* BuildingAt(int column, int row) {
  for (const Building& b : kBuildings)
    if (column >= b.c0 && column <= b.c1 && row >= b.r0 && row <= b.r1) return &b;
  return nullptr;
}

void WriteGrid(const fs::path& path, const std::function<float(int, int)>& height, bool withNoData = true,
               int width = kSize, int rows = kSize) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* grid = driver->Create(path.c_str(), width, rows, 1, GDT_Float32, nullptr);
  const double g[6] = {kLeft, kCell, 0, kTop, 0, -kCell};
  grid->SetGeoTransform(const_cast<double*>(g));
  grid->SetProjection(kWkt);
  if (withNoData) grid->GetRasterBand(1)->SetNoDataValue(-9999.0);
  std::vector<float> cells(static_cast<size_t>(width) * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c) cells[static_cast<size_t>(r) * width + c] = height(c, r);
  EXPECT_EQ(CE_None, grid->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, width, rows, cells.data(), width, rows,
                                                      GDT_Float32, 0, 0));
  GDALClose(grid);
}

float Dsm(int column, int row) {
  const double x = kLeft + column * kCell, y = kTop - row * kCell;
  const Building* building = BuildingAt(column, row);
  return static_cast<float>(Terrain(x, y) + (building ? building->height : 0.0));
}

class GroundFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    m_Document.SetPathName((m_Folder / "P" / "P.qzr").c_str());
    m_Area = new CReconstructionArea(&m_Document);
    m_Area->m_Name = "north";
    m_Area->m_TemplateName = "Default";
    m_Document.m_Areas.SetAt(m_Area->m_Name, m_Area);
    CadAddLayer(m_Document.m_hDrawing, "Template_Default", 3, 0, -3);
    fs::create_directories(m_Area->AreaFolder());
    m_DsmPath = m_Area->AreaFolder() / "north_DSM.gtif";
    WriteGrid(m_DsmPath, Dsm);
  }

  GDALDataset* OpenDsm() const {
    return GDALDataset::Open(m_DsmPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  }

  // Runs the filter at 1 m (the urban ground type: objects up to about 25 m across).
  int Run(int* abortFlag, CProgressCtrl* stepBar = nullptr, double gsd = 1.0) {
    GDALDataset* dsm = OpenDsm();
    const int result =
        FilterGroundToDTM(m_Area, &dsm, gsd, 3.2, 0.3, stepBar, nullptr, abortFlag, m_Work.Path());
    EXPECT_NE(dsm, nullptr);  // reopened for the caller
    GDALClose(dsm);
    return result;
  }

  bool WorkFolderEmpty() const { return fs::is_empty(m_Work.Path()); }

  TemporaryFolder m_Folder{"groundfilter"};
  TemporaryFolder m_Work{"groundwork"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  CReconstructionArea* m_Area = nullptr;
  fs::path m_DsmPath;
};

TEST_F(GroundFilterTest, TheDtmKeepsTheTerrainAndRemovesTheBuildings) {
  CHeadlessProgressCtrl steps;
  rasters_testing::CSessionLogLines log;
  ASSERT_EQ(1, Run(nullptr, &steps));
  EXPECT_EQ(8, steps.GetPos());
  EXPECT_TRUE(WorkFolderEmpty());
  EXPECT_TRUE(log.Contains("Area 'north': DTM built by ground filtering: " + AreaDtmPath(*m_Area).string()));

  GDALDataset* dtm = GDALDataset::Open(AreaDtmPath(*m_Area).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(dtm, nullptr);
  ASSERT_EQ(120, dtm->GetRasterXSize());  // resampled to 1 m
  double g[6];
  dtm->GetGeoTransform(g);
  EXPECT_DOUBLE_EQ(1.0, g[1]);
  EXPECT_NE(std::string(dtm->GetProjectionRef()).find("UTM zone 32N"), std::string::npos);
  int hasNoData = 0;
  EXPECT_EQ(-9999.0, dtm->GetRasterBand(1)->GetNoDataValue(&hasNoData));
  std::vector<float> cells(120 * 120);
  ASSERT_EQ(CE_None, dtm->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 120, 120, cells.data(), 120, 120,
                                                     GDT_Float32, 0, 0));
  GDALClose(dtm);
  double squares = 0.0, worstOnBuilding = 0.0;
  int counted = 0;
  for (int r = 2; r < 118; ++r) {
    for (int c = 2; c < 118; ++c) {
      const double error = cells[r * 120 + c] - Terrain(g[0] + c * g[1], g[3] + r * g[5]);
      squares += error * error;
      ++counted;
      if (BuildingAt(2 * c, 2 * r)) worstOnBuilding = std::max(worstOnBuilding, std::abs(error));
    }
  }
  EXPECT_LT(std::sqrt(squares / counted), 0.5);
  EXPECT_LT(worstOnBuilding, 2.0);

  // Placed on the template layer as the area's DTM image.
  ASSERT_NE(m_Area->m_hDTMImage, 0u);
  const uint64_t layer = CadGetLayerByName(m_Document.m_hDrawing, "Template_Default");
  EXPECT_EQ(CadLayerGetID(layer), CadEntityGetLayerID(m_Area->m_hDTMImage));
  EXPECT_EQ(1, CadLayerGetLock(layer));
  ASSERT_EQ(1, m_Document.m_Rasters.GetSize());
  EXPECT_EQ(m_Document.m_Rasters[0].pArea, m_Area);
  EXPECT_EQ(m_Document.m_Rasters[0].file, AreaDtmPath(*m_Area).c_str());

  // A second run replaces the image.
  const uint64_t first = m_Area->m_hDTMImage;
  ASSERT_EQ(1, Run(nullptr));
  EXPECT_NE(first, m_Area->m_hDTMImage);
  EXPECT_EQ(1, m_Document.m_Rasters.GetSize());
}

TEST_F(GroundFilterTest, AnAbortAtAnyStageEmptiesTheWorkFolderAndKeepsTheFormerDtm) {
  ASSERT_EQ(1, Run(nullptr));
  const uint64_t image = m_Area->m_hDTMImage;
  const auto written = fs::last_write_time(AreaDtmPath(*m_Area));
  const auto size = fs::file_size(AreaDtmPath(*m_Area));
  // Abort after the n-th message pump: early, in the export, in the filter, near the end.
  static int pumps, abortAt, flag;
  GRV_SetPumpMessagesHook([] {
    if (++pumps == abortAt) flag = 1;
  });
  for (int at : {1, 5, 40, 200}) {
    pumps = 0, abortAt = at, flag = 0;
    rasters_testing::CSessionLogLines log;
    EXPECT_EQ(0, Run(&flag)) << at;
    EXPECT_TRUE(log.Contains("Area 'north': no DTM built: the ground filter was aborted by the user")) << at;
    EXPECT_TRUE(WorkFolderEmpty()) << at;
    EXPECT_EQ(image, m_Area->m_hDTMImage) << at;
    EXPECT_EQ(written, fs::last_write_time(AreaDtmPath(*m_Area))) << at;
    EXPECT_EQ(size, fs::file_size(AreaDtmPath(*m_Area))) << at;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(m_Area->AreaFolder())) files += entry.is_regular_file();
    EXPECT_EQ(2, files) << at;  // the DSM and the former DTM only
  }
  GRV_SetPumpMessagesHook(nullptr);
}

// At a ground sample distance not above the DSM's cell the DSM is taken as it is.
// A disk that would fill up while the DTM's overviews are written (a DSM strip 1100 cells long gets
// one level): the run fails with its reason and the former DTM stays as it was. (GDAL reports the
// failed overview writes only through its error state: the run used to report a DTM built, over a
// file whose overview cannot be read.) Such a disk is now known too small before the DTM is
// written, as for the raster products: libtiff can loop closing a file whose overviews failed.
TEST_F(GroundFilterTest, ADiskFullAtTheOverviewsKeepsTheFormerDtm) {
  const quivane::testing::CSmallFileSystem disk(4 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  m_Document.SetPathName((disk / "P.qzr").c_str());
  fs::create_directories(m_Area->AreaFolder());
  m_DsmPath = m_Area->AreaFolder() / "north_DSM.gtif";
  WriteGrid(
      m_DsmPath,
      [](int c, int r) { return static_cast<float>(Terrain(kLeft + c * kCell, kTop - r * kCell)); }, true,
      1100, 24);
  const fs::path dtm = AreaDtmPath(*m_Area);
  ASSERT_EQ(1, Run(nullptr, nullptr, kCell));
  const std::string former = quivane::testing::FileContent(dtm);
  // Room for four fifths of another such DTM: its full-size level fits (its 128-cell tiles take
  // about two thirds of the file), its overview does not.
  ASSERT_TRUE(disk.FillUp(former.size() * 4 / 5));

  rasters_testing::CSessionLogLines log;
  EXPECT_EQ(0, Run(nullptr, nullptr, kCell));
  EXPECT_TRUE(
      log.Contains("no DTM built by ground filtering: the DTM file could not be written: its disk has less "
                   "room than the "));
  EXPECT_EQ(former, quivane::testing::FileContent(dtm));
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(m_Area->AreaFolder()))
    files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::string>{"north_DSM.gtif", "north_DTM.gtif"}), files);
}

// Under a file-size limit (ulimit -f) below the size of the run's files, in a program that ignores
// the limit's signal as Ladrimo does: the run fails with its reason rather than being ended by the
// signal, the former DTM stays, and nothing is left beside it or in the work folder.
TEST_F(GroundFilterTest, UnderAFileSizeLimitTheRunFailsAndKeepsTheFormerDtm) {
  ASSERT_EQ(1, Run(nullptr));
  const fs::path dtm = AreaDtmPath(*m_Area);
  const std::string former = quivane::testing::FileContent(dtm);
  const quivane::testing::ChildEnd end = quivane::testing::RunUnderFileSizeLimit(
      200 * 1024,
      [this] {
        IgnoreFileSizeLimitSignal();
        rasters_testing::CSessionLogLines log;
        if (Run(nullptr) != 0) return 1;
        return log.Contains("Area 'north': no DTM built by ground filtering: ") ? 0 : 2;
      },
      std::chrono::minutes(2));
  ASSERT_TRUE(end.returned) << end.Describe();
  EXPECT_EQ(0, end.result) << "1: reported as built, 2: no reason in the log";
  EXPECT_EQ(former, quivane::testing::FileContent(dtm));
  EXPECT_TRUE(WorkFolderEmpty());
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(m_Area->AreaFolder()))
    files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::string>{"north_DSM.gtif", "north_DTM.gtif"}), files);
}

// Links planted in the area folder (a project received from someone else can carry them): one
// under the name the new DTM used to be written to, pointing to a file elsewhere, and a dangling
// one in place of the DTM. Nothing is written outside the folder, and the DTM replaces the link at
// its name, not the file it points to. A killed run's temporary is swept; a user's files named like
// temporaries are not.
TEST_F(GroundFilterTest, PlantedLinksTakeNoWriteOutsideTheAreaFolder) {
  TemporaryFolder outside("outside");
  std::ofstream(outside / "kept.tif") << "not the DTM";
  fs::create_symlink(outside / "kept.tif", m_Area->AreaFolder() / "north_DTM.new.gtif");
  fs::create_symlink(outside / "created.tif", m_Area->AreaFolder() / "north_DTM.gtif");
  const fs::path stale =
      TemporaryPathFor(AreaDtmPath(*m_Area).string(), quivane::testing::GoneProcessId(), 77);
  std::ofstream(stale) << "left by a killed run";
  const std::vector<fs::path> users = {m_Area->AreaFolder() / "north_DTM.gtif.tmp1",
                                       m_Area->AreaFolder() / "north_DTM.gtif.tmp77",
                                       m_Area->AreaFolder() / "north_DTM.gtif.part"};
  for (const fs::path& file : users) std::ofstream(file) << "a user's";

  ASSERT_EQ(1, Run(nullptr));
  EXPECT_FALSE(fs::exists(stale)) << "a stale temporary stays";
  for (const fs::path& file : users) EXPECT_EQ("a user's", quivane::testing::FileContent(file)) << file;
  EXPECT_EQ("not the DTM", quivane::testing::FileContent(outside / "kept.tif"));
  EXPECT_FALSE(fs::exists(outside / "created.tif"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(AreaDtmPath(*m_Area))));
  GDALDatasetUniquePtr dtm(
      GDALDataset::Open(AreaDtmPath(*m_Area).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  EXPECT_NE(dtm, nullptr);
}

TEST_F(GroundFilterTest, WithoutATemplateLayerTheDtmStaysUnplaced) {
  CadLayerPutDeleted(CadGetLayerByName(m_Document.m_hDrawing, "Template_Default"), 1);
  CadPurge(m_Document.m_hDrawing, kCadPurgeLayers);
  rasters_testing::CSessionLogLines log;
  EXPECT_EQ(0, Run(nullptr, nullptr, kCell));
  EXPECT_TRUE(
      log.Contains("Area 'north': no DTM built by ground filtering: the DTM was written but not placed: the "
                   "drawing has no layer Template_Default"));
  GDALDataset* dtm = GDALDataset::Open(AreaDtmPath(*m_Area).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(dtm, nullptr);
  EXPECT_EQ(kSize, dtm->GetRasterXSize());  // the DSM's own grid
  GDALClose(dtm);
  EXPECT_EQ(0u, m_Area->m_hDTMImage);
  EXPECT_TRUE(WorkFolderEmpty());
}

TEST_F(GroundFilterTest, TheLibrarysFilterOnADsmFileWritesBesideItOrReportsItsFailure) {
  const GroundFilterOutputs outputs = GroundFilterOutputPaths("/data/dsm/block.gtif");
  EXPECT_EQ("/data/dsm/block_G.gtif", outputs.filtered);
  EXPECT_EQ("/data/dsm/block_OG.gtif", outputs.second);
  {
    CMessageBoxAnswers boxes;
    rasters_testing::CSessionLogLines log;
    EXPECT_EQ(1, FilterGroundFromDsmFile(m_DsmPath.c_str(), nullptr));
    EXPECT_TRUE(boxes.Texts().empty());
    const fs::path grid = m_Area->AreaFolder() / "north_DSM_G.gtif";
    EXPECT_TRUE(fs::exists(grid));
    EXPECT_TRUE(
        log.Contains("Ground filter of " + m_DsmPath.string() + ": DTM grid " + grid.string() + " written"));
  }
  CMessageBoxAnswers boxes;
  EXPECT_EQ(0, FilterGroundFromDsmFile((m_Folder / "missing.gtif").c_str(), nullptr));
  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ("Unable to filter this DEM. Please check the input data consistency", boxes.Texts()[0]);
}

// A program that sets a locale with a decimal comma (Qt sets the user's) builds the same DTM: the
// points go through a text file.
TEST_F(GroundFilterTest, ADecimalCommaLocaleBuildsTheSameDtm) {
  ASSERT_EQ(1, Run(nullptr));
  std::vector<float> expected(120 * 120), cells(120 * 120);
  auto read = [this](std::vector<float>& into) {
    GDALDatasetUniquePtr dtm(
        GDALDataset::Open(AreaDtmPath(*m_Area).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    return dtm && dtm->GetRasterXSize() == 120 &&
           dtm->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 120, 120, into.data(), 120, 120, GDT_Float32, 0,
                                           0) == CE_None;
  };
  ASSERT_TRUE(read(expected));
  TemporaryFolder locales("locales");
  if (quivane::testing::SetCommaNumericLocale(locales.Path()).empty())
    GTEST_SKIP() << "no decimal-comma locale";
  const int result = Run(nullptr);
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(1, result);
  ASSERT_TRUE(read(cells));
  EXPECT_EQ(expected, cells);
}

// The work folder of a run that was killed (its lock gone with its process) is removed when the
// next run starts; a living run's folder and folders of other names are left alone.
TEST_F(GroundFilterTest, TheNextRunSweepsTheWorkFoldersOfKilledRuns) {
  const fs::path stale = m_Work.Path() / "run-Q7x2Zk";
  fs::create_directories(stale);
  std::ofstream(stale / "DSM_g.txt") << "500000.0 5000200.0 101.0\n";
  fs::create_directories(m_Work.Path() / "run-keep");
  fs::create_directories(m_Work.Path() / "notes");
  const CGroundFilterWorkFolder living(m_Work.Path());
  ASSERT_FALSE(living.Path().empty());
  ASSERT_EQ(1, Run(nullptr));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(living.Path()));
  EXPECT_TRUE(fs::exists(m_Work.Path() / "run-keep"));
  EXPECT_TRUE(fs::exists(m_Work.Path() / "notes"));
}

TEST(GroundFilterParameters, DefaultsAndTheChecksOfOk) {
  EXPECT_DOUBLE_EQ(2.5, DefaultGroundSampleDistance(0.2));
  EXPECT_NEAR(3.33, DefaultGroundSampleDistance(0.333), 1e-12);
  char shown[32];
  std::snprintf(shown, sizeof(shown), "%.1f", DefaultGroundSampleDistance(0.333));
  EXPECT_STREQ("3.3", shown);
  EXPECT_DOUBLE_EQ(4.0, GroundFilterScale(-2.5, GroundTypes()[kDefaultGroundType].itemValue / 1000.0));

  struct Case {
    GroundFilterChoice choice;
    const char* message;
  };
  const Case cases[] = {
      {{-1, "0.3", "2.5"}, "Select ground type!"},
      {{0, "abc", "2.5"}, "Invalid curvature threshold! (it must be bigger than zero and smaller than PI/2)"},
      {{0, "0", "2.5"}, "Invalid curvature threshold! (it must be bigger than zero and smaller than PI/2)"},
      {{0, "1.5708", "2.5"},
       "Invalid curvature threshold! (it must be bigger than zero and smaller than PI/2)"},
      {{0, "0.3", "0"}, "Invalid GSD value!"},
      {{0, "0.3", "x"}, "Invalid GSD value!"},
      {{3, "1.000", "3.3"}, nullptr},
  };
  for (const Case& c : cases) {
    GroundFilterParameters parameters;
    const char* message = CheckGroundFilterChoice(c.choice, parameters);
    EXPECT_STREQ(c.message, message) << c.choice.thresholdText << " " << c.choice.gsdText;
    if (!message) {
      EXPECT_DOUBLE_EQ(6.4, parameters.groundTypeFactor);
      EXPECT_DOUBLE_EQ(1.0, parameters.curvatureThreshold);
      EXPECT_DOUBLE_EQ(3.3, parameters.groundSampleDistance);
    }
  }
}

TEST(DtmWindows, OverlapBy1024AndWriteTheGridExactlyOnce) {
  const std::vector<DtmWindow> single = DtmWindows(4096, 300);
  ASSERT_EQ(1u, single.size());
  EXPECT_EQ(4096, single[0].writeWidth);

  const std::vector<DtmWindow> windows = DtmWindows(9000, 5000);
  ASSERT_EQ(6u, windows.size());  // 3 across, 2 down
  const int xs[] = {0, 3072, 6144}, widths[] = {4096, 4096, 2856};
  const int writeXs[] = {0, 3584, 6656}, writeWidths[] = {3584, 3072, 2344};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(xs[k], windows[k].x);
    EXPECT_EQ(widths[k], windows[k].width);
    EXPECT_EQ(writeXs[k], windows[k].writeX);
    EXPECT_EQ(writeWidths[k], windows[k].writeWidth);
  }
  EXPECT_EQ(3072, windows[3].y);
  EXPECT_EQ(1928, windows[3].height);
  EXPECT_EQ(3584, windows[3].writeY);
  EXPECT_EQ(1416, windows[3].writeHeight);
  std::vector<int> covered(9000 * 5000 / 64 / 64 + 1, 0);
  long long area = 0;
  for (const DtmWindow& w : windows) area += static_cast<long long>(w.writeWidth) * w.writeHeight;
  EXPECT_EQ(9000LL * 5000, area);
}

TEST(RasterOverviews, LevelsWhileTheHalvedSideStaysAbove512) {
  EXPECT_TRUE(OverviewFactors(1024, 640).empty());
  EXPECT_EQ(std::vector<int>({2}), OverviewFactors(1088, 64));
  EXPECT_EQ(std::vector<int>({2}), OverviewFactors(64, 2048));
  EXPECT_EQ(std::vector<int>({2, 4}), OverviewFactors(4096, 64));
  EXPECT_EQ(std::vector<int>({2, 4, 8}), OverviewFactors(4160, 64));
}

TEST(ResampleRaster, ScalesTheGridAndKeepsNoDataAndProjection) {
  GDALAllRegister();
  TemporaryFolder folder("resample");
  WriteGrid(folder / "in.tif", [](int c, int r) { return (c < 20 && r < 20) ? -9999.0f : float(c + r); });
  EXPECT_EQ(0, ResampleRaster((folder / "in.tif").c_str(), nullptr, 0.5, nullptr, nullptr));
  EXPECT_EQ(0,
            ResampleRaster((folder / "in.tif").c_str(), (folder / "out.tif").c_str(), 0.0, nullptr, nullptr));
  EXPECT_EQ(
      0, ResampleRaster((folder / "none.tif").c_str(), (folder / "out.tif").c_str(), 0.5, nullptr, nullptr));
  CHeadlessProgressCtrl bar;
  CGDALListener listener;
  listener.m_pProgress = &bar;
  ASSERT_EQ(
      1, ResampleRaster((folder / "in.tif").c_str(), (folder / "out.tif").c_str(), 0.08, nullptr, &listener));
  EXPECT_EQ(100, bar.GetPos());
  GDALDataset* out = GDALDataset::Open((folder / "out.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(19, out->GetRasterXSize());  // 240 x 0.08 = 19.2
  double g[6];
  out->GetGeoTransform(g);
  EXPECT_DOUBLE_EQ(kCell / 0.08, g[1]);
  EXPECT_NE(std::string(out->GetProjectionRef()).find("UTM"), std::string::npos);
  float corner = 0, middle = 0;
  ASSERT_EQ(CE_None, out->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 1, 1, &corner, 1, 1, GDT_Float32, 0, 0));
  ASSERT_EQ(CE_None,
            out->GetRasterBand(1)->RasterIO(GF_Read, 10, 10, 1, 1, &middle, 1, 1, GDT_Float32, 0, 0));
  EXPECT_EQ(-9999.0f, corner);
  EXPECT_NEAR(2 * 10.5 / 0.08 - 1, middle, 2.0);
  GDALClose(out);
}

}  // namespace
