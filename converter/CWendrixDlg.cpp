#include "converter/CWendrixDlg.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/mfc-ui/CTimeToCompleteBar.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

constexpr UINT_PTR kConvertTimer = 100;
constexpr UINT kConvertDelayMs = 100;
// The window: 255 x 15 dialog units of the Windows design, the bar filling it.
constexpr int kWidth = 400;
constexpr int kBarHeight = 24;

CWendrixDlg* g_current = nullptr;

}  // namespace

// The icon lives in the resources of a static library, which the linker keeps only when asked.
static void InitWendrixResources() { Q_INIT_RESOURCE(wendrix); }

CWendrixDlg::CWendrixDlg(const CString& title, const CString& input, const CString& output, QWidget* parent)
    : CDialogEx(parent), m_input(input), m_output(output), m_title(title) {
  // A caption without close, minimise or maximise buttons: the window ends by itself.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  InitWendrixResources();
  setWindowIcon(QIcon(":/converter/wendrix.svg"));
  // Built here rather than in a form: the bar takes the converter's idle text as it is made.
  m_progress = new CTimeToCompleteBar(this, "Completing process", PBS_SMOOTH);
  m_leftOut = new QLabel(this);
  m_leftOut->setObjectName("leftOut");
  m_leftOut->setWordWrap(true);
  m_leftOut->setContentsMargins(6, 4, 6, 6);
  m_leftOut->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_progress);
  layout->addWidget(m_leftOut);
  m_progress->setFixedHeight(kBarHeight);
  setFixedSize(kWidth, kBarHeight);
}

void CWendrixDlg::ShowLeftOut(const std::string& leftOut) {
  m_leftOut->setText("Left out:\n" + QString::fromStdString(leftOut));
  m_leftOut->show();
  setFixedSize(kWidth, kBarHeight + m_leftOut->heightForWidth(kWidth));
  GRV_PumpMessages();
}

BOOL CWendrixDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetWindowText(m_title.GetString());
  m_progress->SetRange32(0, 100);
  m_progress->SetPos(0);
  SetTimer(kConvertTimer, kConvertDelayMs);
  return TRUE;
}

void CWendrixDlg::OnTimer(UINT_PTR id) {
  if (id == kConvertTimer) {
    KillTimer(kConvertTimer);
    {
      const CCurrentScope current(this);
      m_result = ConvertDrawing(m_input.ToStdString(), m_output.ToStdString(), &CWendrixDlg::OnCadLoadSave,
                                [this](const std::string& leftOut) { ShowLeftOut(leftOut); });
    }
    EndDialog(m_result.converted ? IDOK : IDCANCEL);
  }
  CDialogEx::OnTimer(id);
}

CWendrixDlg::CCurrentScope::CCurrentScope(CWendrixDlg* dialog) { g_current = dialog; }

CWendrixDlg::CCurrentScope::~CCurrentScope() { g_current = nullptr; }

void CWendrixDlg::OnCadLoadSave(uint64_t, int mode, int stage, int percent) {
  if (!g_current) return;
  CTimeToCompleteBar& bar = g_current->ProgressBar();
  switch (stage) {
    case kCadStageStart:
      if (mode == kCadLoading) bar.SetCurrentOperation("Converting file..");
      if (mode == kCadSaving) bar.SetCurrentOperation("Saving file..");
      bar.SetPos(0);
      bar.RestartClock();
      GRV_PumpMessages();
      GRV_PumpMessages();
      break;
    case kCadStageProgress:
      bar.SetPos(percent);
      GRV_PumpMessages();
      break;
    case kCadStageEnd:
      bar.SetCurrentOperation("");
      bar.SetPos(0);
      GRV_PumpMessages();
      break;
    default:
      GRV_PumpMessages();
      break;
  }
}
