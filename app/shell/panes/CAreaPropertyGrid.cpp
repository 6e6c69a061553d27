/*
 * Builds the property rows for an area and fills them from the area object. BuildProperties
 * creates one group, registers its rows in the lists of the base class and leaves them empty.
 * LoadFromObject later finds the rows by their names, so a name has to be the same in both
 * methods.
 */
#include "app/shell/panes/CAreaPropertyGrid.h"

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CReconstructionArea.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/CMFCPropertyGridProperty.h"

namespace {

const char* const kAreaTypes[] = {"Add", "Subtract", "FixedZ"};

}  // namespace

CAreaPropertyGrid::CAreaPropertyGrid() { BuildProperties(); }

void CAreaPropertyGrid::BuildProperties() {
  m_Groups.clear();
  m_Properties.clear();
  // The new group is not in the control yet. Until AddToGrid passes it on, the base class
  // destructor is the one to delete it.
  m_InControl = false;
  auto* group = new CMFCPropertyGridProperty("General");
  m_Groups.push_back(group);
  // Puts a row into the group for display and into m_Properties for FindProperty and Enable, which
  // do not walk through the groups.
  auto add = [&](CMFCPropertyGridProperty* property) {
    group->AddSubItem(property);
    m_Properties.push_back(property);
    return property;
  };
  add(new CMFCPropertyGridProperty("Area ID", ""))->AllowEdit(FALSE);
  CMFCPropertyGridProperty* templateName = add(new CMFCPropertyGridProperty("Template name", ""));
  // Without a current application the row is still made, just with no templates to choose from.
  if (CLadrimoAppModel* app = CLadrimoAppModel::GetCurrent()) {
    for (auto* pair = app->m_Templates.PGetFirstAssoc(); pair; pair = app->m_Templates.PGetNextAssoc(pair)) {
      templateName->AddOption(pair->key);
    }
  }
  templateName->AllowEdit(TRUE);
  CMFCPropertyGridProperty* type = add(new CMFCPropertyGridProperty("Area Type", ""));
  for (const char* option : kAreaTypes) type->AddOption(option);
  type->AllowEdit(FALSE);
  CMFCPropertyGridProperty* enabled = add(new CMFCPropertyGridProperty("Enabled", ""));
  enabled->AddOption("false");
  enabled->AddOption("true");
  enabled->AllowEdit(FALSE);
  add(new CMFCPropertyGridProperty("Area", ""))->AllowEdit(FALSE);
}

void CAreaPropertyGrid::Rebuild() { BuildProperties(); }

void CAreaPropertyGrid::LoadFromObject(CObject* object) {
  auto* area = dynamic_cast<CReconstructionArea*>(object);
  // An object of another kind, or null, leaves the values shown as they were.
  if (!area) return;
  ShowValue(FindProperty("Area ID"), area->m_Name);
  ShowValue(FindProperty("Template name"), area->m_TemplateName);
  const int type = area->m_Type;
  // A type outside 0 to 2 shows as empty text, which also keeps the index inside the table; 1
  // shows "Subtract".
  ShowValue(FindProperty("Area Type"), type >= 0 && type <= 2 ? kAreaTypes[type] : "");
  ShowValue(FindProperty("Enabled"), area->m_Enabled ? "true" : "false");
  CString surface;
  // The outline's area is divided by a million to turn square metres into square kilometres:
  // 2500000 shows as "2.50 (km^2)". An area without an outline shows 0.00.
  surface.Format("%.2f (km^2)", area->m_hOutline ? CadPlineGetArea(area->m_hOutline) / 1000000.0 : 0.0);
  ShowValue(FindProperty("Area"), surface);
}

void CAreaPropertyGrid::Enable(BOOL enable) {
  for (CMFCPropertyGridProperty* property : m_Properties) property->Enable(enable);
}

LRESULT CAreaPropertyGrid::OnPropertyChanged(WPARAM /*wParam*/, CMFCPropertyGridProperty* /*property*/) {
  return 0;
}
