// The DSM and DTM grid runs over a project's areas: what is built, what counts as skipped (and
// that the run goes on after it), "Previous Data Found" for one area, and the refusal without a
// ground sample distance.
#include <fcntl.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/products/common/CPreviousReconstructionDlg.h"
#include "app/products/grids/CAreaGridsRun.h"
#include "app/products/grids/CDSMProgressDlg.h"
#include "app/products/tests/JobRunSupport.h"
#include "app/products/tests/ProductFixtures.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "engine/clouds/tests/SyntheticR5Tiles.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/photogrammetry/CPgon.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;
using products::testing::CLogLines;
using products::testing::CSmallProject;
using products::testing::CTestHost;

namespace {

// While it lives, the file can be neither removed nor replaced: the immutable attribute, which only
// a privileged user can set (Set() is false otherwise).
class CUnreplaceableFile {
 public:
  explicit CUnreplaceableFile(fs::path path) : m_path(std::move(path)), m_set(Mark(true)) {}
  ~CUnreplaceableFile() {
    if (m_set) Mark(false);
  }
  bool Set() const { return m_set; }

 private:
  bool Mark(bool immutable) const {
    const int descriptor = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    int flags = 0;
    bool marked = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    marked = marked && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return marked;
  }

  fs::path m_path;
  bool m_set;
};

// Areas of 10 m side over 3 x 3 reconstruction tiles of 10 m each (cells of 0.5 m), one row of
// areas along x: "a" (Default), "b" (template "Loose", which has no layer on the drawing), "c"
// (Default).
class GridsProject : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Project.Document().m_GSD = 0.05;  // area masks of 2 m pixels
    m_Project.App().FindTemplate("Default")->m_Step = 0.5;
    auto* loose = new CReconstructionTemplate();
    loose->m_Name = "Loose";
    loose->m_Step = 0.5;
    m_Project.App().m_Templates.SetAt(loose->m_Name, loose);
    int index = 0;
    for (const char* name : {"a", "b", "c"}) {
      const double left = 4000.0 + 40.0 * index;
      CReconstructionArea* area =
          m_Project.AddArea(name, index == 1 ? "Loose" : "Default", left, 9000.0, 10.0);
      fs::create_directories(area->AreaFolder());
      quivane::clouds::testing::R5TileSet tiles;
      tiles.x0 = left;
      tiles.y0 = 9000.0;
      tiles.tileCells = 7;
      quivane::clouds::testing::WriteR5Tiles(area->AreaFolder(), tiles,
                                             [](double x, double) { return 0.1 * x; });
      ++index;
    }
  }

  CReconstructionArea* Area(const char* name) {
    CReconstructionArea* area = nullptr;
    m_Project.Document().m_Areas.Lookup(name, area);
    return area;
  }

  // The run as the dialog starts it, without the dialog.
  CAreaGridsRun::Counts Run(int mode, CReconstructionArea* area = nullptr, int closeGaps = 1) {
    int abort = 0;
    CAreaGridsRun::Settings settings;
    settings.document = &m_Project.Document();
    settings.area = area;
    settings.mode = mode;
    settings.closeGaps = closeGaps;
    settings.abortFlag = &abort;
    CAreaGridsRun run(settings);
    run.Run();
    return run.GetCounts();
  }

  CSmallProject m_Project;
  CTestHost m_Host;
};

