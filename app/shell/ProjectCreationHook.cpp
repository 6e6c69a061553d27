/*
 * Connects project creation to the program's product hooks. InstallProjectCreation must run before
 * the hook can be used; the stored function then builds the dialogs, runs the creation and clears
 * the document's modified flag only on success. The dialogs carry a callback to
 * AttachCreatedProject, which fills the frame's panes.
 */
#include "app/shell/ProjectCreationHook.h"

#include <filesystem>

#include "app/project/creation/CDialogCreationUi.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/frame/IScreenShotManager.h"
#include "app/shell/frame/ProductHooks.h"
#include "app/shell/panes/COutResultView.h"
#include "app/shell/panes/CTemplateView.h"
#include "platform/mfc-ui/CWinAppEx.h"

namespace {

BOOL CreateProjectWithDialogs(CProjectDocument& document) {
  auto* mainFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  // The callback ignores its own argument and attaches the captured document, held by reference,
  // so it must not outlive this call.
  CDialogCreationUi ui(mainFrame, [&document](CLadrimoDoc&) { return AttachCreatedProject(document); });
  const BOOL created =
      CProjectCreation(document, ui, mainFrame ? mainFrame->GetProgressBar() : nullptr).Run();
  // Creation saved the project itself.
  if (created) document.SetModifiedFlag(FALSE);
  return created;
}

}  // namespace

void InstallProjectCreation() { GetProductHooks().createProject = CreateProjectWithDialogs; }

BOOL AttachCreatedProject(CProjectDocument& document) {
  CLadrimoFrame* frame = document.GetFrame();
  if (!frame) return FALSE;
  frame->GetTemplateView().SetDocument(&document);
  frame->GetTemplateView().CreateTemplateLayers();
  frame->GetOutResultView().SetDocument(&document);
  frame->GetOutResultView().Refresh();
  // The manager is optional. A project at /data/site/a.x gives /data/site/ScreenShot, so the
  // document's path must be set by now.
  if (IScreenShotManager* screenshots = frame->GetScreenShotManager()) {
    const std::filesystem::path project(document.GetPathName().ToStdString());
    screenshots->SetFolder((project.parent_path() / "ScreenShot").string().c_str());
  }
  return TRUE;
}
