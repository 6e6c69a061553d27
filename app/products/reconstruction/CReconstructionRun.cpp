/*
 * Takes the listed areas one after another through set-up, tile loop and report, and gathers what
 * happened in m_Outcome. Run fixes the order: the project folder, area list, image records and
 * holes must exist before the first RunArea, because SetUpArea reads them. Each area gets its own
 * local CAreaVorler, while the images, the holes and m_Feedback are shared by all areas. Library
 * log lines come back through m_Feedback into AddLibraryLine during set-up and tile loop, so the
 * reports written afterwards can include them. Finish releases the shared data and closes the run.
 */
#include "app/products/reconstruction/CReconstructionRun.h"

#include <omp.h>

#include <QWidget>
#include <algorithm>

#include "app/products/common/CGuiThreadProgress.h"
#include "app/products/common/CProductHost.h"
#include "app/products/common/LibraryCall.h"
#include "app/products/common/OffGuiThread.h"
#include "app/products/common/PreviousResults.h"
#include "app/products/common/ProjectAreas.h"
#include "app/products/reconstruction/ReconstructionChoices.h"
#include "app/products/reconstruction/ReconstructionImages.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/CVorlImage.h"
#include "engine/reconstruction/AreaSetupOptions.h"
#include "engine/reconstruction/SharedFlag.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/GRV_Timer.h"

