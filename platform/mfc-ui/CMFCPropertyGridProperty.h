// One item of a property grid, MFC's CMFCPropertyGridProperty: a group (a name with sub-items)
// or a value property (a name, a value shown and edited as text, a description, options).
//
// Options make the value a choice: with editing allowed the text may also be typed freely, with
// editing forbidden only an option can be chosen. A property that allows no editing and has no
// options is read-only. Enable(FALSE) greys it out and forbids any change.
// The grid control owns the properties added to it (and a group its sub-items).
#pragma once

#include <QColor>
#include <memory>
#include <vector>

#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

class CMFCPropertyGridCtrl;

class CMFCPropertyGridProperty {
 public:
  // A group.
  explicit CMFCPropertyGridProperty(const char* groupName, DWORD_PTR data = 0);
  // A value property.
  CMFCPropertyGridProperty(const char* name, const char* value, const char* description = nullptr,
                           DWORD_PTR data = 0);
  virtual ~CMFCPropertyGridProperty();
  CMFCPropertyGridProperty(const CMFCPropertyGridProperty&) = delete;
  CMFCPropertyGridProperty& operator=(const CMFCPropertyGridProperty&) = delete;

  BOOL IsGroup() const { return m_isGroup; }
  const CString& GetName() const { return m_name; }
  void SetName(const char* name);
  const CString& GetDescription() const { return m_description; }
  void SetDescription(const char* description) { m_description = description; }
  DWORD_PTR GetData() const { return m_data; }
  void SetData(DWORD_PTR data) { m_data = data; }

  // The value as text.
  virtual CString GetValue() const { return m_value; }
  virtual void SetValue(const char* value);
  const CString& GetOriginalValue() const { return m_originalValue; }
  void SetOriginalValue(const char* value);
  BOOL IsModified() const { return GetValue() != m_originalValue; }

  BOOL AddOption(const char* option, BOOL insertUnique = TRUE);
  void RemoveAllOptions() { m_options.RemoveAll(); }
  int GetOptionCount() const { return static_cast<int>(m_options.GetSize()); }
  CString GetOption(int index) const;

  void AllowEdit(BOOL allow = TRUE) { m_allowEdit = allow; }
  BOOL IsAllowEdit() const { return m_allowEdit; }
  void Enable(BOOL enable = TRUE);
  BOOL IsEnabled() const { return m_enabled; }
  void Show(BOOL show = TRUE, BOOL adjustLayout = TRUE);
  BOOL IsVisible() const { return m_visible; }
  void Expand(BOOL expand = TRUE);
  BOOL IsExpanded() const { return m_expanded; }

  // Sub-items (of a group, or of a value property that groups further values).
  BOOL AddSubItem(CMFCPropertyGridProperty* property);  // taken over
  int GetSubItemsCount() const { return static_cast<int>(m_subItems.size()); }
  CMFCPropertyGridProperty* GetSubItem(int index) const;
  CMFCPropertyGridProperty* GetParent() const { return m_parent; }

  // The value's picture in the grid (a colour swatch for colour properties).
  virtual QColor GetSwatchColor() const { return QColor(); }

  // Repaints the property in its grid.
  void Redraw();
  CMFCPropertyGridCtrl* GetGrid() const { return m_grid; }

 private:
  friend class CMFCPropertyGridCtrl;
  void SetGrid(CMFCPropertyGridCtrl* grid);

  BOOL m_isGroup;
  CString m_name;
  CString m_value;
  CString m_originalValue;
  CString m_description;
  DWORD_PTR m_data;
  CStringArray m_options;
  BOOL m_allowEdit = TRUE;
  BOOL m_enabled = TRUE;
  BOOL m_visible = TRUE;
  BOOL m_expanded = TRUE;
  std::vector<std::unique_ptr<CMFCPropertyGridProperty>> m_subItems;
  CMFCPropertyGridProperty* m_parent = nullptr;
  CMFCPropertyGridCtrl* m_grid = nullptr;
};
