// A dialog in the shape of MFC's CDialog, on QDialog.
//
// A dialog class lays out its widgets (a Designer .ui form) in its constructor and overrides the
// MFC handlers it needs:
//   OnInitDialog  runs before the dialog is shown, at each DoModal and Create (as MFC creates the
//                 window anew each time); it may end the dialog at once with EndDialog, and
//                 DoModal then returns without showing it;
//   OnOK/OnCancel run for the accepting button and for Cancel, Escape and the close box; their
//                 defaults end the dialog with IDOK and IDCANCEL;
//   OnTimer       runs for each tick of a timer started with SetTimer (ids are the caller's).
// DoModal returns the result given to EndDialog (IDOK, IDCANCEL, IDYES, ... or any int).
//
// Jobs run from OnTimer on the user-interface thread, as the Windows design has them: kill the
// timer first, run the job (it pumps messages through GRV_PumpMessages), then EndDialog.
#pragma once

#include <QDialog>
#include <map>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CDialog(QWidget* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally; returns the EndDialog result.
  virtual INT_PTR DoModal();

  // Shows the dialog modeless (after OnInitDialog). TRUE when it is up.
  BOOL Create();

  // Ends the dialog (modal: DoModal returns result; modeless: the window is hidden).
  void EndDialog(int result);

  // Starts (or restarts) the timer id with the interval in milliseconds; an interval beyond the
  // longest timer (0x7FFFFFFF ms) runs at the longest, as MFC's does. Returns id, 0 when the timer
  // cannot be started.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
  // Stops the timer; FALSE when it was not running.
  BOOL KillTimer(UINT_PTR id);

  // SW_SHOW, SW_HIDE, ... on the dialog's window.
  void ShowWindow(int command);
  void SetWindowText(const char* text);
  CString GetWindowText() const;

 protected:
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnTimer(UINT_PTR id);

  void accept() override;
  void reject() override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void KillAllTimers();

  bool m_ended = false;
  std::map<UINT_PTR, int> m_timers;  // our id -> Qt's timer id
};
