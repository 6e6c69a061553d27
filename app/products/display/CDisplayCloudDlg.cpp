/*
 * Fills the 3-D model window from the cloud tiles under the current drawing view. ShowCloudsInView
 * lists the first area's tiles once, picks those in view, derives one read step from the window
 * size and merges the tiles into a single polydata. The window then takes that polydata over,
 * makes its colours active and renders it. Until the hand-over the polydata belongs to
 * ShowCloudsInView, which must release it if no window is found.
 */
#include "app/products/display/CDisplayCloudDlg.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <filesystem>
#include <memory>

#include "app/products/common/ProjectAreas.h"
#include "app/products/display/CloudTilesInView.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/FolderFiles.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/windows/CVtkWnd.h"
#include "engine/clouds/CCloud.h"
#include "platform/drawing/Cad.h"
#include "ui_CDisplayCloudDlg.h"

CDisplayCloudDlg::CDisplayCloudDlg(QWidget* parent)
    : CDialog(parent), m_ui(std::make_unique<Ui::CDisplayCloudDlg>()) {
  m_ui->setupUi(this);
  setModal(false);
  m_ui->m_Representation->addItem("Points");
  connect(m_ui->m_OK, &QPushButton::clicked, this, [this] { OnOK(); });
  FilterInteractorKeys(m_ui->m_Display);
}

// Clears while the view still exists, so the actor also leaves the renderer; the member's own
// destructor has no view to remove it from.
CDisplayCloudDlg::~CDisplayCloudDlg() { ClearCloudActors(); }

BOOL CDisplayCloudDlg::OnInitDialog() {
  // The view is initialised once, whether the dialog is opened first or a cloud arrives first.
  if (m_Ready) return TRUE;
  m_ui->m_Display->Init();
  m_ui->m_Display->GetRenderer()->ResetCamera();
  m_Ready = true;
  return TRUE;
}

// Hides instead of ending the dialog, so the shown cloud and the camera are kept for the next
// time.
void CDisplayCloudDlg::OnOK() { hide(); }

CVtkWnd* CDisplayCloudDlg::GetDisplay() const { return m_ui->m_Display; }

void CDisplayCloudDlg::ClearCloudActors() { m_ShownCloud.Clear(m_ui->m_Display); }

int CDisplayCloudDlg::ShowCloudPolyData(vtkPolyData* cloud) {
  if (!cloud) return 0;
  // A cloud can arrive before the window was ever opened, and the renderer used below needs the
  // initialised view.
  if (!m_Ready) OnInitDialog();
  // Must come before Show, which decides on colouring by whether active scalars exist.
  if (cloud->GetPointData()->GetArray("RGB")) cloud->GetPointData()->SetActiveScalars("RGB");
  m_ShownCloud.Show(m_ui->m_Display, cloud);
  m_ui->m_Display->GetRenderer()->ResetCamera();
  // A hidden window is not rendered; it keeps the new cloud and camera.
  if (m_ui->m_Display->isVisible()) m_ui->m_Display->GetRenderWindow()->Render();
  return 1;
}

CDisplayCloudDlg* GetLastCloudDisplay() {
  return dynamic_cast<CDisplayCloudDlg*>(CLadrimoFrame::GetLastCloudWindow());
}

namespace {

// The area's tiles with extension "cloud", listed once from its folder.
void ListCloudTiles(CReconstructionArea& area) {
  // A filled list is not read again, so files added later are not noticed. An empty one leads to a
  // new folder search at each call.
  if (area.m_CloudTiles.GetSize() > 0) return;
  for (const std::filesystem::path& file : FindMatchingFiles(area.AreaFolder(), "*.cloud")) {
    auto tile = std::make_unique<cloud_tile>();
    tile->path = file.c_str();
    // The list gets the tile only when its properties could be read; otherwise the unique_ptr
    // deletes it.
    if (CCloud::ReadCloudProp(tile->path, tile->bounds, tile->pointCount))
      area.m_CloudTiles.Add(tile.release());
  }
}

}  // namespace

void ShowCloudsInView(CLadrimoDoc& document, uint64_t drawing) {
  // The window registered last decides whether anything is done and sets the point budget; the
  // cloud itself goes to the window of this document's frame, looked up at the end.
  CDisplayCloudDlg* registered = GetLastCloudDisplay();
  if (!registered || !registered->isVisible()) return;
  const std::vector<CReconstructionArea*> areas = ProjectAreas(document);
  if (areas.empty()) return;
  CReconstructionArea& area = *areas.front();
  ListCloudTiles(area);

  double left = 0.0, bottom = 0.0, right = 0.0, top = 0.0;
  CadGetWinRect(drawing, &left, &bottom, &right, &top);
  const long long budget = CloudPointBudget(registered->width(), registered->height());
  std::vector<const cloud_tile*> tiles(area.m_CloudTiles.GetData(),
                                       area.m_CloudTiles.GetData() + area.m_CloudTiles.GetSize());
  const std::vector<const cloud_tile*> selected = SelectTilesInView(tiles, left, bottom, right, top);
  if (selected.empty()) return;
  long long points = 0;
  for (const cloud_tile* tile : selected) points += tile->pointCount;
  // One step for all tiles keeps the thinning even. An 800 x 600 window has a budget of 1,920,000,
  // so 10,000,000 points are read with step 5.
  const int step = CloudReadStep(points, budget);

  double bounds[6];
  vtkPolyData* cloud = CCloud::ReadPolyDataFromCloud(selected.front()->path, step, bounds);
  if (!cloud) return;
  // The lower corner of the first tile (bounds 0, 2 and 4) is passed for each further tile, so
  // they all share one origin.
  double origin[3] = {selected.front()->bounds[0], selected.front()->bounds[2], selected.front()->bounds[4]};
  for (size_t i = 1; i < selected.size(); ++i)
    CCloud::AddPointsToPolyDataFromCloud(selected[i]->path, step, cloud, origin, 0);
  // Marks the data as changed, since VTK's pipeline goes by modification times.
  cloud->Modified();

  CLadrimoFrame* frame = GetProjectFrame(&document);
  auto* window = frame ? dynamic_cast<CDisplayCloudDlg*>(frame->GetCloudWindow()) : nullptr;
  if (!window) {
    cloud->Delete();
    return;
  }
  window->ShowCloudPolyData(cloud);
}
