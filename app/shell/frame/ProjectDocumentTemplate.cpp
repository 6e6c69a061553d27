/*
 * Start-up wiring for project documents: it installs the canvases, gives the library its drawing
 * access and adds a template whose three factories create the document, frame and view with new.
 */
#include "app/shell/frame/ProjectDocumentTemplate.h"

#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CLadrimoView.h"
#include "app/shell/frame/CProjectDocument.h"
#include "engine/clouds/CDrawingAccess.h"
#include "engine/clouds/kit/CCadDrawingAccess.h"
#include "platform/drawing/qt/CCadCanvas.h"
#include "platform/mfc-ui/CMultiDocTemplate.h"
#include "platform/mfc-ui/CWinAppEx.h"

namespace {

constexpr UINT kProjectMenu = 130;
constexpr const char* kDocString =
    "\nLadrimo\nLadrimo\nLadrimo Files (*.qzr)\n.qzr\nLadrimo.Document\nLadrimo.Document";

// Handed over by address, so it has static storage and outlives the call to
// RegisterProjectDocuments.
CCadDrawingAccess g_drawingAccess;

}  // namespace

void RegisterProjectDocuments(CWinApp& application) {
  CadCanvasInstall();
  SetDrawingAccess(&g_drawingAccess);
  application.AddDocTemplate(new CMultiDocTemplate(
      kProjectMenu, kDocString, [] { return new CProjectDocument; }, [] { return new CLadrimoFrame; },
      [] { return new CLadrimoView; }));
}
