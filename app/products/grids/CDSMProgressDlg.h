// "Building DSM" / "Building DTM": the modal dialog that builds the DSM or DTM grids of all areas
// of a project, or of one area (CAreaGridsRun), showing each block of the grid being built.
//
// It refuses to open ("Build area before.") while the project has no ground sample distance, that
// is before any area was reconstructed. It starts the run half a second after it opens and closes
// with IDOK when the run has ended. Abort is confirmed ("Abort process?") when the builder next
// shows a block. From its initialisation on it is the current grid dialog, through which the builders'
// preview callback finds it.
// User-interface thread only.
#pragma once

#include <memory>

#include "app/products/common/CProductRunDlg.h"
#include "platform/photogrammetry/OpenCVForward.h"

namespace Ui {
class CDSMProgressDlg;
}

class CLadrimoDoc;
class CPreviewWnd;
class CReconstructionArea;
class CTimeToCompleteBar;
class QAbstractButton;

class CDSMProgressDlg : public CProductRunDlg {
  Q_OBJECT

 public:
  static constexpr UINT kStartDelay = 500;  // ms

  // area null: all areas; mode kGridModeDsm or kGridModeDtm; closeGaps is handed to the DSM builder.
  CDSMProgressDlg(CLadrimoDoc* document, CReconstructionArea* area, int closeGaps, QWidget* parent, int mode);
  ~CDSMProgressDlg() override;

  void BuildAreaGrids();
  // Shows a block of the grid being built (null: no picture) and, when the abort flag is set,
  // asks "Abort process?"; No clears the flag. The flag's value is written back through abortFlag.
  void UpdateGridPreview(IplImage* grid, int* abortFlag);

  static CDSMProgressDlg* GetCurrent();

  CPreviewWnd* GetPreview() const;
  CTimeToCompleteBar* GetProgress() const;
  QAbstractButton* GetAbortButton() const;
  QString GetCaption() const;

 protected:
  bool PrepareRun() override;
  int Run() override;

 private:
  std::unique_ptr<Ui::CDSMProgressDlg> m_ui;
  CLadrimoDoc* m_pDocument;
  CReconstructionArea* m_pArea;
  int m_CloseGaps;
  int m_Mode;
};

// The builders' preview callback: on the user-interface thread (the call is moved there when it
// comes from another, the builder waiting), the current grid dialog shows the block and settles
// an abort.
void GridProgressCallback(IplImage* grid, int* abortFlag, int tileNumber, int tileCount);
