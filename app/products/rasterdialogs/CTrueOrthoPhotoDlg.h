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

#include "app/products/common/CProductRunDlg.h"

namespace Ui {
class CTrueOrthoPhotoDlg;
}

class CReconstructionArea;
class CTimeToCompleteBar;
class QAbstractButton;

class CTrueOrthoPhotoDlg : public CProductRunDlg {
  Q_OBJECT

 public:
  static constexpr UINT kStartDelay = 100;  // ms

  CTrueOrthoPhotoDlg(CReconstructionArea* area, double resolution, QWidget* parent = nullptr);
  ~CTrueOrthoPhotoDlg() override;

  // After DoModal: kTrueOrthoPhotoBuilt, kTrueOrthoPhotoFailed or kTrueOrthoPhotoAborted
  // (ProductHooks.h).
  int GetResult() const { return m_Result; }

  CTimeToCompleteBar* GetProgress() const;
  QAbstractButton* GetAbortButton() const;

 protected:
  bool PrepareRun() override;
  int Run() override;

 private:
  void OnAbort();

  std::unique_ptr<Ui::CTrueOrthoPhotoDlg> m_ui;
  CReconstructionArea* m_pArea;
  double m_Resolution;
  int m_Result;
};
