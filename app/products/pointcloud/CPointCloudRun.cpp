/*
 * Takes a selected area, or the enabled areas of the project, through the point-cloud builder and
 * reports the outcome. Run first settles the list and what happens to earlier clouds, then calls
 * RunArea for each entry, which checks the area, builds its cloud and writes its report. Skipped
 * areas, points and surface gather in m_Totals, from which the closing log line and the message
 * box are made. The abort flag from the settings reaches the builder and also decides which
 * closing message appears.
 */
#include "app/products/pointcloud/CPointCloudRun.h"

#include "app/products/common/CProductHost.h"
#include "app/products/common/PreviousResults.h"
#include "app/products/common/ProjectAreas.h"
#include "app/products/pointcloud/BuildPointCloud.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "engine/reconstruction/SharedFlag.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/FilePaths.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_Report.h"
#include "platform/tools/GRV_Timer.h"

namespace fs = std::filesystem;

// Needs a document in the settings. It ends without a message of its own when the list is refused
// or there is no main progress bar.
void CPointCloudRun::Run() {
  CLadrimoDoc& document = *m_Settings.document;
  std::vector<CReconstructionArea*> areas;
  if (!CollectAreas(areas)) return;
  GetProductHost().RefreshProjectPane(document);
  TProgressTimeToComplete* mainBar = GetProductHost().GetMainProgressBar();
  if (!mainBar) return;
  GRV_StartTimer();
  mainBar->SetRange32(0, static_cast<int>(areas.size()));
  mainBar->SetPos(0);
  mainBar->RestartClock();
  // Switched off while the bar counts areas and switched on again after the loop; a return added
  // in between would leave it off.
  mainBar->m_showRemainingTime = FALSE;
  GRV_PumpMessages();

  int started = 0;
  // The loop has no abort test of its own: while the flag stays 1, the builder stops at the first
  // block of each remaining area.
  for (CReconstructionArea* area : areas) RunArea(*area, started, static_cast<int>(areas.size()));

  mainBar->SetPos(0);
  mainBar->m_showRemainingTime = TRUE;
  GetProductHost().RefreshProjectPane(document);
  // Read once after the loop, so an abort during the last area also gives the cancel message and
  // no totals.
  if (ReadSharedFlag(m_Settings.abortFlag) == 0) {
    CString line;
    line.Format(
        "*** Point cloud reconstruction process finished: %d area skipped, %lld 3d points reconstructed ***",
        m_Totals.skipped, m_Totals.points);
    LogRunMessage(line);
    AfxMessageBox(FormatSummary(m_Totals, GRV_GetElapsedTime()), MB_ICONINFORMATION);
  } else {
    AfxMessageBox("Process canceled by user", MB_ICONINFORMATION);
  }
  CadRegen(document.m_hDrawing);
}

bool CPointCloudRun::CollectAreas(std::vector<CReconstructionArea*>& areas) {
  CLadrimoDoc& document = *m_Settings.document;
  // The pair tells how to recognise an earlier cloud and how to remove it; removal takes the whole
  // Grid folder.
  const PreviousResults clouds{[](CReconstructionArea& area) { return area.HasCloud() != FALSE; },
                               [](CReconstructionArea& area) { area.DeleteGridFolder(); }};
  if (m_Settings.area) {
    // A single area is listed even when disabled; "Skip if present" keeps its tiles, which the
    // builder then counts without rebuilding them.
    areas.push_back(m_Settings.area);
    // Stays empty for a disabled area, so its earlier cloud is not put up for removal; RunArea
    // then logs the area as skipped.
    std::vector<CReconstructionArea*> asked;
    if (m_Settings.area->m_Enabled) asked.push_back(m_Settings.area);
    return ResolvePreviousResults(asked, clouds, m_Settings.window, nullptr) != FALSE;
  }
  // Disabled areas are left out here, so in a run over the whole project they are not counted as
  // skipped.
  for (CReconstructionArea* area : ProjectAreas(document))
    if (area->m_Enabled && !area->IsHole()) areas.push_back(area);
  BOOL deleted = FALSE;
  // A false result cancels the run before any area is touched by the builder.
  if (!ResolvePreviousResults(areas, clouds, m_Settings.window, &deleted)) return false;
  CadUpdate(document.m_hDrawing);
  if (deleted) LogRunMessage("All previous cloud removed");
  return true;
}

