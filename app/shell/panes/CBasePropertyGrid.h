// What the two grids of the properties pane share: the owner pane, the groups they add to its
// grid control (which owns them once added) and the properties in those groups.
// User-interface thread only.
#pragma once

#include <vector>

#include "app/shell/panes/IBasePropertyGrid.h"

class CBasePropertyGrid : public IBasePropertyGrid {
 public:
  ~CBasePropertyGrid() override;

  void SetOwner(CPropertiesWnd* owner) override;
  void AddToGrid(CMFCPropertyGridCtrl* grid) override;
  void Show(BOOL show) override;
  CPropertiesWnd* GetOwner() const { return m_pOwner; }

  // The property of that name (null when none), for the pane and tests.
  CMFCPropertyGridProperty* FindProperty(const char* name) const;

 protected:
  // A value as the grid shows an object: not an edit, so not marked as modified.
  static void ShowValue(CMFCPropertyGridProperty* property, const char* value);

  // The groups, in order; the control owns them once added, the grid before.
  std::vector<CMFCPropertyGridProperty*> m_Groups;
  // The properties of the groups, in the order of the grid.
  std::vector<CMFCPropertyGridProperty*> m_Properties;
  bool m_InControl = false;
  CPropertiesWnd* m_pOwner = nullptr;
};
