/*
 * Fills the table of product hooks with functions for the imports and the screenshot manager. The
 * area and tile hooks look up the project's frame, build the import's user interface on it and
 * hand both path and interface to the document, which does the work. The interface object lives on
 * the stack, so it is gone when the hook returns.
 */
#include "app/shell/imports/ImportHooks.h"

#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/imports/CDialogGamrelImportUi.h"
#include "app/shell/imports/CDialogImportUi.h"
#include "app/shell/screenshots/CScreenShotManager.h"

namespace {

// Gives null when no project document belongs to this document; the import windows then get no
// parent.
QWidget* ImportParent(CLadrimoDoc& document) {
  CProjectDocument* project = CProjectDocument::FromProject(&document);
  return project ? static_cast<QWidget*>(project->GetFrame()) : nullptr;
}

}  // namespace

void RegisterImportHooks() {
  ProductHooks& hooks = GetProductHooks();
  hooks.importAreas = [](CLadrimoDoc& document, const char* path) {
    CDialogImportUi ui(ImportParent(document));
    // A null path is passed on as an empty string, so ImportAreas gets a valid string in both
    // cases.
    document.ImportAreas(path ? path : "", ui);
  };
  hooks.importTiles = [](CLadrimoDoc& document, const char* path) {
    CDialogImportUi ui(ImportParent(document));
    document.ImportTiles(path ? path : "", ui);
  };
  hooks.importGamrelProject = [](CMainFrame& frame) { ImportGamrelProject(frame); };
  hooks.createScreenshotManager = [](QWidget* mainWindow) -> IScreenShotManager* {
    return new CScreenShotManager(mainWindow);
  };
}
