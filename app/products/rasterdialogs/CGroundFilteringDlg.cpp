// The ground filter's progress window.
#include "app/products/rasterdialogs/CGroundFilteringDlg.h"

#include <gdal_priv.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "app/common/SessionLog.h"
#include "app/products/rasterdialogs/CMCCGroundFilterParametersDlg.h"
#include "app/products/rasters/FilterGroundToDTM.h"
#include "app/project/CReconstructionArea.h"
#include "engine/reconstruction/SharedFlag.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CButtonST.h"
#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/tools/GRV_Timer.h"

namespace {
constexpr UINT kStartDelay = 100;  // ms
constexpr const char* kFailure = "Unable to filter this DEM. Please check the input data consistency";
}  // namespace

void (*CGroundFilteringDlg::s_ParametersShown)(CMCCGroundFilterParametersDlg& dialog) = nullptr;

CGroundFilteringDlg::CGroundFilteringDlg(CReconstructionArea* area, QWidget* parent, int* abortFlag)
    : CProductRunDlg(parent, kStartDelay, abortFlag), m_area(area) {
  // The caller's flag may still hold the value of an earlier run; it is cleared here and again in
  // Run before the parameters are asked.
  WriteSharedFlag(AbortFlag(), 0);
  setWindowTitle("Ground Filtering");
  // No close-button hint is among these flags, so the title bar is asked for without one, in
  // keeping with OnCancel doing nothing.
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  m_stepBar = new CTimeToCompleteBar(this);
  m_workBar = new CTimeToCompleteBar(this);
  m_abort = new CButtonST(this);
  m_abort->setText("Abort");
  m_abort->SetIcon(style()->standardIcon(QStyle::SP_BrowserStop), 20);
  m_abort->SetTooltipText("Abort");
  m_abort->setMinimumHeight(44);
  auto* bars = new QVBoxLayout;
  bars->addWidget(m_stepBar);
  bars->addWidget(m_workBar);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(bars, 1);
  layout->addWidget(m_abort);
  connect(m_abort, &QPushButton::clicked, this, [this] { OnAbort(); });
  setMinimumWidth(480);
}

bool CGroundFilteringDlg::PrepareRun() {
  // Without a flag a press would have nothing to set, so the button is hidden.
  m_abort->setVisible(AbortFlag() != nullptr);
  m_abort->setEnabled(true);
  return true;
}

// The window stands where the window system puts it.
void CGroundFilteringDlg::PlaceWindow() {}

// Neither the close box nor Escape ends the window, also before and after the run: Abort ends a run.
void CGroundFilteringDlg::OnCancel() {}

void CGroundFilteringDlg::OnAbort() {
  if (!AbortFlag()) return;
  ConfirmAbort(m_abort);
}

// Finds the file behind the area's DSM image, opens it read-only, asks for the parameters and
// lends the open dataset to the filter. The window stays hidden until the parameters are accepted.
// IDOK is also the answer for cancelled parameters, so it does not prove that a DTM exists.
int CGroundFilteringDlg::Run() {
  ShowWindow(SW_HIDE);
  if (!m_area) return IDCANCEL;
  char path[4096] = {};
  // Without an image handle the path stays empty, no open is tried, and the user gets the same
  // message as for a file that cannot be opened.
  if (m_area->m_hDSMImage) CadImageGetFile(m_area->m_hDSMImage, path, sizeof(path));
  GDALDatasetUniquePtr dsm(path[0] ? GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY) : nullptr);
  if (!dsm) {
    AfxMessageBox("Unable to load DSM file!", MB_OK | MB_ICONEXCLAMATION);
    return IDCANCEL;
  }
  WriteSharedFlag(AbortFlag(), 0);
  // g[1] is the cell width, from which the parameters dialog derives its default ground sample
  // distance; a DSM without a geotransform counts as having cells of width 1.
  double g[6] = {0, 1, 0, 0, 0, -1};
  dsm->GetGeoTransform(g);
  CMCCGroundFilterParametersDlg parameters(g[1], this);
  if (s_ParametersShown) s_ParametersShown(parameters);
  if (parameters.DoModal() != IDOK) {
    dsm.reset();
    CString line;
    line.Format("Area '%s': no DTM built: the ground filter was cancelled", m_area->m_Name.GetString());
    LogSessionMessage(line);
    return IDOK;
  }
  ShowWindow(SW_SHOW);
  GRV_StartTimer();
  // The filter closes the dataset it is lent and hands back the one it reopened (or null).
  GDALDataset* lent = dsm.release();
  const int result =
      FilterGroundToDTM(m_area, &lent, parameters.m_GroundSampleDistance, parameters.m_GroundTypeFactor,
                        parameters.m_CurvatureThreshold, m_stepBar, m_workBar, AbortFlag());
  // release() gave up ownership, so the pointer could not close a second time what the filter had
  // closed; here it takes over whatever came back, and the reset below closes it.
  dsm.reset(lent);
  m_stepBar->SetPos(0);
  m_workBar->SetPos(0);
  dsm.reset();
  const bool aborted = GetAbortFlag() != 0;
  // The pipeline has logged what it built or why it built nothing.
  if (result == 1) return aborted ? IDCANCEL : IDOK;
  AfxMessageBox(kFailure, MB_OK | MB_ICONINFORMATION);
  return IDCANCEL;
}