TEST_F(GridsProject, AreasThatCannotBeBuiltAreSkippedAndTheRunGoesOnToItsSummary) {
  // "c"'s grid cannot take its name: a folder holds it.
  fs::create_directories(Area("c")->AreaFolder() / "c_DSM.gtif" / "in-the-way");
  CMessageBoxAnswers boxes;
  CLogLines log;
  const CAreaGridsRun::Counts counts = Run(kGridModeDsm);
  EXPECT_EQ(counts.listed, 3);
  EXPECT_EQ(counts.skipped, 2);
  EXPECT_EQ(counts.built, 1);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0].Find("1 area processed\n2 area skipped\n1 DSM built\nProcess time: "), 0)
      << boxes.Texts()[0];
  EXPECT_TRUE(log.Contains("No template associated to area 'b'!"));
  // "c"'s grid cannot take its name: the log says why, and the temporary grid goes.
  const std::string inTheWay =
      "Area 'c' DSM not built: " + (Area("c")->AreaFolder() / "c_DSM.gtif").string() +
      " cannot be replaced: ";
  EXPECT_TRUE(log.Contains(inTheWay.c_str())) << ::testing::PrintToString(log.Texts());
  EXPECT_FALSE(fs::exists(Area("c")->AreaFolder() / "c_TempDSM.gtif"));
  EXPECT_TRUE(fs::exists(Area("c")->AreaFolder() / "c_DSM.gtif" / "in-the-way"));
  EXPECT_TRUE(log.Contains("Area 'a' DSM built"));
  EXPECT_NE(Area("a")->m_hDSMImage, 0u);
  EXPECT_EQ(Area("b")->m_hDSMImage, 0u);
  EXPECT_EQ(Area("c")->m_hDSMImage, 0u);
  EXPECT_TRUE(fs::exists(Area("a")->AreaFolder() / "a_DSM.gtif"));
  // The project's images have no footprints: nothing tells where they see, so there is no mask.
  EXPECT_FALSE(fs::exists(Area("a")->AreaFolder() / "AreaMap.tif"));
}

// An enabled area that was never reconstructed is skipped with its reason, and counted.
TEST_F(GridsProject, AnAreaNeverReconstructedCountsAsSkippedAndTheLogSaysWhy) {
  m_Project.AddArea("d", "Default", 4120.0, 9000.0, 10.0);
  CReconstructionArea* disabled = m_Project.AddArea("e", "Default", 4160.0, 9000.0, 10.0);
  disabled->m_Enabled = 0;
  CMessageBoxAnswers boxes;
  CLogLines log;
  const CAreaGridsRun::Counts counts = Run(kGridModeDsm);
  EXPECT_EQ(counts.listed, 4);
  EXPECT_EQ(counts.skipped, 2);
  EXPECT_EQ(counts.built, 2);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0].Find("2 area processed\n2 area skipped\n2 DSM built"), 0) << boxes.Texts()[0];
  EXPECT_TRUE(log.Contains("Area 'd' skipped: no DSM built: it has no reconstruction results"));
  EXPECT_FALSE(log.Contains("Area 'e'"));
}

// A link planted at an area's temporary grid name (a project received from someone else can carry
// one): the DSM is built inside the area's folder, and the file the link points to stays as it was.
TEST_F(GridsProject, APlantedLinkAtTheTemporaryGridTakesNoWriteOutsideTheProject) {
  quivane::testing::TemporaryFolder outside("outside");
  std::ofstream(outside / "kept.tif") << "not a grid";
  fs::create_symlink(outside / "kept.tif", Area("a")->AreaFolder() / "a_TempDSM.gtif");
  CMessageBoxAnswers boxes;
  EXPECT_EQ(Run(kGridModeDsm, Area("a")).built, 1);
  std::ifstream kept(outside / "kept.tif");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a grid");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Area("a")->AreaFolder() / "a_DSM.gtif")));
  EXPECT_NE(Area("a")->m_hDSMImage, 0u);
}

