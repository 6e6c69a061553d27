// The reconstruction run around the library: areas that never reach it (holes, disabled areas,
// unknown templates), the thread prompt's cancel, the run report and the summary they give, and
// the rows of an area report.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/products/reconstruction/CReconstructionRun.h"
#include "app/products/reconstruction/ReconstructionReports.h"
#include "app/products/tests/ProductFixtures.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/testing/ModalDriver.h"

namespace fs = std::filesystem;
using products::testing::AnswerThreadPrompt;
using products::testing::CLogLines;
using products::testing::CSmallProject;
using products::testing::CTestHost;
using products::testing::ReadText;

namespace {

// Runs the reconstruction to its end on the calling thread, over one area or, with a null area,
// over the whole project. The abort flag stays 0 and outlives the run, so a run can be cancelled
// here only through the thread prompt, whose answer the caller must install first.
void RunReconstruction(CSmallProject& project, CReconstructionArea* area = nullptr) {
  int abort = 0;
  CReconstructionRun::Settings settings;
  settings.document = &project.Document();
  settings.area = area;
  settings.abortFlag = &abort;
  CReconstructionRun run(settings);
  run.Run();
}

TEST(ReconstructionRun, AreasThatNeverReachTheLibraryStillGiveARunReportAndASummary) {
  CSmallProject project;
  CTestHost host;
  project.AddArea("h", "Holes", 0.0, 0.0, 10.0);
  project.AddArea("off", "Default", 20.0, 0.0, 10.0)->m_Enabled = FALSE;
  CMessageBoxAnswers boxes;
  CLogLines log;
  bool asked = false;
  AnswerThreadPrompt(true, &asked);
  RunReconstruction(project);
  EXPECT_TRUE(asked);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0].Find("Reconstruction process result:\n 0 area processed\n\n"), 0)
      << boxes.Texts()[0];
  // A run over the whole project leaves the disabled area out instead of counting it as skipped.
  // With a count of zero the box drops its skipped line, while the log line below still gives both
  // counts.
  EXPECT_EQ(boxes.Texts()[0].Find("skipped"), -1);
  const std::string report = ReadText(project.ProjectFolder() / "report.txt");
  EXPECT_NE(report.find("Process result              : Done"), std::string::npos) << report;
  EXPECT_NE(report.find("In process                  : (none)"), std::string::npos) << report;
  EXPECT_TRUE(log.Contains("*** Reconstruction process finished: 0 area reconstructed, 0 area skipped"));
  // The main bar must be back at its start once the run is over.
  EXPECT_EQ(host.m_MainBar.GetPos(), 0);
}

// The same disabled area is run twice. The cancelled run comes first because it must leave no
// report.txt, and the accepted run then writes one at that very path. Named directly, a disabled
// area is reported as skipped.
TEST(ReconstructionRun, OneDisabledAreaIsListedThenSkippedACancelledPromptEndsWithoutReport) {
  CSmallProject project;
  CTestHost host;
  CReconstructionArea* off = project.AddArea("off", "Default", 20.0, 0.0, 10.0);
  off->m_Enabled = FALSE;
  {
    // The block gives the cancelled run its own box and log recorders, so the counts after it
    // belong to the second run alone.
    CMessageBoxAnswers boxes;
    CLogLines log;
    bool asked = false;
    AnswerThreadPrompt(false, &asked);
    RunReconstruction(project, off);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_FALSE(fs::exists(project.ProjectFolder() / "report.txt"));
    EXPECT_TRUE(log.Texts().empty());
  }
  CMessageBoxAnswers boxes;
  CLogLines log;
  bool asked = false;
  AnswerThreadPrompt(true, &asked);
  RunReconstruction(project, off);
  EXPECT_TRUE(log.Contains("area 'off' skipped because disabled"));
  EXPECT_TRUE(fs::exists(project.ProjectFolder() / "report.txt"));
  ASSERT_EQ(boxes.Texts().size(), 1u);
}

