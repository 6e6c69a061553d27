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
#include "platform/mfc-ui/CQtMessagePump.h"
#include "ui_CPointCloudProgressDlg.h"

namespace {

CPointCloudProgressDlg* g_pCurrent = nullptr;

// Red, green and blue from the stored bands: three bands in their order, one band as grey, four
// bands by their first three.
std::vector<SensorTypeBandIndex> ColourBands(const CloudColourLayout& layout) {
  std::vector<SensorTypeBandIndex> bands;
  for (int i = 0; i < 3; ++i) bands.push_back({layout.sensorType, layout.bands >= 3 ? i : 0});
  return bands;
}

}  // namespace

CPointCloudProgressDlg::CPointCloudProgressDlg(CLadrimoDoc* document, QWidget* parent, CReconstructionArea* area,
                                               IScreenShotManager* screenshots)
    : CDialog(parent),
      m_ui(std::make_unique<Ui::CPointCloudProgressDlg>()),
      m_pDocument(document),
      m_pArea(area),
      m_pScreenShots(screenshots) {
  g_pCurrent = nullptr;
  m_ui->setupUi(this);
  ConnectRunButtons(this, m_ui->m_Abort, m_ui->m_ResetView, m_ui->m_View, &m_Abort);
}

CPointCloudProgressDlg::~CPointCloudProgressDlg() {
  m_ShownCloud.Clear(m_ui->m_View);
  if (g_pCurrent == this) g_pCurrent = nullptr;
}

CPointCloudProgressDlg* CPointCloudProgressDlg::GetCurrent() { return g_pCurrent; }

BOOL CPointCloudProgressDlg::OnInitDialog() {
  if (!m_pDocument) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  InitRunCheckBoxes(m_ui->m_UpdateView, m_ui->m_SaveScreenshots, m_pScreenShots != nullptr);
  m_ui->m_View->Init();
  g_pCurrent = this;
  MoveToTopRightCorner(this);
  SetTimer(kStartTimer, kStartDelay);
  return TRUE;
}

void CPointCloudProgressDlg::OnTimer(UINT_PTR id) {
  if (id != kStartTimer) return;
  KillTimer(kStartTimer);
  RunPointCloud();
  EndDialog(IDOK);
}

void CPointCloudProgressDlg::OnCancel() {
  if (!m_Running) CDialog::OnCancel();
}

void CPointCloudProgressDlg::RunPointCloud() {
  m_Running = true;
  const CQtMessagePump::CAbortButtonScope input(this);
  CPointCloudRun::Settings settings;
  settings.document = m_pDocument;
  settings.area = m_pArea;
  settings.abortFlag = &m_Abort;
  settings.areaProgress = m_ui->m_Progress;
  settings.window = this;
  CPointCloudRun run(settings);
  run.Run();
  m_Running = false;
}

void CPointCloudProgressDlg::ShowCloudFile(const char* path) {
  if (!m_ui->m_UpdateView->isChecked()) return;
  m_ShownCloud.Clear(m_ui->m_View);
  double bounds[6];
  if (vtkPolyData* cloud = CCloud::ReadPolyDataFromCloud(path, 1, bounds, ColourBands(ChooseCloudColourLayout(*m_pDocument))))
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

void ShowCloud(const char* path) {
  if (CPointCloudProgressDlg* dialog = CPointCloudProgressDlg::GetCurrent()) dialog->ShowCloudFile(path);
}