// A DSM that cannot take its name (a share that refuses to replace the former file): the former
// grid stays as it was, the log says why with the path, the temporary grid goes and the area is
// not counted as built.
TEST_F(GridsProject, ADsmThatCannotReplaceTheFormerGridKeepsItAndIsNotBuilt) {
  const fs::path folder = Area("a")->AreaFolder();
  products::testing::WriteFloatGrid(folder / "a_DSM.gtif", 4, 4, 4000.0, 9010.0, 2.5,
                                    [](int, int) { return 7.0f; });
  const std::string former = products::testing::ReadText(folder / "a_DSM.gtif");
  CUnreplaceableFile unreplaceable(folder / "a_DSM.gtif");
  if (!unreplaceable.Set()) GTEST_SKIP() << "the immutable attribute needs privileges";
  CMessageBoxAnswers boxes;
  CLogLines log;
  const CAreaGridsRun::Counts counts = Run(kGridModeDsm, Area("a"));
  EXPECT_EQ(counts.built, 0);
  EXPECT_EQ(counts.skipped, 1);
  const std::string line = "Area 'a' DSM not built: " + (folder / "a_DSM.gtif").string() +
                           " cannot be replaced: Operation not permitted";
  EXPECT_TRUE(log.Contains(line.c_str())) << ::testing::PrintToString(log.Texts());
  EXPECT_EQ(products::testing::ReadText(folder / "a_DSM.gtif"), former);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "a_TempDSM.gtif")));
  EXPECT_EQ(Area("a")->m_hDSMImage, 0u);
}

TEST_F(GridsProject, OneAreaWithAGridAsksFirstSkipKeepsItDeleteRebuildsIt) {
  {
    CMessageBoxAnswers boxes;
    Run(kGridModeDsm, Area("a"));
  }
  const uint64_t first = Area("a")->m_hDSMImage;
  ASSERT_NE(first, 0u);

  struct Case {
    QAbstractButton* (CPreviousReconstructionDlg::*button)() const;
    bool kept;
    const char* summary;
  };
  for (const Case& c :
       {Case{&CPreviousReconstructionDlg::SkipButton, true, "0 area processed\n1 area skipped\n0 DSM"},
        Case{&CPreviousReconstructionDlg::DeleteButton, false,
             "1 area processed\n0 area skipped\n1 DSM built"}}) {
    const uint64_t before = Area("a")->m_hDSMImage;
    bool asked = false;
    WhenModal<CPreviousReconstructionDlg>([&asked, &c](CPreviousReconstructionDlg* dialog) {
      asked = true;
      QTest::mouseClick((dialog->*c.button)(), Qt::LeftButton);
    });
    CMessageBoxAnswers boxes;
    Run(kGridModeDsm, Area("a"));
    EXPECT_TRUE(asked);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].Find(c.summary), 0) << boxes.Texts()[0];
    ASSERT_NE(Area("a")->m_hDSMImage, 0u);
    // Skipping keeps the very image on the drawing, not erased.
    EXPECT_EQ(Area("a")->m_hDSMImage == before, c.kept);
    EXPECT_FALSE(CadEntityGetDeleted(Area("a")->m_hDSMImage));
  }

  // Cancel ends the run without a summary.
  WhenModal<CPreviousReconstructionDlg>(
      [](CPreviousReconstructionDlg* dialog) { QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton); });
  CMessageBoxAnswers boxes;
  Run(kGridModeDsm, Area("a"));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(GridsProject, ADtmNeedsCloudFilesEveryAreaWithOnlyTilesIsSkipped) {
  CMessageBoxAnswers boxes;
  CLogLines log;
  Run(kGridModeDtm);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0].Find("0 area processed\n3 area skipped\n0 DTM built"), 0) << boxes.Texts()[0];
  // Each area says why: no cloud files, or no template layer.
  for (const char* area : {"a", "c"}) {
    const std::string reason =
        std::string("Area '") + area + "': no DTM built: the area has no cloud files (*.cloud)";
    EXPECT_TRUE(log.Contains(reason.c_str())) << area;
  }
  EXPECT_TRUE(log.Contains("No template associated to area 'b'!"));
}