// An area is processed or skipped, and the km² and points are those of the areas processed: an
// area that is not reconstructed adds none, in the summary box, the log line and the run report.
TEST(ReconstructionRun, TheSummaryAndTheRunReportCountTheKm2AndPointsOfTheAreasReconstructedOnly) {
  // The project only lends its folder for the report file; the outcomes are made up by hand and no
  // reconstruction runs.
  CSmallProject project;
  // A failed result still carries an area, points and two produced tiles, so a total that forgot
  // to look at success would come out too high.
  const auto result = [](const char* name, int success, double squareMetres, long long points = 0) {
    Reconstruction_Results r{};
    r.areaName = name;
    r.success = success;
    r.area = squareMetres;
    r.pointCount = points;
    r.tilesProduced = 2;
    r.tilesNotProduced = success ? 0 : 2;
    return r;
  };
  // In the last case 1.5e6 m² gives 1.500 km2 and 3400 points give 3 K. Counting the failed area
  // too would give 3.900 km2 and 5003400 points. The summary leaves out the lines for skipped
  // areas, km2 or points when their value is zero.
  const struct {
    std::vector<Reconstruction_Results> results;
    const char* summary;
    const char* total;
    long long points;  // the run's total
  } cases[] = {
      {{result("failed", 0, 2.4e6)},
       "Reconstruction process result:\n 0 area processed\n 1 area skipped\n\n",
       ": 0\n",
       0},
      {{result("done", 1, 1.5e6), result("failed", 0, 2.4e6)},
       "Reconstruction process result:\n 1 area processed\n 1 area skipped\n 1.500 km2 area "
       "reconstructed\n\n",
       ": 1\n",
       0},
      {{result("done", 1, 1.5e6, 3400), result("failed", 0, 2.4e6, 5000000)},
       "Reconstruction process result:\n 1 area processed\n 1 area skipped\n 1.500 km2 area reconstructed\n "
       "3 K "
       "points reconstructed\n\n",
       ": 1\n",
       3400},
  };
  for (const auto& c : cases) {
    ReconstructionRunOutcome outcome;
    outcome.results = c.results;
    // Position 0 pins the start of the text, and the blank line ending each expected summary
    // proves that no further count follows.
    EXPECT_EQ(FormatReconstructionSummary(outcome).Find(c.summary), 0)
        << FormatReconstructionSummary(outcome);
    CString points;
    points.Format(" area skipped, %lld 3d points reconstructed", c.points);
    EXPECT_NE(FormatReconstructionFinishedLine(outcome).Find(points), -1)
        << FormatReconstructionFinishedLine(outcome);
    const fs::path file = project.Folder() / "report.txt";
    // Each case writes over the same file, so the rows read back must come from this outcome.
    ASSERT_TRUE(WriteReconstructionRunReport(outcome, file));
    const std::string report = ReadText(file);
    const size_t row = report.find("Total processed area (km^2)");
    ASSERT_NE(row, std::string::npos) << report;
    // Four characters run from the colon to the line end, so the row must hold one whole digit:
    // 1.5 km² is truncated to 1, not rounded to 2.
    EXPECT_EQ(report.substr(report.find(':', row), 4), c.total) << report;
    const size_t pointsRow = report.find("Total reconstructed points");
    ASSERT_NE(pointsRow, std::string::npos) << report;
    // The closing newline makes the match exact: 3400 cannot pass for 34000.
    const std::string total = ": " + std::to_string(c.points) + "\n";
    EXPECT_EQ(report.substr(report.find(':', pointsRow), total.size()), total) << report;
  }
}

// The advice for tiles wider than the images names a tile size that a template takes, or says that
// none fits.
TEST(ReconstructionRun, TheAdviceForTilesWiderThanTheImagesStaysWithinTheTemplatesTileSizes) {
  // The footprint is divided by the cell size and rounded down: 3883 / 6.5 = 597.4 gives 597, and
  // 1302 / 6.5 = 200.3 gives 200, just within the range. 1293.5 / 6.5 = 199 falls below the
  // smallest size, so no size is advised.
  const struct {
    double footprint;  // metres, at 6.5 m per cell, raster level 0
    const char* advice;
  } cases[] = {
      {3883.0, "choose a template with a tile size of at most 597 (templates take 200 to 5000)"},
      {1302.0, "choose a template with a tile size of at most 200 (templates take 200 to 5000)"},
      {1293.5, "the smallest tile size a template takes (200) does not fit in them at raster level 0"},
  };
  for (const auto& c : cases) {
    // A tile of 800 cells at 6.5 m is 5200 m wide, more than each footprint in the table.
    const CString reason = TileWiderThanFootprintsReason("north", 4, 6, 800, 0, 6.5, c.footprint);
    EXPECT_NE(reason.Find(CString("a tile must fit in the images: ") + c.advice), -1) << reason;
  }
}

// The newline after a number in the expected rows shows that no decimals follow: 0.3 must appear
// as 0 and 1.75 as 1, which rounding would turn into 2. The 1000 m square gives 1.00 km².
TEST(ReconstructionRun, TheAreaReportShowsTheTemplateWithWholeNumbersWhereTheyAreTruncated) {
  CSmallProject project;
  CReconstructionArea* area = project.AddArea("a", "Default", 0.0, 0.0, 1000.0);
  CReconstructionTemplate tpl;
  tpl.m_Name = "Default";
  tpl.m_AngularPenalty = 2.0;
  tpl.m_BaselineFactor = 0.3;
  tpl.m_Step = 1.75;
  tpl.m_FillHoles = true;
  // Value initialisation zeroes the fields not set below, so the report reads no indeterminate
  // numbers.
  Reconstruction_Results results{};
  results.success = 1;
  results.tilesProduced = 7;
  results.tilesNotProduced = 2;
  results.pointCount = 12345;
  const fs::path file = project.Folder() / "report.txt";
  ASSERT_TRUE(WriteAreaReconstructionReport(*area, tpl, results, CStringArray(), file));
  const std::string report = ReadText(file);
  for (const char* row :
       {"AREA RECONSTRUCTION", "Area Name        : a", "Extension (km^2) : 1.00",
        "Angular penality                      : 2\n", "Optimal baseline factor               : 0\n",
        "Reconstruction step                   : 1\n", "Fill Holes                            : Yes",
        "Process        : Done", "Tile processed : 7", "Tile skipped   : 2", "3D Points      : 12345"})
    EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
}

}  // namespace
