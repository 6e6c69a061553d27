/*
 * Flattens a project into a list of nodes linked by parent index. The three fixed nodes come
 * first, then the areas and holes sorted by name, each directly followed by the nodes of its
 * rasters. Add returns the index of the node it appends, and that index becomes the parent of
 * later nodes. The document is only read.
 */
#include "app/shell/panes/ProjectTree.h"

#include <algorithm>
#include <cstring>

#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "platform/drawing/Cad.h"

namespace {

// The order of the tests decides: a hole keeps its icon whatever it holds, and without a
// reconstruction the image handles are not looked at. A cloud changes the icon only when both
// grids exist.
int AreaIcon(const CReconstructionArea& area, bool hasCloud) {
  if (area.IsHole()) return kIconHole;
  if (!area.HasReconstruction()) return kIconArea;
  const bool dsm = area.m_hDSMImage != 0, dtm = area.m_hDTMImage != 0;
  if (dsm && dtm) return hasCloud ? kIconAreaComplete : kIconAreaWithDSMAndDTM;
  if (dsm) return kIconAreaWithDSM;
  if (dtm) return kIconAreaWithDTM;
  return kIconAreaReconstructed;
}

int Add(std::vector<ProjectTreeNode>& nodes, int kind, const CString& text, int parent, bool checkBox,
        bool checked, int icon) {
  ProjectTreeNode node;
  node.kind = kind;
  node.text = text;
  node.parent = parent;
  node.hasCheckBox = checkBox;
  node.checked = checkBox && checked;
  node.icon = icon;
  nodes.push_back(node);
  return static_cast<int>(nodes.size()) - 1;
}

}  // namespace

std::vector<ProjectTreeNode> BuildProjectTree(const CLadrimoDoc* document) {
  std::vector<ProjectTreeNode> nodes;
  if (!document) return nodes;
  const uint64_t overview = document->m_hOverviewMosaicImage;
  Add(nodes, kTreeRasterOverview, "Raster Overview", -1, true, overview && CadEntityGetVisible(overview),
      overview ? kIconOverview : kIconOverviewMissing);
  const int areasRoot = Add(nodes, kTreeAreasRoot, "Areas", -1, false, false, kIconAreasRoot);
  const int holesRoot = Add(nodes, kTreeHolesRoot, "Holes", -1, false, false, kIconHolesRoot);

  std::vector<const CReconstructionArea*> areas;
  for (auto* pair = document->m_Areas.PGetFirstAssoc(); pair; pair = document->m_Areas.PGetNextAssoc(pair)) {
    areas.push_back(pair->value);
  }
  // The map yields its areas in no useful order, so borrowed pointers are sorted here. Byte order
  // puts "Area10" before "Area2".
  std::sort(areas.begin(), areas.end(), [](const CReconstructionArea* a, const CReconstructionArea* b) {
    return std::strcmp(a->m_Name, b->m_Name) < 0;
  });
  for (const CReconstructionArea* area : areas) {
    const bool hole = area->IsHole() != FALSE;
    const bool hasCloud = area->HasCloud() != FALSE;
    // The roots take indices 0 to 2, so a first area with everything is node 3, its DSM 4, the
    // cloud 5 (parent 4) and its DTM 6 (parent 3).
    const int node = Add(nodes, hole ? kTreeHole : kTreeArea, area->m_Name, hole ? holesRoot : areasRoot,
                         true, area->m_Enabled != 0, AreaIcon(*area, hasCloud));
    if (area->m_hDSMImage) {
      const int dsm = Add(nodes, kTreeDSM, "DSM", node, true, area->m_DSMVisible != 0, kIconDSM);
      if (hasCloud) Add(nodes, kTreePointCloud, "Point Cloud", dsm, false, false, kIconPointCloud);
    }
    if (area->m_hDTMImage) Add(nodes, kTreeDTM, "DTM", node, true, area->m_DTMVisible != 0, kIconDTM);
  }
  return nodes;
}