// Tiles that failed in the reconstruction leave a marker (*.skip) in place of their raster: an area
// whose tiles all failed is skipped with its reason in the log, and the line of a DSM built over
// some failed tiles says that it comes from those that have heights.
TEST_F(GridsProject, TheLogSaysWhyADsmHasNoTilesAndFromWhichTilesItIsBuilt) {
  // The first `count` tiles of the area, row by row, failed.
  const auto failTiles = [](const fs::path& folder, int count) {
    for (int n = 0; n < count; ++n) {
      const std::string tile = std::to_string(n % 3) + "_" + std::to_string(n / 3);
      ASSERT_TRUE(fs::remove(folder / (tile + ".r5")));
      fs::remove(folder / (tile + ".dsmi"));
      std::ofstream(folder / (tile + ".skip")).put('\n');
    }
  };
  failTiles(Area("a")->AreaFolder(), 9);
  failTiles(Area("c")->AreaFolder(), 3);
  {
    CMessageBoxAnswers boxes;
    CLogLines log;
    Run(kGridModeDsm, Area("a"));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].Find("0 area processed\n1 area skipped\n0 DSM built"), 0) << boxes.Texts()[0];
    EXPECT_TRUE(log.Contains("Area 'a': no DSM built: none of its 9 tiles has heights"));
  }
  CMessageBoxAnswers boxes;
  CLogLines log;
  Run(kGridModeDsm);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0].Find("1 area processed\n2 area skipped\n1 DSM built"), 0) << boxes.Texts()[0];
  EXPECT_TRUE(log.Contains("Area 'c' DSM built from the 6 of its 9 tiles that have heights"));
  EXPECT_NE(Area("c")->m_hDSMImage, 0u);
}

// The cells of a Float32 grid that hold a height.
long CountHeights(const fs::path& path) {
  GDALDatasetUniquePtr grid(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!grid) return -1;
  const int width = grid->GetRasterXSize(), height = grid->GetRasterYSize();
  std::vector<float> cells(static_cast<std::size_t>(width) * height);
  if (grid->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, width, height, cells.data(), width, height, GDT_Float32,
                                       0, 0) != CE_None)
    return -1;
  return static_cast<long>(std::count_if(cells.begin(), cells.end(), [](float z) { return z != -9999.0f; }));
}

// The shares that the DSM line of the area gives: measured, and filled (-1 when it says the gaps
// were left open); false when no such line was logged.
bool LoggedShares(const CLogLines& log, const char* area, double& measured, double& filled) {
  const std::string start = std::string("Area '") + area + "' DSM built";
  for (const CString& text : log.Texts()) {
    const std::string line = text.GetString();
    const std::size_t at = line.find(start);
    const std::size_t colon = at == std::string::npos ? at : line.find(": ", at);
    if (colon == std::string::npos) continue;
    filled = -1.0;
    if (std::sscanf(line.c_str() + colon, ": %lf %% of its cells measured, %lf %% filled by closing gaps",
                    &measured, &filled) >= 1)
      return true;
  }
  return false;
}

TEST_F(GridsProject, TheDsmLineGivesTheSharesOfItsCellsMeasuredAndFilledByClosingGaps) {
  // The middle tile of "c" failed: a hole that closing the gaps fills.
  const fs::path folder = Area("c")->AreaFolder();
  ASSERT_TRUE(fs::remove(folder / "1_1.r5"));
  fs::remove(folder / "1_1.dsmi");
  std::ofstream(folder / "1_1.skip").put('\n');
  const fs::path dsm = folder / "c_DSM.gtif";

  CMessageBoxAnswers boxes;
  double measured = 0.0, filled = 0.0;
  CLogLines open;
  Run(kGridModeDsm, Area("c"), 0);
  const long heightsOpen = CountHeights(dsm);
  ASSERT_TRUE(LoggedShares(open, "c", measured, filled)) << "no shares in the DSM's line";
  EXPECT_EQ(filled, -1.0);
  EXPECT_TRUE(open.Contains(", its gaps left open"));
  const double measuredOpen = measured;

  Area("c")->DeleteDSM();
  CLogLines closed;
  Run(kGridModeDsm, Area("c"), 1);
  const long heightsClosed = CountHeights(dsm);
  ASSERT_TRUE(LoggedShares(closed, "c", measured, filled)) << "no shares in the DSM's line";
  std::printf("DSM of 'c': %.1f %% measured, %.1f %% filled (%ld and %ld cells with heights)\n", measured,
              filled, heightsOpen, heightsClosed);
  EXPECT_TRUE(closed.Contains("Area 'c' DSM built from the 8 of its 9 tiles that have heights: "));
  // The same cells are measured either way; the cells that closing the gaps adds are the filled
  // share, and it fills every gap inside the area.
  EXPECT_DOUBLE_EQ(measured, measuredOpen);
  ASSERT_GT(heightsOpen, 0);
  ASSERT_GT(heightsClosed, heightsOpen);
  EXPECT_GT(filled, 2.0);
  EXPECT_NEAR(filled / measured, double(heightsClosed - heightsOpen) / heightsOpen, 0.01);
  EXPECT_NEAR(measured + filled, 100.0, 0.15);
}

