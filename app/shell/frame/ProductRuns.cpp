/*
 * Each run takes the shared hook table, tests the hook it needs through IsAvailable, which shows
 * the refusal message itself, and only then calls it. The hooks return no result to pass on, so
 * true means that the hook was called, not that its work succeeded.
 */
#include "app/shell/frame/ProductRuns.h"

#include "app/shell/frame/ProductHooks.h"
#include "app/shell/panes/ProjectTreeActions.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/tools/GRV_Profile.h"

bool RunReconstruction(QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area, BOOL fullRun,
                       IScreenShotManager* screenshots) {
  const ProductHooks& hooks = GetProductHooks();
  if (!IsAvailable(hooks.reconstruct, "The reconstruction")) return false;
  hooks.reconstruct(parent, document, area, fullRun, screenshots);
  return true;
}

bool RunGridBuild(QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area, int mode) {
  const bool dsm = mode == kGridModeDsm;
  // A DTM run skips the question and closes the gaps. For a DSM, No gives FALSE and the run still
  // goes ahead.
  const BOOL closeGaps = !dsm || AfxMessageBox("Close Gaps?", MB_YESNO | MB_ICONQUESTION) == IDYES;
  const ProductHooks& hooks = GetProductHooks();
  if (!IsAvailable(hooks.buildGrid, dsm ? "Building DSM" : "Building DTM")) return false;
  hooks.buildGrid(parent, document, area, closeGaps, mode);
  return true;
}

bool RunGroundFilter(QWidget* parent, CLadrimoDoc& document, CReconstructionArea& area) {
  const ProductHooks& hooks = GetProductHooks();
  if (!IsAvailable(hooks.filterGround, "The ground filter")) return false;
  hooks.filterGround(parent, document, &area);
  return true;
}

bool RunOverviewMosaic(QWidget* parent, CLadrimoDoc& document) {
  const ProductHooks& hooks = GetProductHooks();
  // The && joins both hooks into one bool, so the dialog does not open when the mosaic hook is
  // unset.
  if (!IsAvailable(hooks.rasterDetailDialog && hooks.buildOverviewMosaic, "The raster overview"))
    return false;
  if (!hooks.rasterDetailDialog(parent)) return false;
  char setting[256] = {0};
  GRV_GetUserProfileString("Raster", "resampleFactor", "Medium", setting, sizeof(setting));
  hooks.buildOverviewMosaic(document, OverviewStepFromSetting(setting));
  return true;
}
