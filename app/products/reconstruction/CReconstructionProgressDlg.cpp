/*
 * Hands the dialog's inputs, abort flag and area progress bar to a CReconstructionRun and shows
 * the result files that come back while it works. PrepareRun readies the widgets, then Run builds
 * the run on the stack and returns when it is over. A file reaches ShowResultFile through the
 * run's showTile callback or through ReconstructionResultCallback, which looks up the current
 * dialog. The extension then decides between height preview and 3-D view.
 */
#include "app/products/reconstruction/CReconstructionProgressDlg.h"

#include <gdal_priv.h>
#include <vtkPolyData.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>

#include "app/products/common/HeightPreview.h"
#include "app/products/common/OffGuiThread.h"
#include "app/products/reconstruction/CReconstructionRun.h"
#include "app/project/CLadrimoDoc.h"
#include "app/shell/frame/IScreenShotManager.h"
#include "app/shell/windows/CPreviewWnd.h"
#include "app/shell/windows/CVtkWnd.h"
#include "engine/clouds/CCloud.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "ui_CReconstructionProgressDlg.h"

namespace {

// Compares the last extension in lower case, so "t.R5" counts as a raster while "t.r5.bak" does
// not.
bool IsTileRaster(const char* path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".r5";
}

}  // namespace

CReconstructionProgressDlg::CReconstructionProgressDlg(CLadrimoDoc* document, int partialRun, QWidget* parent,
                                                       CReconstructionArea* area,
                                                       IScreenShotManager* screenshots)
    : CProductRunDlg(parent, kStartDelay),
      m_ui(std::make_unique<Ui::CReconstructionProgressDlg>()),
      m_pDocument(document),
      m_PartialRun(partialRun),
      m_pArea(area),
      m_pScreenShots(screenshots) {
  m_ui->setupUi(this);
  ConnectRunButtons(this, m_ui->m_Abort, m_ui->m_ResetView, m_ui->m_View, AbortFlag());
}

// The cloud leaves the view while m_ui is still alive; members are destroyed after this body.
CReconstructionProgressDlg::~CReconstructionProgressDlg() { m_ShownCloud.Clear(m_ui->m_View); }

CReconstructionProgressDlg* CReconstructionProgressDlg::GetCurrent() {
  return static_cast<CReconstructionProgressDlg*>(FindPrepared(staticMetaObject));
}

bool CReconstructionProgressDlg::PrepareRun() {
  // CReconstructionRun binds a reference to the document in its constructor, so null has to be
  // stopped here.
  if (!m_pDocument) return false;
  // Captures need the frame's screenshot manager.
  InitRunCheckBoxes(m_ui->m_UpdateView, m_ui->m_SaveScreenshots, m_pScreenShots != nullptr);
  m_ui->m_View->Init();
  m_ui->m_Views->setCurrentWidget(m_ui->m_Preview);
  m_ui->m_Preview->SetImage(static_cast<const IplImage*>(nullptr));
  return true;
}

int CReconstructionProgressDlg::Run() {
  RunReconstruction();
  return IDOK;
}

void CReconstructionProgressDlg::RunReconstruction() {
  // Declared before the run and so released after it, which makes the scope cover the whole run.
  const CRunScope running(this, true);
  m_ui->m_Views->setCurrentWidget(m_ui->m_Preview);
  CReconstructionRun::Settings settings;
  settings.document = m_pDocument;
  settings.partialRun = m_PartialRun;
  settings.area = m_pArea;
  settings.abortFlag = AbortFlag();
  settings.areaProgress = m_ui->m_Progress;
  settings.window = this;
  settings.showTile = [this](const std::string& path) { ShowResultFile(path.c_str()); };
  CReconstructionRun run(settings);
  run.Run();
}

void CReconstructionProgressDlg::ShowResultFile(const char* path) {
  if (!m_ui->m_UpdateView->isChecked()) return;
  if (IsTileRaster(path)) {
    GDALDatasetUniquePtr tile(GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY));
    // A tile that cannot be opened returns without AfterShown, so it is not captured; a failed
    // read further down does reach AfterShown.
    if (!tile) {
      m_ui->m_Preview->SetImage(static_cast<const IplImage*>(nullptr));
      GRV_PumpMessages();
      return;
    }
    // cv::Mat takes rows first: a raster 400 wide and 300 high gives 300 rows of 400 floats. The
    // two zero spacings in RasterIO mean packed pixels and rows, which matches a freshly allocated
    // matrix.
    cv::Mat heights(tile->GetRasterYSize(), tile->GetRasterXSize(), CV_32FC1);
    const bool read =
        tile->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, heights.cols, heights.rows, heights.data,
                                         heights.cols, heights.rows, GDT_Float32, 0, 0) == CE_None;
    tile.reset();
    ShowHeightPreview(read ? heights : cv::Mat());
  } else {
    // Removed before the new file is read, so a failed read leaves the view without the previous
    // cloud.
    m_ShownCloud.Clear(m_ui->m_View);
    double bounds[6];
    if (vtkPolyData* cloud = CCloud::ReadPolyDataFromCloud(path, 1, bounds))
      m_ShownCloud.Show(m_ui->m_View, cloud);
    m_ui->m_View->ResetView();
  }
  AfterShown();
}

void CReconstructionProgressDlg::ShowHeightPreview(const cv::Mat& heights) {
  const cv::Mat picture = MakeHeightPreview(heights);
  if (picture.empty())
    m_ui->m_Preview->SetImage(static_cast<const IplImage*>(nullptr));
  else
    m_ui->m_Preview->SetImage(picture);
  GRV_PumpMessages();
}

// With "Save screenshots" checked each shown tile is captured by the frame's screenshot manager.
void CReconstructionProgressDlg::AfterShown() {
  if (m_pScreenShots && m_ui->m_SaveScreenshots->isChecked()) m_pScreenShots->CaptureOnce();
}

CPreviewWnd* CReconstructionProgressDlg::GetPreview() const { return m_ui->m_Preview; }
CVtkWnd* CReconstructionProgressDlg::GetView() const { return m_ui->m_View; }
CTimeToCompleteBar* CReconstructionProgressDlg::GetProgress() const { return m_ui->m_Progress; }
QAbstractButton* CReconstructionProgressDlg::GetAbortButton() const { return m_ui->m_Abort; }

void ReconstructionResultCallback(char* path, int /*tileNumber*/, int /*tileCount*/, int threadIndex,
                                  int guiThreadIndex) {
  if (threadIndex != guiThreadIndex || !path) return;
  const std::string file = path;
  // The lambda refers to a string on this stack frame, so the call has to finish before this
  // function returns. The dialog is looked up inside it, on the user-interface thread.
  CallOnGuiThread([&file] {
    if (CReconstructionProgressDlg* dialog = CReconstructionProgressDlg::GetCurrent())
      dialog->ShowResultFile(file.c_str());
  });
}
