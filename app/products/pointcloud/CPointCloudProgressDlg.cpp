/*
 * Runs the point-cloud job inside a modal dialog and displays tiles as they are written. The base
 * class calls PrepareRun and Run; Run hands the dialog's abort flag and progress bar to a
 * CPointCloudRun. Tiles come back by another path: the builder calls the free function ShowCloud,
 * which finds the current dialog and passes it the file. This happens within the run, on the same
 * thread.
 */
#include "app/products/pointcloud/CPointCloudProgressDlg.h"

#include <vtkPolyData.h>

#include <vector>

#include "app/products/pointcloud/CPointCloudRun.h"
#include "app/products/pointcloud/PointColours.h"
#include "app/products/pointcloud/ShowCloud.h"
#include "app/project/CLadrimoDoc.h"
#include "app/shell/frame/IScreenShotManager.h"
#include "app/shell/windows/CVtkWnd.h"
#include "engine/clouds/CCloud.h"
#include "ui_CPointCloudProgressDlg.h"

namespace {

// Red, green and blue from the stored bands: three bands in their order, one band as grey, four
// bands by their first three.
std::vector<SensorTypeBandIndex> ColourBands(const CloudColourLayout& layout) {
  // Three or four stored bands give the indexes 0, 1, 2; fewer than three give 0, 0, 0.
  std::vector<SensorTypeBandIndex> bands;
  for (int i = 0; i < 3; ++i) bands.push_back({layout.sensorType, layout.bands >= 3 ? i : 0});
  return bands;
}

}  // namespace

CPointCloudProgressDlg::CPointCloudProgressDlg(CLadrimoDoc* document, QWidget* parent,
                                               CReconstructionArea* area, IScreenShotManager* screenshots)
    : CProductRunDlg(parent, kStartDelay),
      m_ui(std::make_unique<Ui::CPointCloudProgressDlg>()),
      m_pDocument(document),
      m_pArea(area),
      m_pScreenShots(screenshots) {
  m_ui->setupUi(this);
  // The abort button gets the same flag that RunPointCloud passes on to the builder.
  ConnectRunButtons(this, m_ui->m_Abort, m_ui->m_ResetView, m_ui->m_View, AbortFlag());
}

// The cloud is taken out of the view here, while the view still exists.
CPointCloudProgressDlg::~CPointCloudProgressDlg() { m_ShownCloud.Clear(m_ui->m_View); }

CPointCloudProgressDlg* CPointCloudProgressDlg::GetCurrent() {
  // The cast relies on the search having matched this class's meta-object.
  return static_cast<CPointCloudProgressDlg*>(FindPrepared(staticMetaObject));
}

bool CPointCloudProgressDlg::PrepareRun() {
  if (!m_pDocument) return false;
  InitRunCheckBoxes(m_ui->m_UpdateView, m_ui->m_SaveScreenshots, m_pScreenShots != nullptr);
  m_ui->m_View->Init();
  return true;
}

// The result is IDOK however the run ended; the run itself tells the user the outcome.
int CPointCloudProgressDlg::Run() {
  RunPointCloud();
  return IDOK;
}

void CPointCloudProgressDlg::RunPointCloud() {
  // The scope object must live until run.Run() returns, so it is declared first.
  const CRunScope running(this, true);
  CPointCloudRun::Settings settings;
  settings.document = m_pDocument;
  settings.area = m_pArea;
  settings.abortFlag = AbortFlag();
  settings.areaProgress = m_ui->m_Progress;
  settings.window = this;
  CPointCloudRun run(settings);
  run.Run();
}

// With view updates off nothing happens, not even a screenshot. The former cloud is removed before
// the file is read, so a file that cannot be read leaves the view without a cloud.
void CPointCloudProgressDlg::ShowCloudFile(const char* path) {
  if (!m_ui->m_UpdateView->isChecked()) return;
  m_ShownCloud.Clear(m_ui->m_View);
  double bounds[6];
  // The layout is chosen from the document just as the builder does it, so the bands asked for
  // match those stored in the tile.
  if (vtkPolyData* cloud =
          CCloud::ReadPolyDataFromCloud(path, 1, bounds, ColourBands(ChooseCloudColourLayout(*m_pDocument))))
    m_ShownCloud.Show(m_ui->m_View, cloud);
  m_ui->m_View->ResetView();
  if (m_pScreenShots && m_ui->m_SaveScreenshots->isChecked()) m_pScreenShots->CaptureOnce();
}

CVtkWnd* CPointCloudProgressDlg::GetView() const { return m_ui->m_View; }
CTimeToCompleteBar* CPointCloudProgressDlg::GetProgress() const { return m_ui->m_Progress; }
QAbstractButton* CPointCloudProgressDlg::GetAbortButton() const { return m_ui->m_Abort; }

int CPointCloudProgressDlg::GetShownPoints() const {
  return m_ShownCloud.GetPolyData() ? static_cast<int>(m_ShownCloud.GetPolyData()->GetNumberOfPoints()) : 0;
}

// Does nothing when no dialog is current, so the builder can also run without one.
void ShowCloud(const char* path) {
  if (CPointCloudProgressDlg* dialog = CPointCloudProgressDlg::GetCurrent()) dialog->ShowCloudFile(path);
}
