/*
 * Holds the property groups of a pane's grid and passes them to the grid control. A derived class
 * fills m_Groups and m_Properties before SetOwner is called, since SetOwner adds the groups to the
 * owner's control at once. From then on m_InControl is set and the destructor leaves the groups
 * alone.
 */
#include "app/shell/panes/CBasePropertyGrid.h"

#include "app/shell/panes/CPropertiesWnd.h"
#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"
#include "platform/mfc-ui/CMFCPropertyGridProperty.h"

CBasePropertyGrid::~CBasePropertyGrid() {
  if (!m_InControl) {
    for (CMFCPropertyGridProperty* group : m_Groups) delete group;
  }
}

void CBasePropertyGrid::SetOwner(CPropertiesWnd* owner) {
  m_pOwner = owner;
  if (owner) AddToGrid(nullptr);
}

void CBasePropertyGrid::AddToGrid(CMFCPropertyGridCtrl* grid) {
  // A null grid stands for the owner's control; with no owner either, nothing is added and the
  // groups stay with this object.
  if (!grid && m_pOwner) grid = m_pOwner->GetGridCtrl();
  if (!grid) return;
  for (CMFCPropertyGridProperty* group : m_Groups) grid->AddProperty(group);
  m_InControl = true;
}

CMFCPropertyGridProperty* CBasePropertyGrid::FindProperty(const char* name) const {
  for (CMFCPropertyGridProperty* property : m_Properties) {
    if (property->GetName() == name) return property;
  }
  // Callers such as ShowValue use the result without a check, so the name has to match a row
  // exactly.
  return nullptr;
}

void CBasePropertyGrid::ShowValue(CMFCPropertyGridProperty* property, const char* value) {
  property->SetValue(value);
  // With the original value set too, a value that was merely loaded does not count as changed by
  // the user.
  property->SetOriginalValue(value);
}

void CBasePropertyGrid::Show(BOOL show) {
  for (CMFCPropertyGridProperty* group : m_Groups) group->Show(show);
}
