// The entry points of the features that other parts of Ladrimo build on the project frame:
// project creation, the product runs (reconstruction, grids, point clouds, ground filter,
// overview mosaic, true orthophoto), the imports, the cloud display window and the screenshots.
// Each feature sets its hook once at start-up; a command whose hook is not set tells the user that
// it is not available yet (ReportNotAvailable) instead of doing nothing.
//
// The frame and the panes call the hooks with the arguments the Windows design passes to each
// dialog; after the product runs they save the project and rebuild the project tree themselves.
// User-interface thread only.
#pragma once

#include <functional>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CLadrimoDoc;
class CMainFrame;
class CProjectDocument;
class CReconstructionArea;
class IScreenShotManager;
class QWidget;

// The modes of the grid run.
constexpr int kGridModeDsm = 0;
constexpr int kGridModeDtm = 1;

// The resolution of the true orthophoto that the project tree builds, in drawing units per pixel.
constexpr double kTrueOrthoResolution = 0.2;
// What the true orthophoto's hook returns.
constexpr int kTrueOrthoPhotoBuilt = 1;
constexpr int kTrueOrthoPhotoFailed = 0;
constexpr int kTrueOrthoPhotoAborted = -1;  // the user stopped the run

struct ProductHooks {
  // File > New: fills the new project document (dialogs, files); FALSE drops it.
  std::function<BOOL(CProjectDocument& document)> createProject;

  // The reconstruction run, modal: one area or all (area null), full run or not.
  std::function<void(QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area, BOOL fullRun,
                     IScreenShotManager* screenshots)>
      reconstruct;
  // The DSM (mode kGridModeDsm) or DTM (mode kGridModeDtm) grid run, modal, for one area or all.
  std::function<void(QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area, BOOL closeGaps,
                     int mode)>
      buildGrid;
  // The point cloud of an area's DSM, modal.
  std::function<void(QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area,
                     IScreenShotManager* screenshots)>
      buildPointCloud;
  // The ground-filtering run of an area (its DSM to a DTM), modal.
  std::function<void(QWidget* parent, CLadrimoDoc& document, CReconstructionArea* area)> filterGround;
  // "Convert to DTM Grid (ground filter)..": the library's ground filter on a DSM file the user
  // picks.
  std::function<void(QWidget* parent)> filterGroundFromDsmFile;
  // The raster-detail dialog (TRUE on OK; it writes "Raster"/"resampleFactor"), then the overview
  // mosaic of the project at a sampling step.
  std::function<BOOL(QWidget* parent)> rasterDetailDialog;
  std::function<void(CLadrimoDoc& document, double step)> buildOverviewMosaic;
  // The true orthophoto of an area at a resolution (the project tree asks for kTrueOrthoResolution):
  // kTrueOrthoPhotoBuilt, kTrueOrthoPhotoFailed or kTrueOrthoPhotoAborted.
  std::function<int(CLadrimoDoc& document, CReconstructionArea* area, double resolution)> trueOrthoPhoto;

  // Imports into the project (an empty path asks for the file).
  std::function<void(CLadrimoDoc& document, const char* path)> importAreas;
  std::function<void(CLadrimoDoc& document, const char* path)> importTiles;
  // Main-frame command: a new project from a Gamrel project.
  std::function<void(CMainFrame& frame)> importGamrelProject;

  // The 3-D model window of a project frame (hidden at start; the frame owns it), and the load of
  // the clouds of the visible region into it after the view changed.
  std::function<QWidget*(QWidget* frame)> createCloudWindow;
  std::function<void(CLadrimoDoc& document, uint64_t drawing)> showCloudsInView;
  // The screenshot manager of a project frame (the frame owns it).
  std::function<IScreenShotManager*(QWidget* mainWindow)> createScreenshotManager;
};

// The hooks of the running program (empty ones until the features set them).
ProductHooks& GetProductHooks();

// "<feature> is not available yet." (information icon).
void ReportNotAvailable(const char* feature);

// Whether a command's hook (or whatever it needs, tested as a bool) is there; when it is not,
// tells the user that the feature is not available yet.
template <typename Hook>
bool IsAvailable(const Hook& hook, const char* feature) {
  if (hook) return true;
  ReportNotAvailable(feature);
  return false;
}
