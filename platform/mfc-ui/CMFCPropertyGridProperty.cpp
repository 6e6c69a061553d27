/*
 * Keeps the state of one grid item and reports changes to the grid it belongs to. Setters that
 * alter what is shown store the new state first and then call Redraw, which does nothing while
 * m_grid is null, so an item can be filled before it joins a grid.
 */
#include "platform/mfc-ui/CMFCPropertyGridProperty.h"

#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const char* groupName, DWORD_PTR data)
    : m_isGroup(TRUE), m_name(groupName), m_data(data) {}

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const char* name, const char* value,
                                                   const char* description, DWORD_PTR data)
    : m_isGroup(FALSE),
      m_name(name),
      m_value(value),
      m_originalValue(value),
      m_description(description),
      m_data(data) {}

CMFCPropertyGridProperty::~CMFCPropertyGridProperty() = default;

void CMFCPropertyGridProperty::SetName(const char* name) {
  m_name = name;
  Redraw();
}

void CMFCPropertyGridProperty::SetValue(const char* value) {
  m_value = value;
  Redraw();
}

void CMFCPropertyGridProperty::SetOriginalValue(const char* value) {
  m_originalValue = value;
  Redraw();
}

// With insertUnique, an option equal to a stored one is refused with FALSE; without it duplicates
// are kept.
BOOL CMFCPropertyGridProperty::AddOption(const char* option, BOOL insertUnique) {
  if (insertUnique) {
    for (INT_PTR i = 0; i < m_options.GetSize(); ++i) {
      if (m_options[i] == option) return FALSE;
    }
  }
  m_options.Add(option);
  return TRUE;
}

CString CMFCPropertyGridProperty::GetOption(int index) const {
  return index >= 0 && index < GetOptionCount() ? m_options[index] : CString();
}

void CMFCPropertyGridProperty::Enable(BOOL enable) {
  m_enabled = enable;
  Redraw();
}

// Overwrites the flags of the whole subtree: a sub-item hidden on its own shows again once its
// group is shown.
void CMFCPropertyGridProperty::Show(BOOL show, BOOL /*adjustLayout*/) {
  m_visible = show;
  for (const auto& item : m_subItems) item->Show(show);
  Redraw();
}

void CMFCPropertyGridProperty::Expand(BOOL expand) {
  m_expanded = expand;
  Redraw();
}

// A new sub-item changes the shape of the tree, so it needs RebuildItems, not Redraw. Parent and
// grid are set before the rebuild runs.
BOOL CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty* property) {
  if (!property) return FALSE;
  property->m_parent = this;
  property->SetGrid(m_grid);
  m_subItems.emplace_back(property);
  if (m_grid) m_grid->RebuildItems();
  return TRUE;
}

CMFCPropertyGridProperty* CMFCPropertyGridProperty::GetSubItem(int index) const {
  if (index < 0 || index >= GetSubItemsCount()) return nullptr;
  return m_subItems[static_cast<std::size_t>(index)].get();
}

void CMFCPropertyGridProperty::Redraw() {
  if (m_grid) m_grid->RefreshProperty(this);
}

// Recurses so that a group filled before it joins a grid hands the pointer to sub-items at any
// depth.
void CMFCPropertyGridProperty::SetGrid(CMFCPropertyGridCtrl* grid) {
  m_grid = grid;
  for (const auto& item : m_subItems) item->SetGrid(grid);
}
