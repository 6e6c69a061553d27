// The area folder's queries and deletions.
#include <system_error>

#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/FolderFiles.h"
#include "app/project/ProjectNames.h"

namespace fs = std::filesystem;

namespace {

// Stops at the first pattern that finds a file.
bool AnyMatch(const fs::path& folder, std::initializer_list<const char*> patterns) {
  for (const char* pattern : patterns) {
    if (!FindMatchingFiles(folder, pattern).empty()) return true;
  }
  return false;
}

}  // namespace

fs::path CReconstructionArea::AreaFolder() const {
  // An empty name is refused because joining it would give the project folder itself.
  if (!m_pDoc || m_Name.IsEmpty()) return {};
  const fs::path projectFolder = m_pDoc->ProjectFileFolder();
  return projectFolder.empty() ? fs::path() : projectFolder / m_Name.ToStdString();
}

fs::path CReconstructionArea::GridFolder() const {
  const fs::path folder = AreaFolder();
  return folder.empty() ? folder : folder / "Grid";
}

// Gate for the deletions below: they stop on an empty result and otherwise pass the folder on as
// the root that files must lie in. The queries do without it, as they change nothing.
fs::path CReconstructionArea::GuardedProjectFolder() const {
  if (!m_pDoc || !IsValidAreaName(m_Name)) return {};
  const fs::path projectFolder = m_pDoc->ProjectFileFolder();
  return IsInsideFolder(AreaFolder(), projectFolder) ? projectFolder : fs::path();
}

BOOL CReconstructionArea::HasReconstruction() const {
  return !AreaFolder().empty() && AnyMatch(AreaFolder(), {"*.r5", "*.skip"}) ? TRUE : FALSE;
}

// A .skip file counts as a result here just as in HasReconstruction, so either query can be TRUE
// without any actual data file.
BOOL CReconstructionArea::HasCloud() const {
  return !GridFolder().empty() && AnyMatch(GridFolder(), {"*.cld", "*.cloud", "*.skip"}) ? TRUE : FALSE;
}

BOOL CReconstructionArea::HasReport() const {
  return !AreaFolder().empty() && AnyMatch(AreaFolder(), {"report.*"}) ? TRUE : FALSE;
}

void CReconstructionArea::DeleteTileResults() {
  const fs::path root = GuardedProjectFolder();
  if (root.empty()) return;
  for (const char* pattern : {"*.r5", "*.skip", "*.dsmi"}) DeleteMatchingFiles(AreaFolder(), pattern, root);
}

void CReconstructionArea::DeleteCloudFiles() {
  const fs::path root = GuardedProjectFolder();
  if (root.empty()) return;
  for (const char* pattern : {"*.cloud", "*.skip"}) DeleteMatchingFiles(AreaFolder(), pattern, root);
}

void CReconstructionArea::DeleteGridFolder() {
  const fs::path root = GuardedProjectFolder();
  if (root.empty()) return;
  const fs::path grid = GridFolder();
  for (const char* pattern : {"*.cld", "*.cloud", "*.skip", "*report*.txt"})
    DeleteMatchingFiles(grid, pattern, root);
  // Removed only when nothing else is left in it.
  std::error_code error;
  // symlink_status does not follow links, so a link named Grid is not taken for a folder and
  // stays. The plain remove fails on a folder with files in it, which leaves unknown files alone.
  if (IsInsideFolder(grid, root) && fs::is_directory(fs::symlink_status(grid, error)))
    fs::remove(grid, error);
}

void CReconstructionArea::DeleteDSM() {
  const fs::path root = GuardedProjectFolder();
  if (root.empty()) return;
  // For an area named North this is North_DSM.gtif.
  const fs::path dsm = AreaFolder() / (m_Name.ToStdString() + "_DSM.gtif");
  std::error_code error;
  if (IsInsideFolder(dsm, root) && fs::is_regular_file(fs::symlink_status(dsm, error)))
    fs::remove(dsm, error);
  // Runs even when the file was absent or could not be deleted, so the drawing loses the raster
  // either way.
  EraseRaster(m_hDSMImage);
}

void CReconstructionArea::DeleteDTM() {
  const fs::path root = GuardedProjectFolder();
  if (root.empty()) return;
  DeleteMatchingFiles(AreaFolder(), "*DTM*.*", root);
  EraseRaster(m_hDTMImage);
}

void CReconstructionArea::DeleteReports() {
  const fs::path root = GuardedProjectFolder();
  if (root.empty()) return;
  DeleteMatchingFiles(AreaFolder(), "*report*.*", root);
}

// The single steps run before the folder goes because DeleteDSM and DeleteDTM also take their
// rasters out of the drawing, which removing the folder would not do.
void CReconstructionArea::DeleteAllData() {
  const fs::path root = GuardedProjectFolder();
  if (root.empty()) return;
  DeleteCloudFiles();
  DeleteTileResults();
  DeleteGridFolder();
  DeleteDSM();
  DeleteDTM();
  DeleteReports();
  DeleteFolderInside(AreaFolder(), root);
}

void CReconstructionArea::EraseRaster(uint64_t& image) {
  if (m_pDoc) m_pDoc->EraseRasterImage(image);
  // Zeroed through the reference, so this area does not hand the same entity to the document
  // twice.
  image = 0;
}
