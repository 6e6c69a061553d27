/*
 * Runs the grid build behind a progress dialog and feeds its blocks back into the dialog's
 * controls. Once PrepareRun has accepted, Run calls BuildAreaGrids, which lends CAreaGridsRun the
 * dialog's bar, abort flag and GridProgressCallback. That callback finds the dialog again through
 * GetCurrent and calls UpdateGridPreview, where the abort flag carries the user's answer back to
 * the builder.
 */
#include "app/products/grids/CDSMProgressDlg.h"

#include <opencv2/core/core_c.h>

#include <QAbstractButton>
#include <opencv2/core.hpp>

#include "app/products/common/HeightPreview.h"
#include "app/products/common/OffGuiThread.h"
#include "app/products/common/ProductDialogs.h"
#include "app/products/common/ProductIcons.h"
#include "app/products/grids/CAreaGridsRun.h"
#include "app/project/CLadrimoDoc.h"
#include "app/shell/windows/CPreviewWnd.h"
#include "engine/reconstruction/SharedFlag.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "ui_CDSMProgressDlg.h"

CDSMProgressDlg::CDSMProgressDlg(CLadrimoDoc* document, CReconstructionArea* area, int closeGaps,
                                 QWidget* parent, int mode)
    : CProductRunDlg(parent, kStartDelay),
      m_ui(std::make_unique<Ui::CDSMProgressDlg>()),
      m_pDocument(document),
      m_pArea(area),
      m_CloseGaps(closeGaps),
      m_Mode(mode) {
  m_ui->setupUi(this);
  SetHoverIcons(m_ui->m_Abort, ProductIcon("abort"), ProductHoverIcon("abort"), 20);
  connect(m_ui->m_Abort, &QAbstractButton::clicked, this, [this] { RequestAbort(); });
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares it.
CDSMProgressDlg::~CDSMProgressDlg() = default;

CDSMProgressDlg* CDSMProgressDlg::GetCurrent() {
  return static_cast<CDSMProgressDlg*>(FindPrepared(staticMetaObject));
}

bool CDSMProgressDlg::PrepareRun() {
  if (!m_pDocument) return false;
  SetWindowText(m_Mode == kGridModeDtm ? "Building DTM" : "Building DSM");
  // DSM mode hands this value to the fusion as its height precision; the test for exactly 0
  // applies to both modes.
  if (m_pDocument->m_GSD == 0.0) {
    AfxMessageBox("Build area before.", MB_ICONINFORMATION);
    return false;
  }
  return true;
}

int CDSMProgressDlg::Run() {
  BuildAreaGrids();
  // The run's result is dropped: a cancelled question or an abort also ends in IDOK.
  return IDOK;
}

void CDSMProgressDlg::BuildAreaGrids() {
  if (!m_pDocument) return;
  const CRunScope running(this, true);
  CAreaGridsRun::Settings settings;
  settings.document = m_pDocument;
  settings.area = m_pArea;
  settings.closeGaps = m_CloseGaps;
  settings.mode = m_Mode;
  settings.abortFlag = AbortFlag();
  settings.progress = m_ui->m_Progress;
  settings.window = this;
  settings.preview = GridProgressCallback;
  settings.setCaption = [this](const CString& caption) {
    m_ui->m_Group->setTitle(QString::fromUtf8(caption));
  };
  CAreaGridsRun run(settings);
  run.Run();
}

void CDSMProgressDlg::UpdateGridPreview(IplImage* grid, int* abortFlag) {
  if (grid) {
    // cvarrToMat shares the block's pixels without copying them, so grid must stay valid until the
    // preview is made.
    const cv::Mat picture = MakeHeightPreview(cv::cvarrToMat(grid));
    m_ui->m_Preview->SetImage(picture);
  } else {
    m_ui->m_Preview->SetImage(static_cast<const IplImage*>(nullptr));
  }
  GRV_PumpMessages();
  if (!abortFlag) return;
  // The question works on the dialog's own flag, so the caller's value is taken over first; if
  // both are the same flag, this changes nothing.
  WriteSharedFlag(AbortFlag(), ReadSharedFlag(abortFlag));
  if (GetAbortFlag() && !AskAbort(MB_ICONSTOP)) WriteSharedFlag(AbortFlag(), 0);
  WriteSharedFlag(abortFlag, GetAbortFlag());
}

CPreviewWnd* CDSMProgressDlg::GetPreview() const { return m_ui->m_Preview; }
CTimeToCompleteBar* CDSMProgressDlg::GetProgress() const { return m_ui->m_Progress; }
QAbstractButton* CDSMProgressDlg::GetAbortButton() const { return m_ui->m_Abort; }
QString CDSMProgressDlg::GetCaption() const { return m_ui->m_Group->title(); }

void GridProgressCallback(IplImage* grid, int* abortFlag, int /*tileNumber*/, int /*tileCount*/) {
  CallOnGuiThread([grid, abortFlag] {
    // With no current dialog the block is not shown and the flag keeps its value.
    if (CDSMProgressDlg* dialog = CDSMProgressDlg::GetCurrent()) dialog->UpdateGridPreview(grid, abortFlag);
  });
}
