// The reconstruction run of scenes of the synthetic kit: a full and a partial run each reach the
// tile loop of their algorithm; where the image footprints are narrower than the template's tiles,
// the library's lines about each tile reach the session log, the run's report and the area's
// report, and a line names the tile's width against the footprints' when the area is not
// reconstructed.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/products/grids/CAreaGridsRun.h"
#include "app/products/reconstruction/CReconstructionRun.h"
#include "app/products/tests/ProductFixtures.h"
#include "app/products/tests/SampleProjectFile.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/tests/ProjectFixtures.h"
#include "engine/clouds/kit/CCadDrawingAccess.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/TemporaryFolder.h"
#include "testing/synthetic/CSyntheticScene.h"

namespace fs = std::filesystem;
using products::testing::AnswerThreadPrompt;
using products::testing::CLogLines;
using products::testing::CTestHost;
using products::testing::ReadText;

namespace {

// The program's "Default" template (tiles of 800 cells, step 1) over a scene of the synthetic kit,
// its project written as the sample project, the area's run collected.
class ReconstructionLog : public ::testing::Test {
 protected:
  // Writes the scene and opens its project; the kit's area "area" is kept.
  void OpenScene(quivane::testing::SyntheticSceneOptions options) {
    options.satellite.enabled = false;
    options.frame.writeJpeg = false;
    quivane::testing::CSyntheticScene scene(options);
    ASSERT_TRUE(scene.Write(m_Folder / "scene"));
    for (const auto& image : scene.FrameImages()) m_Centres.emplace_back(image.centre.x(), image.centre.y());
    ladrimo::testing::AddTemplates(m_App);
    CReconstructionTemplate* tpl = m_App.FindTemplate("Default");
    ASSERT_NE(tpl, nullptr);
    tpl->Reset();
    tpl->m_Name = "Default";
    const fs::path file = m_Folder / "P" / "P.qzr";
    ASSERT_TRUE(WriteSampleProjectFile(m_App, m_Folder / "scene", file, "Default"));
    ASSERT_TRUE(m_Document.OnOpenDocument(file.c_str()));
    if (!CadGetLayerByName(m_Document.m_hDrawing, "Template_Default"))
      CadAddLayer(m_Document.m_hDrawing, "Template_Default", 3, 0, -3);
  }

  // Reconstructs the area (all areas when null) and returns the run's results for it.
  Reconstruction_Results Run(CReconstructionArea* area, int partialRun = 0) {
    CCadDrawingAccess kit;
    SetDrawingAccess(&kit);
    CTestHost host;
    CMessageBoxAnswers boxes;
    AnswerThreadPrompt(true, nullptr);
    int abort = 0;
    CReconstructionRun::Settings settings;
    settings.document = &m_Document;
    settings.area = area;
    settings.abortFlag = &abort;
    settings.partialRun = partialRun;
    CReconstructionRun run(settings);
    run.Run();
    SetDrawingAccess(nullptr);
    EXPECT_EQ(1u, run.Outcome().results.size());
    return run.Outcome().results.empty() ? Reconstruction_Results() : run.Outcome().results[0];
  }

