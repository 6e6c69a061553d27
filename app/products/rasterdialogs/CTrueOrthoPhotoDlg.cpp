// The true orthophoto's run window.
#include "app/products/rasterdialogs/CTrueOrthoPhotoDlg.h"

#include <QAbstractButton>

#include "app/common/SessionLog.h"
#include "app/products/common/CGuiThreadProgress.h"
#include "app/products/common/OffGuiThread.h"
#include "app/products/common/ProductDialogs.h"
#include "app/products/common/ProductIcons.h"
#include "app/products/rasters/BuildTrueOrthoPhoto.h"
#include "app/project/CReconstructionArea.h"
#include "app/shell/frame/ProductHooks.h"
#include "platform/tools/GRV_Timer.h"
#include "ui_CTrueOrthoPhotoDlg.h"

namespace {

// The session log belongs to the user-interface thread: the run's lines are logged there, the run
// waiting for each.
void LogOnGuiThread(const char* text) {
  // The text is copied first, and the lambda may hold the copy by reference because the call waits
  // until the line is logged.
  const CString line(text);
  CallOnGuiThread([&line] { LogSessionMessage(line); });
}

}  // namespace

// The result starts as failed, so a window that closes without having run does not report an
// orthophoto.
CTrueOrthoPhotoDlg::CTrueOrthoPhotoDlg(CReconstructionArea* area, double resolution, QWidget* parent)
    : CProductRunDlg(parent, kStartDelay),
      m_ui(std::make_unique<Ui::CTrueOrthoPhotoDlg>()),
      m_pArea(area),
      m_Resolution(resolution),
      m_Result(kTrueOrthoPhotoFailed) {
  m_ui->setupUi(this);
  SetHoverIcons(m_ui->m_Abort, ProductIcon("abort"), ProductHoverIcon("abort"), 20);
  connect(m_ui->m_Abort, &QAbstractButton::clicked, this, [this] { OnAbort(); });
}

// Defined here, where the generated header makes Ui::CTrueOrthoPhotoDlg complete; the unique_ptr
// in the header needs the full type to delete it.
CTrueOrthoPhotoDlg::~CTrueOrthoPhotoDlg() = default;

bool CTrueOrthoPhotoDlg::PrepareRun() {
  // Run uses m_pArea unchecked, so a missing area has to be turned away here.
  if (!m_pArea) return false;
  CString caption;
  caption.Format("True orthophoto of area '%s' (%.3f %s per pixel)", m_pArea->m_Name.GetString(),
                 m_Resolution, m_pArea->m_pDoc ? GroundUnitSymbol(*m_pArea->m_pDoc).GetString() : "m");
  m_ui->m_Group->setTitle(QString::fromUtf8(caption));
  return true;
}

void CTrueOrthoPhotoDlg::OnAbort() {
  // Clicks outside a run, or after an abort is already set, do not raise the question again.
  if (!IsRunning() || GetAbortFlag()) return;
  ConfirmAbort(m_ui->m_Abort);
}

// Fills the job on the user-interface thread, has it built off that thread and turns the outcome
// into m_Result. The job, the progress object and built are locals used by reference, so this
// relies on RunOffGuiThread returning only when the build has ended.
int CTrueOrthoPhotoDlg::Run() {
  int built = 0;
  {
    const CRunScope running(this, false);
    GRV_StartTimer();
    CGuiThreadProgress progress(m_ui->m_Progress, this);
    TrueOrthoPhotoJob job;
    job.dsmFile = TrueOrthoPhotoDsmFile(*m_pArea);
    job.resolution = m_Resolution;
    job.progress = &progress;
    job.abortFlag = AbortFlag();
    job.log = LogOnGuiThread;
    RunOffGuiThread([this, &job, &built] { built = BuildTrueOrthoPhoto(*m_pArea, job); });
  }
  // An abort that came too late to stop the run leaves the orthophoto built.
  if (built == 1)
    m_Result = kTrueOrthoPhotoBuilt;
  else
    m_Result = GetAbortFlag() ? kTrueOrthoPhotoAborted : kTrueOrthoPhotoFailed;
  // Failure and abort both end as IDCANCEL; GetResult tells them apart.
  return m_Result == kTrueOrthoPhotoBuilt ? IDOK : IDCANCEL;
}

CTimeToCompleteBar* CTrueOrthoPhotoDlg::GetProgress() const { return m_ui->m_Progress; }
QAbstractButton* CTrueOrthoPhotoDlg::GetAbortButton() const { return m_ui->m_Abort; }
