/*
 * Joins the shell and the product dialogs: a host object lets product runs reach the main window,
 * and each hook carries out one of the shell's product commands. The hooks for runs make their
 * dialog on the stack and block in DoModal, so the dialog is gone when the hook returns and its
 * result code is dropped. The cloud window hook instead returns a window that lives on.
 */
#include "app/products/ProductFeatures.h"

#include "app/products/common/CProductHost.h"
#include "app/products/display/CDisplayCloudDlg.h"
#include "app/products/grids/CDSMProgressDlg.h"
#include "app/products/pointcloud/CPointCloudProgressDlg.h"
#include "app/products/reconstruction/CReconstructionProgressDlg.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/panes/COutResultView.h"
#include "platform/mfc-ui/CWinAppEx.h"

namespace {

// The shell's windows as the product runs need them.
class CShellProductHost : public CProductHost {
 public:
  TProgressTimeToComplete* GetMainProgressBar() override {
    // The cast gives null both when there is no main window and when it is of another class, so
    // one test covers both.
    auto* mainFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return mainFrame ? mainFrame->GetProgressBar() : nullptr;
  }

  void RefreshProjectPane(CLadrimoDoc& document) override {
    if (CLadrimoFrame* frame = GetProjectFrame(&document)) frame->GetOutResultView().Refresh();
  }

  void SaveProject(CLadrimoDoc& document) override {
    if (CProjectDocument* windows = CProjectDocument::FromProject(&document)) windows->DoFileSave();
  }
};

}  // namespace

void InstallProductFeatures() {
  // Static because only its address is installed: an automatic object would leave a dangling
  // pointer once this function returns. A second call would install the same object again.
  static CShellProductHost host;
  SetProductHost(&host);
  ProductHooks& hooks = GetProductHooks();
  hooks.reconstruct = [](QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area, BOOL fullRun,
                         IScreenShotManager* screenshots) {
    // The second argument runs opposite to the flag: a full run passes 0, any other passes 1.
    CReconstructionProgressDlg dialog(&document, fullRun ? 0 : 1, parent, area, screenshots);
    dialog.DoModal();
  };
  hooks.buildGrid = [](QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area, BOOL closeGaps,
                       int mode) {
    CDSMProgressDlg dialog(&document, area, closeGaps, parent, mode);
    dialog.DoModal();
  };
  hooks.buildPointCloud = [](QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area,
                             IScreenShotManager* screenshots) {
    CPointCloudProgressDlg dialog(&document, parent, area, screenshots);
    dialog.DoModal();
  };
  hooks.createCloudWindow = [](QWidget* mainWindow) -> QWidget* {
    // Allocated on the heap because it outlives the hook; it is created at once but stays hidden
    // until something shows it.
    auto* window = new CDisplayCloudDlg(mainWindow);
    window->Create();
    window->hide();
    return window;
  };
  hooks.showCloudsInView = [](CLadrimoDoc& document, uint64_t drawing) {
    ShowCloudsInView(document, drawing);
  };
}
