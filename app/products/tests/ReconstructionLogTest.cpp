// The reconstruction run of a scene whose image footprints are narrower than the template's tiles
// (tiles of 800 cells at 0.5 m over frames of 200 x 150 m), so that every tile fails: the library's
// lines about each tile reach the session log, the run's report and the area's report, and a line
// names the tile's width against the footprints'.
#include <gtest/gtest.h>

#include <filesystem>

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

TEST(ReconstructionLog, TileLinesReachTheLogAndTheReportsAndTilesWiderThanTheFootprintsAreNamed) {
  quivane::testing::TemporaryFolder folder("reconstruction-log");
  quivane::testing::SyntheticSceneOptions options = quivane::testing::SyntheticSceneOptions::Small();
  options.satellite.enabled = false;
  options.frame.writeJpeg = false;
  quivane::testing::CSyntheticScene scene(options);
  ASSERT_TRUE(scene.Write(folder / "scene"));

  CLadrimoAppModel app;
  ladrimo::testing::AddTemplates(app);
  CReconstructionTemplate* tpl = app.FindTemplate("Default");
  ASSERT_NE(tpl, nullptr);
  tpl->Reset();  // the program's "Default": tiles of 800 cells, step 1
  tpl->m_Name = "Default";
  const fs::path file = folder / "P" / "P.qzr";
  ASSERT_TRUE(WriteSampleProjectFile(app, folder / "scene", file, "Default"));
  CLadrimoDoc document(&app);
  ASSERT_TRUE(document.OnOpenDocument(file.c_str()));
  if (!CadGetLayerByName(document.m_hDrawing, "Template_Default"))
    CadAddLayer(document.m_hDrawing, "Template_Default", 3, 0, -3);
  CCadDrawingAccess kit;
  SetDrawingAccess(&kit);
  CReconstructionArea* area = nullptr;
  ASSERT_TRUE(document.m_Areas.Lookup("area", area));

  CTestHost host;
  CMessageBoxAnswers boxes;
  CLogLines log;
  AnswerThreadPrompt(true, nullptr);
  int abort = 0;
  CReconstructionRun::Settings settings;
  settings.document = &document;
  settings.abortFlag = &abort;
  CReconstructionRun run(settings);
  run.Run();
  SetDrawingAccess(nullptr);

  ASSERT_EQ(1u, run.Outcome().results.size());
  const Reconstruction_Results& results = run.Outcome().results[0];
  EXPECT_EQ(0, results.tilesProduced);
  EXPECT_GT(results.tilesNotProduced, 0);
  EXPECT_TRUE(log.Contains("Area area: tile ")) << "the library's line about a failed tile";
  // The run keeps the library's ground sample distance in the project (about 0.5 m).
  ASSERT_NEAR(0.5, document.m_GSD, 0.1);
  CString reason;
  reason.Format("Area area: every tile failed: a tile is %.0f m wide (800 cells of %.2f m) and the widest image "
                "footprint ",
                800 * document.m_GSD, document.m_GSD);
  EXPECT_TRUE(log.Contains(reason));
  const std::string runReport = ReadText(document.ProjectFileFolder() / "report.txt");
  EXPECT_NE(runReport.find("Area area: tile "), std::string::npos) << runReport;
  EXPECT_NE(runReport.find(reason.GetString()), std::string::npos) << runReport;
  ASSERT_TRUE(area->HasReport()) << "\"View build report\" has a report to open";
  const std::string areaReport = ReadText(area->AreaFolder() / "report.txt");
  EXPECT_NE(areaReport.find("Process        : Not reconstructed"), std::string::npos) << areaReport;
  EXPECT_NE(areaReport.find(reason.GetString()), std::string::npos) << areaReport;
}

}  // namespace