// The dialog of either mode is titled after its grid.
TEST_F(GridsProject, WithoutAGroundSampleDistanceTheDialogRefusesBeforeAnyRun) {
  m_Project.Document().m_GSD = 0.0;
  for (const auto& [mode, title] :
       {std::pair{kGridModeDsm, "Building DSM"}, std::pair{kGridModeDtm, "Building DTM"}}) {
    CMessageBoxAnswers boxes;
    CDSMProgressDlg dialog(&m_Project.Document(), nullptr, TRUE, nullptr, mode);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.windowTitle().toStdString(), title);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Build area before."});
  }
  EXPECT_EQ(Area("a")->m_hDSMImage, 0u);
  EXPECT_EQ(Area("a")->m_hDTMImage, 0u);
}

TEST(GridsRun, TheDsmKeepsEveryMeasuredCellInsideTheAreaAndTheFootprints) {
  // The aerial block's 850 m area, a quarter of it south of the images, under tiles of 6.5 m
  // cells with heights everywhere: inside the footprints the DSM keeps them (but for the few that
  // the fusion's clean-up takes at the grid's corners).
  CSmallProject project;
  CTestHost host;
  CReconstructionArea* area = products::testing::AddTwoStripBlock(project);
  project.App().FindTemplate("Default")->m_Step = 6.5;
  quivane::clouds::testing::R5TileSet tiles;
  tiles.x0 = area->m_Polygon[0].X() - 30.0;
  tiles.y0 = area->m_Polygon[0].Y() - 30.0;
  tiles.cellSize = 6.5;
  tiles.tileCells = 50;
  tiles.bands = 1;
  fs::create_directories(area->AreaFolder());
  quivane::clouds::testing::WriteR5Tiles(area->AreaFolder(), tiles,
                                         [](double x, double) { return 0.01 * x; });
  {
    CMessageBoxAnswers boxes;
    int abort = 0;
    CAreaGridsRun::Settings settings;
    settings.document = &project.Document();
    settings.area = area;
    settings.abortFlag = &abort;
    CAreaGridsRun(settings).Run();
  }
  EXPECT_TRUE(fs::exists(area->AreaFolder() / "AreaMap.tif"));
  EXPECT_TRUE(fs::exists(area->AreaFolder() / "AreaMap.tfw"));

  const std::vector<CPgon> footprints = products::testing::ImageFootprints(project.Document());
  const CPgon outline(area->m_Polygon.GetData(), static_cast<int>(area->m_Polygon.GetSize()));
  products::testing::RasterBand dsm;
  ASSERT_TRUE(products::testing::ReadRasterBand(area->AreaFolder() / "a_DSM.gtif", 1, dsm));
  int measured = 0, kept = 0, outside = 0;
  for (int row = 0; row < dsm.height; ++row) {
    for (int column = 0; column < dsm.width; ++column) {
      const double x = dsm.X(column), y = dsm.Y(row);
      if (!outline.PtInPolygon(x, y)) continue;
      const bool seen = products::testing::InsideAny(footprints, x, y);
      const bool value = dsm.At(column, row) != -9999.0f;
      measured += seen;
      kept += seen && value;
      outside += !seen;
    }
  }
  EXPECT_GT(outside, measured / 5) << "a quarter of the area lies outside the images";
  EXPECT_GE(kept, 0.99 * measured) << kept << " of " << measured << " cells kept";
}

}  // namespace
