// What the two grids of the properties pane share: the owner pane, and the groups they add to its
// grid control (which owns them once added).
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

 protected:
  // The groups, in order; the control owns them once added, the grid before.
  std::vector<CMFCPropertyGridProperty*> m_Groups;
  bool m_InControl = false;
  CPropertiesWnd* m_pOwner = nullptr;
};