  quivane::testing::TemporaryFolder m_Folder{"reconstruction-log"};
  CLadrimoAppModel m_App;
  CLadrimoDoc m_Document{&m_App};
  std::vector<std::pair<double, double>> m_Centres;
  CLogLines m_Log;
};

// The template's algorithm number is what a loop accepts or refuses at once: a run whose loop took
// the wrong number would lay no tile. Tiles of 200 cells fit the small scene's frames.
TEST_F(ReconstructionLog, AFullAndAPartialRunEachReachTheLoopOfTheirAlgorithm) {
  ASSERT_NO_FATAL_FAILURE(OpenScene(quivane::testing::SyntheticSceneOptions::Small()));
  CReconstructionTemplate* tpl = m_App.FindTemplate("Default");
  tpl->m_TileSize = 200;
  tpl->m_TileOverlap = 100;
  CReconstructionArea* area = nullptr;
  ASSERT_TRUE(m_Document.m_Areas.Lookup("area", area));
  for (const auto& [partialRun, algorithm] : {std::pair{0, 8}, std::pair{1, 5}}) {
    SCOPED_TRACE(partialRun ? "partial run" : "full run");
    area->DeleteAllData();
    const Reconstruction_Results results = Run(area, partialRun);
    EXPECT_EQ(tpl->m_AlgorithmNumber, algorithm);
    EXPECT_GT(results.tileCount, 0);
    EXPECT_GT(results.tilesProduced, 0);
    EXPECT_TRUE(results.success);
  }
}

// Frames of 200 x 150 m: every tile fails.
TEST_F(ReconstructionLog, TileLinesReachTheLogAndTheReportsAndTilesWiderThanTheFootprintsAreNamed) {
  ASSERT_NO_FATAL_FAILURE(OpenScene(quivane::testing::SyntheticSceneOptions::Small()));
  CReconstructionArea* area = nullptr;
  ASSERT_TRUE(m_Document.m_Areas.Lookup("area", area));
  const Reconstruction_Results results = Run(nullptr);
  EXPECT_EQ(0, results.tilesProduced);
  EXPECT_GT(results.tilesNotProduced, 0);
  EXPECT_TRUE(m_Log.Contains("Area area: tile ")) << "the library's line about a failed tile";
  // The run keeps the library's ground sample distance in the project (about 0.5 m).
  ASSERT_NEAR(0.5, m_Document.m_GSD, 0.1);
  CString reason;
  reason.Format(
      "Area area: every tile failed: a tile is %.0f m wide (800 cells of %.2f m) and the widest image "
      "footprint ",
      800 * m_Document.m_GSD, m_Document.m_GSD);
  EXPECT_TRUE(m_Log.Contains(reason));
  const std::string runReport = ReadText(m_Document.ProjectFileFolder() / "report.txt");
  EXPECT_NE(runReport.find("Area area: tile "), std::string::npos) << runReport;
  EXPECT_NE(runReport.find(reason.GetString()), std::string::npos) << runReport;
  ASSERT_TRUE(area->HasReport()) << "\"View build report\" has a report to open";
  const std::string areaReport = ReadText(area->AreaFolder() / "report.txt");
  EXPECT_NE(areaReport.find("Process        : Not reconstructed"), std::string::npos) << areaReport;
  EXPECT_NE(areaReport.find(reason.GetString()), std::string::npos) << areaReport;
}

// The aerial block of 640 x 1152 frames at 6.5 m: tiles of 5.5 km over an 850 m area inside the
// first strip's forward overlap. Tiles reaching past the images fail, those on the overlap give
// heights, and the area is not reconstructed since as many failed as succeeded: the line about the
// tiles' width is given then too, and the warning names the rule. The DSM is then built from the
// tiles that gave heights, and its line says so.
TEST_F(ReconstructionLog, TilesWiderThanTheFootprintsAreNamedWhenSomeOfThemSucceed) {
  ASSERT_NO_FATAL_FAILURE(OpenScene(quivane::testing::SyntheticSceneOptions::TwoStripAerialBlock()));
  const double x = 0.5 * (m_Centres[0].first + m_Centres[1].first), y = m_Centres[0].second - 1900.0;
  ladrimo::testing::AddArea(m_Document, "north", "Default", x - 425.0, y - 425.0, 850.0);
  CReconstructionArea* area = nullptr;
  ASSERT_TRUE(m_Document.m_Areas.Lookup("north", area));
  const Reconstruction_Results results = Run(area);
  EXPECT_GT(results.tilesProduced, 0);
  EXPECT_GE(results.tilesNotProduced, results.tilesProduced);
  EXPECT_FALSE(results.success);
  CString reason;
  reason.Format("Area north: %d of %d tiles failed: a tile is ", results.tilesNotProduced,
                results.tilesProduced + results.tilesNotProduced);
  EXPECT_TRUE(m_Log.Contains(reason)) << reason.GetString();
  EXPECT_TRUE(
      m_Log.Contains("a tile must fit in the images: choose a template with a tile size of at most "));
  CString warning;
  warning.Format(
      "Warning: area 'north' not reconstructed: %d of its %d tiles failed and %d gave heights; "
      "an area is reconstructed when fewer of its tiles fail than give heights",
      results.tilesNotProduced, results.tilesProduced + results.tilesNotProduced, results.tilesProduced);
  EXPECT_TRUE(m_Log.Contains(warning)) << warning.GetString();

  CTestHost host;
  CMessageBoxAnswers boxes;
  int abort = 0;
  CAreaGridsRun::Settings settings;
  settings.document = &m_Document;
  settings.area = area;
  settings.abortFlag = &abort;
  CAreaGridsRun(settings).Run();
  CString built;
  built.Format("Area 'north' DSM built from the %d of its %d tiles that have heights", results.tilesProduced,
               results.tilesProduced + results.tilesNotProduced);
  EXPECT_TRUE(m_Log.Contains(built)) << built.GetString();
  EXPECT_NE(area->m_hDSMImage, 0u);
}

}  // namespace
