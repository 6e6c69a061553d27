// "Reconstruction Process": the modal dialog that reconstructs all areas of a project, or one area,
// through the library (CReconstructionRun), showing each finished tile's heights in its preview.
//
// It starts the run one second after it opens and closes with IDOK when the run has ended (also
// after a cancel or an abort). Abort asks the library to start no further tile; while the run
// works the dialog refuses to close any other way. Once open it is the current reconstruction
// dialog, through which the library's tile callback (ReconstructionResultCallback, for callers of
// the callbacks) finds it; its own run shows its tiles through the run's feedback.
// User-interface thread only.
#pragma once

#include <QPointer>
#include <memory>

#include "app/products/common/CProductRunDlg.h"
#include "app/products/common/ProductDialogs.h"
#include "platform/photogrammetry/OpenCVForward.h"

namespace Ui {
class CReconstructionProgressDlg;
}
namespace cv {
class Mat;
}

class CLadrimoDoc;
class CPreviewWnd;
class CReconstructionArea;
class CTimeToCompleteBar;
class CVtkWnd;
class IScreenShotManager;
class QAbstractButton;

class CReconstructionProgressDlg : public CProductRunDlg {
  Q_OBJECT

 public:
  static constexpr UINT kStartDelay = 1000;  // ms

  // partialRun 1: semi-global block matching (algorithm 5) in place of the census matcher; area
  // null: all areas; screenshots may be null.
  CReconstructionProgressDlg(CLadrimoDoc* document, int partialRun, QWidget* parent,
                             CReconstructionArea* area, IScreenShotManager* screenshots);
  ~CReconstructionProgressDlg() override;

  // The run (steps in CReconstructionRun.h).
  void RunReconstruction();
  // One finished tile: a tile raster (.r5) shows its height band in the preview; any other file is
  // read as a cloud and shown in the 3-D view.
  void ShowResultFile(const char* path);

  // The open dialog (from its initialisation on), or null.
  static CReconstructionProgressDlg* GetCurrent();

  // For tests and screenshots.
  CPreviewWnd* GetPreview() const;
  CVtkWnd* GetView() const;
  CTimeToCompleteBar* GetProgress() const;
  QAbstractButton* GetAbortButton() const;

 protected:
  bool PrepareRun() override;
  int Run() override;

 private:
  void ShowHeightPreview(const cv::Mat& heights);
  void AfterShown();

  std::unique_ptr<Ui::CReconstructionProgressDlg> m_ui;
  CLadrimoDoc* m_pDocument;
  int m_PartialRun;
  CReconstructionArea* m_pArea;
  IScreenShotManager* m_pScreenShots;
  CShownCloud m_ShownCloud;
};

// The library's update-cloud callback: on the user-interface thread (the call is moved there when
// it comes from another), when a current reconstruction dialog exists and the two thread indices
// are equal, the dialog shows the file.
void ReconstructionResultCallback(char* path, int tileNumber, int tileCount, int threadIndex,
                                  int guiThreadIndex);
