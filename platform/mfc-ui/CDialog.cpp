/*
 * Runs a QDialog through MFC-style handlers. DoModal and Create clear m_ended, call OnInitDialog
 * and show the dialog only if EndDialog has not set the flag meanwhile. Qt's accept and reject
 * pass through OnOK and OnCancel, whose defaults reach EndDialog, which stops the timers and calls
 * done. m_timers maps the caller's timer ids to Qt's, and timerEvent searches it by Qt's id to
 * find the caller's.
 */
#include "platform/mfc-ui/CDialog.h"

#include <QTimerEvent>
#include <algorithm>
#include <limits>

#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/core/WindowConstants.h"

CDialog::CDialog(QWidget* parent) : QDialog(parent) {}

CDialog::~CDialog() { KillAllTimers(); }

INT_PTR CDialog::DoModal() {
  m_ended = false;
  setResult(IDCANCEL);
  OnInitDialog();
  if (m_ended) return result();
  const CQtMessagePump::CModalScope modal;
  const int code = exec();
  KillAllTimers();
  return code;
}

BOOL CDialog::Create() {
  m_ended = false;
  OnInitDialog();
  if (m_ended) return FALSE;
  show();
  return TRUE;
}

void CDialog::EndDialog(int result) {
  m_ended = true;
  KillAllTimers();
  done(result);
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnTimer(UINT_PTR /*id*/) {}

void CDialog::accept() { OnOK(); }

void CDialog::reject() { OnCancel(); }

UINT_PTR CDialog::SetTimer(UINT_PTR id, UINT elapse) {
  // Restarting an id must stop its old Qt timer first, or that one would tick on with no entry
  // left to stop it by.
  KillTimer(id);
  // 0xFFFFFFFF would become -1 as an int; the limit makes it 2147483647.
  const int qtId = startTimer(static_cast<int>(std::min<UINT>(elapse, std::numeric_limits<int>::max())));
  if (qtId == 0) return 0;
  m_timers[id] = qtId;
  return id;
}

BOOL CDialog::KillTimer(UINT_PTR id) {
  const auto found = m_timers.find(id);
  if (found == m_timers.end()) return FALSE;
  killTimer(found->second);
  m_timers.erase(found);
  return TRUE;
}

void CDialog::KillAllTimers() {
  for (const auto& timer : m_timers) killTimer(timer.second);
  m_timers.clear();
}

void CDialog::timerEvent(QTimerEvent* event) {
  for (const auto& timer : m_timers) {
    if (timer.second == event->timerId()) {
      OnTimer(timer.first);
      // Return at once: OnTimer may have called KillTimer or EndDialog and so erased the entry
      // this loop stands on.
      return;
    }
  }
  QDialog::timerEvent(event);
}

void CDialog::ShowWindow(int command) {
  switch (command) {
    case SW_HIDE:
      hide();
      break;
    case SW_SHOWMAXIMIZED:
      showMaximized();
      break;
    case SW_SHOWMINIMIZED:
      showMinimized();
      break;
    case SW_RESTORE:
      showNormal();
      break;
    default:
      show();
      break;
  }
}

void CDialog::SetWindowText(const char* text) { setWindowTitle(QString::fromUtf8(text)); }

CString CDialog::GetWindowText() const { return CString(windowTitle().toUtf8().constData()); }