namespace {

void Log(const char* format, const CString& name) {
  CString line;
  line.Format(format, name);
  LogRunMessage(line);
}

// The narrower side of the bounding box of the widest image footprint on the drawing; 0 without
// footprints.
double WidestFootprint(const CLadrimoDoc& document) {
  // Takes the shorter side of each box and keeps the largest: footprints of 120 by 80 and 200 by
  // 60 give 80. An image without a footprint has a count of 0 and adds nothing.
  double widest = 0.0;
  for (auto* pair = document.m_Images.PGetFirstAssoc(); pair; pair = document.m_Images.PGetNextAssoc(pair)) {
    const uint64_t footprint = pair->value ? pair->value->m_hFootprint : 0;
    const int count = footprint ? CadPlineGetNumVers(footprint) : 0;
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (int k = 0; k < count; ++k) {
      double x = 0, y = 0, z = 0;
      CadPlineGetVer(footprint, k, &x, &y, &z);
      xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
    if (count > 0) widest = std::max(widest, std::min(xmax - xmin, ymax - ymin));
  }
  return widest;
}

}  // namespace

void CReconstructionRun::AddLibraryLine(const CString& line) {
  m_Outcome.log.Add(line);
  LogRunMessage(line);
}

// The document must not be null, as m_Doc is bound to it here. The feedback's lambda holds this,
// so the object has to stay where it was built.
CReconstructionRun::CReconstructionRun(const Settings& settings)
    : m_Settings(settings),
      m_Doc(*settings.document),
      m_Feedback([this](const std::string& line) { AddLibraryLine(line.c_str()); }, settings.showTile,
                 settings.abortFlag) {}

// Defined here because the header only forward-declares CPgon and CReconstructionImages, and
// unique_ptr needs the complete types to delete them.
CReconstructionRun::~CReconstructionRun() = default;

bool CReconstructionRun::Aborted() const { return ReadSharedFlag(m_Settings.abortFlag) == 1; }

void CReconstructionRun::Run() {
  m_ProjectFolder = m_Doc.ProjectFileFolder();
  // Leaving here, or at the two returns below, skips Finish, so no run report is written and no
  // closing box appears.
  if (!CollectAreas()) return;
  GetProductHost().RefreshProjectPane(m_Doc);
  m_pImages = std::make_unique<CReconstructionImages>(m_Doc);

  TProgressTimeToComplete* mainBar = GetProductHost().GetMainProgressBar();
  // RunArea uses the main bar without testing it again and relies on this check.
  if (!mainBar) return;
  GRV_StartTimer();
  CollectHoles();
  mainBar->SetRange32(0, static_cast<int>(m_Areas.size()));
  mainBar->SetPos(0);
  mainBar->RestartClock();
  // Switched off for the run; both ways out from here on have to switch it back on.
  mainBar->m_showRemainingTime = FALSE;
  GRV_PumpMessages();

  const int threads = AskThreadCount(omp_get_max_threads(), m_Settings.window);
  // A negative count ends the run. CollectAreas has already settled the earlier results by then,
  // and nothing here restores deleted ones.
  if (threads < 0) {
    mainBar->m_showRemainingTime = TRUE;
    return;
  }
  int started = 0;
  for (CReconstructionArea* area : m_Areas) RunArea(*area, threads, started);

  mainBar->SetPos(0);
  mainBar->m_showRemainingTime = TRUE;
  Finish();
}

// Lists the areas to run and settles their earlier results.
bool CReconstructionRun::CollectAreas() {
  const PreviousResults tiles{[](CReconstructionArea& area) { return area.HasReconstruction() != FALSE; },
                              [](CReconstructionArea& area) { area.DeleteAllData(); }};
  BOOL deleted = FALSE;
  if (m_Settings.area) {
    // A single area is listed even when disabled; it is then skipped with a log line.
    m_Areas.push_back(m_Settings.area);
    std::vector<CReconstructionArea*> asked;
    // A disabled area will not be run, so its earlier results are neither asked about nor deleted.
    if (m_Settings.area->m_Enabled) asked.push_back(m_Settings.area);
    if (!ResolvePreviousResults(asked, tiles, m_Settings.window, &deleted)) return false;
  } else {
    for (CReconstructionArea* area : ProjectAreas(m_Doc))
      if (area->m_Enabled && !area->IsHole()) m_Areas.push_back(area);
    if (!ResolvePreviousResults(m_Areas, tiles, m_Settings.window, &deleted)) return false;
    CadUpdate(m_Doc.m_hDrawing);
    if (deleted) LogRunMessage("All previous data removed");
  }
  m_Outcome.overwrote = deleted != FALSE;
  return true;
}

// The union of the enabled holes of known templates, cut out of every area's polygon.
void CReconstructionRun::CollectHoles() {
  CPgon holes = UnionOfHoles(m_Doc, true);
  // Without holes the pointer stays null, and SetUpArea then leaves the area's polygon whole.
  if (!holes.IsEmpty()) m_pHoles = std::make_unique<CPgon>(holes);
}

void CReconstructionRun::RunArea(CReconstructionArea& area, int threads, int& started) {
  if (!area.m_Enabled) return Log("area '%s' skipped because disabled", area.m_Name);
  CReconstructionTemplate* tpl = FindAreaTemplate(m_Doc, area);
  if (!tpl) {
    CString line;
    line.Format("area '%s' skipped: template %s not found", area.m_Name, area.m_TemplateName);
    return LogRunMessage(line);
  }
  if (area.IsHole()) return;

  // The bar shows the areas begun before this one, the log line counts this one too: the first
  // gets position 0 and "(1/3)". Areas that returned above are not counted, so if the second of
  // three lacks its template, the third reads "(2/3)".
  GetProductHost().GetMainProgressBar()->SetPos(started++);
  const uint64_t layer = FindTemplateLayer(m_Doc, tpl->m_Name);
  if (!layer) return Log("No template associated to area '%s'!", area.m_Name);
  CString line;
  line.Format("Reconstructing area '%s' (%d/%d)", area.m_Name, started, static_cast<int>(m_Areas.size()));
  LogRunMessage(line);

  // The outline is deselected again only when set-up or reconstruction fails.
  SelectAreaOutline(m_Doc, area, 1);
  if (auto* bar = dynamic_cast<TProgressTimeToComplete*>(m_Settings.areaProgress)) bar->RestartClock();
  GRV_PumpMessages();

  // Declared before vorler and so destroyed after it, since vorler is given a pointer to it.
  CGuiThreadProgress progress(m_Settings.areaProgress, m_Settings.window);
  CAreaVorler vorler;
  if (!SetUpArea(vorler, area, &progress, layer)) {
    Log("area '%s' not reconstructed: initialization process failed", area.m_Name);
    SelectAreaOutline(m_Doc, area, 0);
    return;
  }
  // The new value goes into the document, from where SetUpArea passes it to the next area's
  // set-up. Any difference at all saves the project.
  if (vorler.GetAvgGSD() != m_Doc.m_GSD) {
    m_Doc.m_GSD = vorler.GetAvgGSD();
    GetProductHost().SaveProject(m_Doc);
  }

  const TileAlgorithm algorithm =
      ChooseReconstructionAlgorithm(!m_Doc.m_Passports.IsEmpty(), m_Settings.partialRun);
  // The choice is written into the template itself before CopyTo, so the parameters handed to the
  // library are copied from the updated template.
  tpl->m_AlgorithmNumber = static_cast<int32_t>(algorithm);
  tpl->m_FurtherFlag = false;
  Reconstruction_Parameters parameters;
  tpl->CopyTo(parameters);
  vorler.SetReconstructionParameters(parameters);
  // The library's tile loop of the algorithm over the area's tiles, off the user-interface thread.
  RunLibraryCall(
      [this, &vorler, algorithm, threads] { vorler.RunTileLoop(algorithm, threads, &m_Feedback); });
  RecordAreaResults(area, *tpl, vorler, parameters);
}

void CReconstructionRun::RecordAreaResults(CReconstructionArea& area, const CReconstructionTemplate& tpl,
                                           CAreaVorler& vorler, const Reconstruction_Parameters& parameters) {
  const Reconstruction_Results results = vorler.GetResults();
  m_Outcome.results.push_back(results);
  // An area is not reconstructed once as many tiles failed as were made: tiles wider than the
  // images make some fail and others succeed on the images' edges, so that is said in either case.
  if (!results.success && results.tilesNotProduced > 0 && !Aborted()) {
    // The total is the sum of both counts: 12 tiles missing and 4 made are passed as 12 of 16. An
    // empty reason adds no line. The line has to be added before the area report below, which
    // takes its log from m_Outcome.
    const CString reason = TileWiderThanFootprintsReason(
        area.m_Name, results.tilesNotProduced, results.tilesProduced + results.tilesNotProduced,
        parameters.tileSize, parameters.rasterLevel, vorler.GetAvgGSD(), WidestFootprint(m_Doc));
    if (!reason.IsEmpty()) AddLibraryLine(reason);
  }
  WriteAreaReconstructionReport(area, tpl, results, m_Outcome.AreaLog(area.m_Name),
                                area.AreaFolder() / "report.txt");
  if (!results.success) {
    LogRunMessage(NotReconstructedLine(area.m_Name, results, Aborted()));
    SelectAreaOutline(m_Doc, area, 0);
  }
}

bool CReconstructionRun::SetUpArea(CAreaVorler& vorler, CReconstructionArea& area, CProgressCtrl* progress,
                                   uint64_t layer) {
  CPgon polygon = AreaOutline(area);
  // The setup holds the address of this local polygon, which stays alive throughout the SetUp
  // call.
  if (m_pHoles) polygon = polygon - *m_pHoles;
  AreaSetupOptions setup;
  setup.channel = SMART_GRAY_LUMINANCE;
  setup.avgGSD = m_Doc.m_GSD;
  setup.areaName = area.m_Name;
  setup.outputFolder = (m_ProjectFolder / area.m_Name.GetString()).c_str();
  setup.images = &m_pImages->Records();
  setup.refPath = m_Doc.m_ReferenceSurfacePath;
  setup.area = &polygon;
  setup.cancel = m_Settings.abortFlag;
  setup.progress = progress;
  setup.drawing = m_Doc.m_hDrawing;
  setup.tileLayer = layer;
  setup.feedback = &m_Feedback;
  setup.geoToProject = m_Doc.m_pWgs84ToProject;
  setup.projectToGeo = m_Doc.m_pProjectToWgs84;
  int setUp = 0;
  // The lambda writes to locals by reference, and setUp is read right after, so this relies on the
  // call returning only when SetUp has ended.
  RunLibraryCall([&] { setUp = vorler.SetUp(setup); });
  return setUp != 0;
}

void CReconstructionRun::Finish() {
  GetProductHost().RefreshProjectPane(m_Doc);
  m_pHoles.reset();
  // The vorlers that were given these records were locals of RunArea and are gone by now.
  m_pImages.reset();
  // Read once and kept, so the report and the closing box agree even if the flag changes in
  // between.
  m_Outcome.aborted = Aborted();
  // Taken before the message box opens, so the time it stays open is not counted.
  m_Outcome.elapsed = GRV_GetElapsedTime();
  WriteReconstructionRunReport(m_Outcome, m_ProjectFolder / "report.txt");
  if (!m_Outcome.aborted) {
    LogRunMessage(FormatReconstructionFinishedLine(m_Outcome));
    AfxMessageBox(FormatReconstructionSummary(m_Outcome), MB_ICONINFORMATION);
  } else {
    AfxMessageBox("Process canceled by user", MB_ICONINFORMATION);
  }
  CadRegen(m_Doc.m_hDrawing);
}
