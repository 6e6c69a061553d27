// The properties pane of a project frame: the template selected in the templates pane or the area
// selected in the drawing or the project tree, each in its own property grid (CTemplatePropertyGrid,
// CAreaPropertyGrid) in one grid control, with a toolbar: expand all (ID_PROPERTIES_EXPAND_ALL),
// alphabetical order (ID_PROPERTIES_SORT, checked while on) and reset to defaults
// (ID_PROPERTIES_RESET_TO_DEFAULTS, the current grid's ResetToDefaults).
//
// To show an object: SelectGrid(id), GetCurrentGrid()->LoadFromObject(object), UpdateData(TRUE).
// The grid control's change notification goes to the current grid's OnPropertyChanged.
// User-interface thread only.
#pragma once

#include <map>

#include "app/shell/panes/CAreaPropertyGrid.h"
#include "app/shell/panes/CTemplatePropertyGrid.h"
#include "platform/mfc-ui/CDockablePane.h"

class CMFCPropertyGridCtrl;
class QToolBar;
class QAction;

class CPropertiesWnd : public CDockablePane {
  Q_OBJECT

 public:
  enum PropertyGridId { TemplateGrid = 0, AreaGrid = 1 };

  CPropertiesWnd();
  ~CPropertiesWnd() override;

  // Makes the grid current (the others hidden); nothing when it already is.
  void SelectGrid(PropertyGridId id);
  IBasePropertyGrid* GetCurrentGrid() const { return m_pCurrentGrid; }
  IBasePropertyGrid* GetGrid(PropertyGridId id) const;
  CTemplatePropertyGrid& GetTemplateGrid() { return m_TemplateGrid; }
  CAreaPropertyGrid& GetAreaGrid() { return m_AreaGrid; }
  CMFCPropertyGridCtrl* GetGridCtrl() const { return m_pGridCtrl; }
  // The frame that holds the pane.
  QWidget* GetFrame() const;

  // MFC's data exchange: the control shows what the grids hold.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

 protected:
  int OnCreate() override;

 private:
  void CreateToolBar();
  void OnSort();

  std::map<PropertyGridId, IBasePropertyGrid*> m_Grids;
  CMFCPropertyGridCtrl* m_pGridCtrl = nullptr;
  QToolBar* m_pToolBar = nullptr;
  QAction* m_pSortAction = nullptr;
  CTemplatePropertyGrid m_TemplateGrid;
  CAreaPropertyGrid m_AreaGrid;
  IBasePropertyGrid* m_pCurrentGrid = nullptr;
};
