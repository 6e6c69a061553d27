// The product runs that the project frame's ribbon and the project pane's menus both start: the
// question asked before a run, then the feature's hook, or "<feature> is not available yet." when
// the feature has not set it. Each returns true when the run was started; the caller then saves
// the project and rebuilds the project tree as after its other commands. User-interface thread only.
#pragma once

#include "platform/mfc/MfcTypes.h"

class CLadrimoDoc;
class CReconstructionArea;
class IScreenShotManager;
class QWidget;

// The reconstruction of one area, or of all (area null).
bool RunReconstruction(QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area, BOOL fullRun,
                       IScreenShotManager* screenshots);

// The grid of one area, or of all (area null): the DSM (kGridModeDsm) after "Close Gaps?", or the
// DTM (kGridModeDtm) with the gaps closed.
bool RunGridBuild(QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area, int mode);

// The ground filter of the area's DSM to a DTM.
bool RunGroundFilter(QWidget* parent, CLadrimoDoc& document, CReconstructionArea& area);

// The raster-detail dialog, then the overview mosaic at the step of the level chosen there; false
// also when the dialog is cancelled.
bool RunOverviewMosaic(QWidget* parent, CLadrimoDoc& document);
