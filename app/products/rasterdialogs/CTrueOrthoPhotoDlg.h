// "Building true orthophoto": the modal window of the true orthophoto of one area.
//
// It starts the run a moment after it opens: the DSM's file is read from the drawing on the
// user-interface thread, then the orthophoto is built off it (OffGuiThread.h), so that the windows
// stay alive; the bar counts the blocks, then the overviews. Abort asks "Abort process?" and, on
// Yes, stops the run at its next block: the former orthophoto stays and no partial file is left.
// The window's close box does not end a run. The run's log lines reach the session log on the
// user-interface thread.
// User-interface thread only.
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialog.h"

namespace Ui {
class CTrueOrthoPhotoDlg;
}

class CReconstructionArea;
class CTimeToCompleteBar;
class QAbstractButton;

class CTrueOrthoPhotoDlg : public CDialog {
  Q_OBJECT

 public:
  static constexpr UINT_PTR kStartTimer = 100;
  static constexpr UINT kStartDelay = 100;  // ms

  CTrueOrthoPhotoDlg(CReconstructionArea* area, double resolution, QWidget* parent = nullptr);
  ~CTrueOrthoPhotoDlg() override;

  // After DoModal: kTrueOrthoPhotoBuilt, kTrueOrthoPhotoFailed or kTrueOrthoPhotoAborted
  // (ProductHooks.h).
  int GetResult() const { return m_Result; }

  CTimeToCompleteBar* GetProgress() const;
  QAbstractButton* GetAbortButton() const;
  bool IsRunning() const { return m_Running; }

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  void OnCancel() override;

 private:
  void OnAbort();
  void Run();

  std::unique_ptr<Ui::CTrueOrthoPhotoDlg> m_ui;
  CReconstructionArea* m_pArea;
  double m_Resolution;
  int m_Abort = 0;  // read by the run's thread (ReadSharedFlag)
  int m_Result;
  bool m_Running = false;
};
