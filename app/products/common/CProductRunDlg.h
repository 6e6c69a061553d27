// The window a product runs in: it starts the product's run a moment after it opens (a one-shot
// timer, so that the window is drawn before the run takes the thread), refuses to close while the
// run works (Abort ends a run, not the close box or Escape), and holds the abort flag the run
// reads. What a product gives: what it prepares before it is shown, its run, and where its Abort
// asks "Abort process?".
// User-interface thread only; the abort flag is read by the run's threads (ReadSharedFlag).
#pragma once

#include <optional>

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc-ui/CQtMessagePump.h"

class QAbstractButton;

class CProductRunDlg : public CDialog {
  Q_OBJECT

 public:
  static constexpr UINT_PTR kStartTimer = 100;

  bool IsRunning() const { return m_Running; }
  // TRUE from a successful initialisation (PrepareRun) on, until the dialog is destroyed.
  bool IsPrepared() const { return m_Prepared; }
  // The abort flag's value (0 without a flag).
  int GetAbortFlag() const;

 protected:
  // startDelay: ms from the dialog's initialisation to its run. The dialog's own abort flag.
  CProductRunDlg(QWidget* parent, UINT startDelay);
  // The caller's abort flag; null: the run has no abort flag.
  CProductRunDlg(QWidget* parent, UINT startDelay, int* callersAbortFlag);

  // Before the dialog is shown; false ends it at once with IDCANCEL.
  virtual bool PrepareRun() = 0;
  // The run, from the start timer; returns what DoModal returns.
  virtual int Run() = 0;
  // Where the window stands when it opens: the top right corner of the screen.
  virtual void PlaceWindow();

  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  void OnCancel() override;

  int* AbortFlag() const { return m_pAbortFlag; }
  // The prepared dialog of the class (or a class derived from it), or null. The run dialogs are
  // modal: at most one of a kind is open, and the callbacks that carry no user data find it so.
  static CProductRunDlg* FindPrepared(const QMetaObject& type);

  // Sets the abort flag (when there is one): the run stops where it next reads it.
  void RequestAbort();
  // Asks "Abort process?" (Yes/No with the icon given); TRUE for Yes.
  static bool AskAbort(UINT icon);
  // Asks "Abort process?" with the question icon; on Yes sets the abort flag and disables the
  // button, so that the run is asked once.
  bool ConfirmAbort(QAbstractButton* abortButton);

  // The run works while one lives: the dialog refuses to close. With input, the dialog's widgets
  // (Abort, its views and boxes) keep their input while the run pumps messages.
  class CRunScope {
   public:
    CRunScope(CProductRunDlg* dialog, bool withInput);
    ~CRunScope();
    CRunScope(const CRunScope&) = delete;
    CRunScope& operator=(const CRunScope&) = delete;

   private:
    CProductRunDlg* m_pDialog;
    std::optional<CQtMessagePump::CAbortButtonScope> m_Input;
  };

 private:
  UINT m_StartDelay;
  int m_Abort = 0;
  int* m_pAbortFlag;
  bool m_Running = false;
  bool m_Prepared = false;
};
