// The start of the point-cloud viewer on an area's cloud.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/FolderFiles.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/CStringArray.h"
#include "platform/mfc/FilePaths.h"
#include "platform/tools/GRV_Shell.h"

namespace fs = std::filesystem;

namespace {

// The viewer program beside the running program.
fs::path DefaultViewerPath() {
  std::error_code error;
  // The link names the running program's own file, so a program at /opt/app/main looks for
  // /opt/app/ismera whatever the working directory is. If the link cannot be read, the bare name
  // is left and resolves against the working directory.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path("ismera") : program.parent_path() / "ismera";
}

}  // namespace

void CLadrimoDoc::LaunchViewerForArea(CReconstructionArea* area) {
  // The result can be dropped: apart from a null area, each failure has already shown its own
  // message.
  LaunchViewerForArea(area, DefaultViewerPath().string().c_str());
}

int CLadrimoDoc::LaunchViewerForArea(CReconstructionArea* area, const char* viewerPath) {
  if (!area || !viewerPath) return 0;
  std::vector<fs::path> clouds = FindMatchingFiles(area->GridFolder(), "*.cld");
  // Files named *.cloud count only when there is no *.cld file; either way just the first match is
  // opened.
  if (clouds.empty()) clouds = FindMatchingFiles(area->GridFolder(), "*.cloud");
  if (area->GridFolder().empty() || clouds.empty()) {
    AfxMessageBox("No point cloud found", MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  // Existence is not enough, since a file without execute permission could not be started.
  if (!FileExists(viewerPath) || access(viewerPath, X_OK) != 0) {
    CString text;
    text.Format("Unable to find '%s'\nPlease contact Tavrel Software", viewerPath);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  // The cloud's path is one argument as it is: no quotes, whatever characters it holds.
  CStringArray arguments;
  // An absolute path does not depend on the working directory the viewer runs in.
  arguments.Add(CString(fs::absolute(clouds.front()).string()));
  if (GRV_ShellExecute(viewerPath, arguments, "open", 1)) return 1;
  CString text;
  text.Format("Unable to start '%s'\nPlease contact Tavrel Software", viewerPath);
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  return 0;
}