// The checks run from disabled to missing template to hole to missing layer. A hole returns
// without a log line and without counting as skipped.
void CPointCloudRun::RunArea(CReconstructionArea& area, int& started, int listed) {
  CLadrimoDoc& document = *m_Settings.document;
  CString line;
  if (!area.m_Enabled) {
    line.Format("area '%s' skipped because disabled", area.m_Name);
    LogRunMessage(line);
    ++m_Totals.skipped;
    return;
  }
  if (!FindAreaTemplate(document, area)) {
    line.Format("area '%s' skipped: template %s not found", area.m_Name, area.m_TemplateName);
    LogRunMessage(line);
    ++m_Totals.skipped;
    return;
  }
  if (area.IsHole()) return;
  // The bar gets the number of areas started before this one, while the log below uses the raised
  // value: the first of three sets the bar to 0 and logs 1/3. An area that then lacks a layer has
  // still used up its number.
  GetProductHost().GetMainProgressBar()->SetPos(started++);
  const uint64_t layer = FindTemplateLayer(document, area.m_TemplateName);
  if (!layer) {
    line.Format("No template associated to area '%s'!", area.m_Name);
    LogRunMessage(line);
    ++m_Totals.skipped;
    return;
  }
  line.Format("Point cloud for area '%s' (%d/%d)", area.m_Name, started, listed);
  LogRunMessage(line);
  SelectAreaOutline(document, area, 1);
  if (auto* bar = dynamic_cast<TProgressTimeToComplete*>(m_Settings.areaProgress)) bar->RestartClock();
  GRV_PumpMessages();

  int points = 0;
  // The result is also 1 when the run was aborted part-way, so points counted up to then enter the
  // totals.
  const int built = BuildPointCloud(area, m_Settings.areaProgress, m_Settings.abortFlag, document.m_hDrawing,
                                    layer, &points);
  GRV_PumpMessages();
  if (built) {
    m_Totals.points += points;
    m_Totals.squareKilometres += AreaSquareKilometres(area);
  }
  // Written for a failed build too, which then reads "Skipped" with 0 points.
  WriteAreaPointCloudReport(area, built, points);
}

// Lines without content are left out; the work time is always given.
CString CPointCloudRun::FormatSummary(const Totals& totals, const CString& elapsed) {
  CString text = "Process result:\n";
  CString line;
  if (totals.skipped > 0) {
    line.Format("\n %d area skipped", totals.skipped);
    text += line;
  }
  if (totals.squareKilometres > 0.0) {
    line.Format("\n %.3f km2 global point cloud area", totals.squareKilometres);
    text += line;
  }
  // Whole thousands by integer division: 999 points give no line and 1999 give 1 K.
  if (totals.points / 1000 > 0) {
    line.Format("\n %lld K points found", totals.points / 1000);
    text += line;
  }
  line.Format("\nWork time: %s", elapsed);
  return text + line;
}

BOOL WriteAreaPointCloudReport(const CReconstructionArea& area, BOOL built, int points) {
  // The report functions share one current report, so it is emptied before the title and values
  // are added.
  GRV_ReportReset();
  CString title;
  title.Format("AREA POINT CLOUD - %s %s", GRV_GetCurrentSysDate(0, 0), GRV_GetCurrentSysTime());
  GRV_ReportAddTitle(title);
  GRV_ReportAddValue("Area Name", area.m_Name);
  GRV_ReportAddValue("Extension (km^2)", AreaSquareKilometres(area), 2);
  GRV_ReportAddValue("Template", area.m_TemplateName);
  GRV_ReportAddValue("Process", built ? "Done" : "Skipped");
  GRV_ReportAddValue("3D Points", points);
  const fs::path report = area.GridFolder() / "report.txt";
  // An earlier report is removed before the new one is built at the same path.
  RemoveQuietly(report);
  // The path has to be set before the build that follows.
  GRV_ReportSetTXTPath(report.c_str());
  return GRV_ReportBuild();
}
