// The project tree pane "Vorl Manager" of a project frame: the raster overview, the areas with
// their DSM, point cloud and DTM, and the holes (ProjectTree), with check boxes that show and hide
// them (and enable or disable areas for the all-areas runs), and a context menu per node kind
// whose commands start the product runs, open the viewer and the reports, remove products and
// areas, change an area's template and export points and grids.
//
// Areas are found again by name from the node's text (its parent's or grandparent's for a DSM,
// DTM or point cloud node); a node whose area is gone makes a command do nothing. Commands that
// change the project save it and rebuild the tree (Refresh) as the table in the .cpp says.
// Without a document every handler does nothing.
// User-interface thread only.
#pragma once

#include <filesystem>

#include "app/shell/exports/CloudPointExport.h"
#include "app/shell/exports/GridExport.h"
#include "platform/mfc-ui/CDockablePane.h"
#include "platform/mfc/CString.h"

class CLadrimoDoc;
class CMenu;
class CReconstructionArea;
class QTreeWidget;
class QTreeWidgetItem;

class COutResultView : public CDockablePane {
  Q_OBJECT

 public:
  COutResultView();
  ~COutResultView() override;

  // The frame's project (null while it has none); the document's open, new and close set it.
  void SetDocument(CLadrimoDoc* document) { m_pDocument = document; }
  CLadrimoDoc* GetDocument() const { return m_pDocument; }

  // Rebuilds the tree from the project ("Areas" expanded, "Holes" collapsed).
  void Refresh();
  // The "Raster Overview" box (0 or 1).
  void SetOverviewCheck(int check);

  QTreeWidget* GetTree() const { return m_pTree; }
  // The node of kind (ProjectTreeKind) with the text (and parent text, when given); null when none.
  QTreeWidgetItem* FindNode(int kind, const char* text, const char* parentText = nullptr) const;
  static int KindOf(const QTreeWidgetItem* item);
  // The context menu of a node kind, as the application registered it at start (menus "OutputRoot",
  // "OutputArea", ...); null for kinds without one.
  static const CMenu* MenuOfKind(int kind);
  // Makes the node the selected one (as a right click does).
  void SelectNode(QTreeWidgetItem* item);

  // The handlers of the commands (the context menus reach them through the command route).
  void OnDrawArea();
  void OnDrawHole();
  void OnShowAllItems(bool show);
  void OnShowAllHoles(bool show);
  void OnReconstruct();
  void OnBuildArea();
  void OnBuildDSM();
  void OnBuildDTM();
  void OnGenerateDSM();
  void OnGenerateDTM();
  void OnExtractGround();
  void OnChangeTemplate();
  void OnResetArea();
  void OnRemoveArea();
  void OnRemoveHole();
  void OnViewAreaBuildReport();
  void OnViewReport();
  void OnBuildRasterOverview();
  void OnBuildPointCloud();
  void OnRemoveDSM();
  void OnRemoveDTM();
  void OnViewPointCloud();
  void OnRemovePointCloud();
  void OnViewBuildReport();
  void OnTrueOrthoPhoto();
  void OnExportPoints(PointListFormat format);
  void OnExportGTiff();
  void OnExportAsciiGrid();

 protected:
  int OnCreate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RegisterCommands();
  void RegisterUpdateHandlers();
  void OnItemChanged(QTreeWidgetItem* item, int column);
  void OnItemClicked(QTreeWidgetItem* item);
  void OnItemDoubleClicked(QTreeWidgetItem* item);
  void ShowContextMenu(const QPoint& viewportPosition, const QPoint& globalPosition);
  // The area of the selected node if it is one of the kinds (area node for 2 and 3, the parent
  // area for 6 and 7, the grandparent for 5).
  CReconstructionArea* SelectedArea(std::initializer_list<int> kinds) const;
  void SaveAndRefresh();
  // Rebuilds and expands the area's node again (after a command on its DSM or DTM node).
  void SaveRefreshAndExpand(const CString& areaName);
  void SetChecked(QTreeWidgetItem* item, bool checked);
  void StartPolyline(bool holes);
  void HighlightArea(CReconstructionArea* area);
  bool OpenReport(const std::filesystem::path& path);
  // The grid file of a DSM or DTM node, with the checks and messages of the grid exports; empty
  // when the export cannot go on.
  std::filesystem::path GridToExport();
  // An export's line in the session log: what was exported ("Area 'a' DSM") to which file, with
  // its outcome; a failure is also shown in a message.
  void LogExport(const CString& exported, const CString& target, const char* outcome);
  void ReportExport(const CString& exported, const CString& target, const char* failure);
  // The log line and the message of a grid export from the selected DSM or DTM node.
  void ReportGridExport(const CString& target, GridExportResult result);

  QTreeWidget* m_pTree = nullptr;
  CLadrimoDoc* m_pDocument = nullptr;
  QTreeWidgetItem* m_hAreasRoot = nullptr;
  QTreeWidgetItem* m_hHolesRoot = nullptr;
  bool m_Updating = false;
};
