// The raster products' entry points for the frame and the project tree.
#include "app/products/rasterdialogs/RasterProductHooks.h"

#include "app/products/rasterdialogs/CGroundFilteringDlg.h"
#include "app/products/rasterdialogs/CRasterDetailDlg.h"
#include "app/products/rasterdialogs/CTrueOrthoPhotoDlg.h"
#include "app/products/rasters/BuildPatchMosaic.h"
#include "app/products/rasters/FilterGroundFromDsmFile.h"
#include "app/project/CLadrimoDoc.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/frame/ProductHooks.h"
#include "platform/mfc-ui/CFileDialog.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/TProgressTimeToComplete.h"

namespace {

// The flag can live on this stack frame because DoModal returns only when the window is done.
// Passing one is also what makes the Abort button visible.
void FilterGroundOfArea(QWidget* parent, CLadrimoDoc&, CReconstructionArea* area) {
  int abortFlag = 0;
  CGroundFilteringDlg dialog(area, parent, &abortFlag);
  dialog.DoModal();
}

void FilterGroundOfDsmFile(QWidget* parent) {
  CFileDialog dialog(TRUE, "gtif", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                     "DSM Model (*.gtif;)|*.gtif||", parent);
  if (dialog.DoModal() != IDOK) return;
  CProgressCtrl* progress = nullptr;
  // progress stays null when the main window is not a CMainFrame.
  if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) progress = frame->GetProgressBar();
  FilterGroundFromDsmFile(dialog.GetPathName(), progress);
}

}  // namespace

// The refusal comes first, so nobody chooses a level for a mosaic that cannot be built. Without a
// document that check is skipped and the dialog opens directly.
BOOL AskRasterDetail(QWidget* parent, const CLadrimoDoc* document) {
  if (document) {
    const CString refusal = PatchMosaicRefusal(*document);
    if (!refusal.IsEmpty()) {
      ReportPatchMosaicRefusal(refusal);
      return FALSE;
    }
  }
  return RunRasterDetailDialog(parent);
}

// Assigns the same functions on each call, so the tests can call it repeatedly.
void InstallRasterProductHooks() {
  ProductHooks& hooks = GetProductHooks();
  hooks.filterGround = FilterGroundOfArea;
  hooks.filterGroundFromDsmFile = FilterGroundOfDsmFile;
  // The frame and the project tree (a pane of the frame) ask on behalf of the frame's project.
  hooks.rasterDetailDialog = [](QWidget* parent) {
    // A parent of another type gives null here, and the level is then asked without the check of
    // the project.
    const auto* frame = dynamic_cast<CLadrimoFrame*>(parent);
    return AskRasterDetail(parent, frame ? frame->GetFrameDocument() : nullptr);
  };
  hooks.buildOverviewMosaic = [](CLadrimoDoc& document, double step) { BuildPatchMosaic(&document, step); };
  hooks.trueOrthoPhoto = [](CLadrimoDoc&, CReconstructionArea* area, double resolution) {
    // Without an area the answer is a failure and no window opens.
    if (!area) return kTrueOrthoPhotoFailed;
    CTrueOrthoPhotoDlg dialog(area, resolution, AfxGetMainWnd());
    dialog.DoModal();
    // The dialog's own result is returned, since DoModal's IDCANCEL would not tell an abort from a
    // failure.
    return dialog.GetResult();
  };
}
