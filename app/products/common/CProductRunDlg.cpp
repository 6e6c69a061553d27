/*
 * Runs a product's work inside a modal dialog: OnInitDialog prepares it and arms a timer, OnTimer
 * calls Run, and Run's return value ends the dialog. An abort request only sets a flag, which the
 * run itself has to read.
 */
#include "app/products/common/CProductRunDlg.h"

#include <QAbstractButton>
#include <QApplication>

#include "app/products/common/ProductDialogs.h"
#include "engine/reconstruction/SharedFlag.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"

CProductRunDlg::CProductRunDlg(QWidget* parent, UINT startDelay)
    : CDialog(parent), m_StartDelay(startDelay), m_pAbortFlag(&m_Abort) {}

CProductRunDlg::CProductRunDlg(QWidget* parent, UINT startDelay, int* callersAbortFlag)
    : CDialog(parent), m_StartDelay(startDelay), m_pAbortFlag(callersAbortFlag) {}

int CProductRunDlg::GetAbortFlag() const { return ReadSharedFlag(m_pAbortFlag); }

BOOL CProductRunDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // On failure m_Prepared stays false and no timer is armed, so Run is not called and FindPrepared
  // passes over the dialog.
  if (!PrepareRun()) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  m_Prepared = true;
  PlaceWindow();
  SetTimer(kStartTimer, m_StartDelay);
  return TRUE;
}

CProductRunDlg* CProductRunDlg::FindPrepared(const QMetaObject& type) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // The cast gives null for windows of other classes. The static_cast is valid only if the type
    // passed is this class or one derived from it.
    auto* dialog = static_cast<CProductRunDlg*>(type.cast(window));
    if (dialog && dialog->m_Prepared) return dialog;
  }
  return nullptr;
}

void CProductRunDlg::PlaceWindow() { MoveToTopRightCorner(this); }

void CProductRunDlg::OnTimer(UINT_PTR id) {
  if (id != kStartTimer) return CDialog::OnTimer(id);
  // Stopped first because the timer repeats: a run that pumps messages would otherwise be started
  // again from within itself.
  KillTimer(kStartTimer);
  EndDialog(Run());
}

void CProductRunDlg::OnCancel() {
  // A close request during a run is dropped, not kept for later.
  if (!m_Running) CDialog::OnCancel();
}

void CProductRunDlg::RequestAbort() { WriteSharedFlag(m_pAbortFlag, 1); }

bool CProductRunDlg::AskAbort(UINT icon) { return AfxMessageBox("Abort process?", MB_YESNO | icon) == IDYES; }

bool CProductRunDlg::ConfirmAbort(QAbstractButton* abortButton) {
  if (!AskAbort(MB_ICONQUESTION)) return false;
  RequestAbort();
  abortButton->setEnabled(false);
  return true;
}

CProductRunDlg::CRunScope::CRunScope(CProductRunDlg* dialog, bool withInput) : m_pDialog(dialog) {
  // Run has to open this scope itself, or the dialog can be closed under it. Scopes do not nest:
  // the end of an inner one clears the flag while the outer still lives.
  m_pDialog->m_Running = true;
  if (withInput) m_Input.emplace(m_pDialog);
}

CProductRunDlg::CRunScope::~CRunScope() { m_pDialog->m_Running = false; }
