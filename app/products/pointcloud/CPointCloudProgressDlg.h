// "Point Cloud Process": the modal dialog that turns the DSM of an area (or of all areas) into a
// coloured point cloud (CPointCloudRun), showing each finished tile in its 3-D view.
//
// It starts the run one second after it opens and closes with IDOK when the run has ended (also
// after a cancel or an abort). Abort stops the run at the next block; while the run works the
// dialog refuses to close any other way. From its initialisation on it is the current point-cloud dialog,
// through which ShowCloud finds it.
// User-interface thread only.
#pragma once

#include <memory>

#include "app/products/common/CProductRunDlg.h"
#include "app/products/common/ProductDialogs.h"

namespace Ui {
class CPointCloudProgressDlg;
}

class CLadrimoDoc;
class CReconstructionArea;
class CTimeToCompleteBar;
class CVtkWnd;
class IScreenShotManager;
class QAbstractButton;

class CPointCloudProgressDlg : public CProductRunDlg {
  Q_OBJECT

 public:
  static constexpr UINT kStartDelay = 1000;  // ms

  // area null: all areas; screenshots may be null.
  CPointCloudProgressDlg(CLadrimoDoc* document, QWidget* parent, CReconstructionArea* area,
                         IScreenShotManager* screenshots);
  ~CPointCloudProgressDlg() override;

  void RunPointCloud();
  // Shows a cloud file in the 3-D view, its colours taken from the project's colour bands.
  void ShowCloudFile(const char* path);

  static CPointCloudProgressDlg* GetCurrent();

  CVtkWnd* GetView() const;
  CTimeToCompleteBar* GetProgress() const;
  QAbstractButton* GetAbortButton() const;
  int GetShownPoints() const;

 protected:
  bool PrepareRun() override;
  int Run() override;

 private:
  std::unique_ptr<Ui::CPointCloudProgressDlg> m_ui;
  CLadrimoDoc* m_pDocument;
  CReconstructionArea* m_pArea;
  IScreenShotManager* m_pScreenShots;
  CShownCloud m_ShownCloud;
};
