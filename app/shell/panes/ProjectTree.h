// What the project tree pane "Vorl Manager" shows of a project: its nodes, their kinds, texts,
// check boxes and icons, built from the document. The pane turns the list into tree items; tests
// read it directly.
//
//   kind  node                         text               parent          check box shows
//   1     raster overview              "Raster Overview"  root            the overview's visibility
//   0     root of the areas            "Areas"            root            (none)
//   12    root of the holes            "Holes"            root            (none)
//   2     area                         its name           "Areas"         enabled flag
//   3     hole (template "Holes")      its name           "Holes"         enabled flag
//   6     the area's DSM               "DSM"              the area        DSM-visible flag
//   5     the area's point cloud       "Point Cloud"      the DSM node    (none)
//   7     the area's DTM               "DTM"              the area        DTM-visible flag
// Areas follow their names in byte order ("B" before "a"). A point cloud shows only under a DSM.
#pragma once

#include <vector>

#include "platform/mfc/CString.h"

class CLadrimoDoc;

enum ProjectTreeKind : int {
  kTreeAreasRoot = 0,
  kTreeRasterOverview = 1,
  kTreeArea = 2,
  kTreeHole = 3,
  kTreePointCloud = 5,
  kTreeDSM = 6,
  kTreeDTM = 7,
  kTreeHolesRoot = 12,
};

// Icons of the pane's strip, by index.
enum ProjectTreeIcon : int {
  kIconOverview = 0,
  kIconOverviewMissing,
  kIconAreasRoot,
  kIconHolesRoot,
  kIconArea,  // an area without reconstruction results
  kIconHole,
  kIconDSM,
  kIconPointCloud,
  kIconDTM,
  kIconAreaReconstructed,  // results, no grid yet
  kIconAreaWithDSM,
  kIconAreaWithDTM,
  kIconAreaWithDSMAndDTM,
  kIconAreaComplete,  // point cloud, DSM and DTM
  kProjectTreeIconCount
};

struct ProjectTreeNode {
  int kind = 0;
  CString text;
  int parent = -1;  // index of the parent node, -1 at the root
  bool hasCheckBox = false;
  bool checked = false;
  int icon = 0;
};

// The nodes in insertion order (a parent always before its children); empty without a document.
std::vector<ProjectTreeNode> BuildProjectTree(const CLadrimoDoc* document);
