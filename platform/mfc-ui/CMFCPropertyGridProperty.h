// One entry of a property grid (MFC's CMFCPropertyGridProperty): a group of properties, or a
// property with a name, a value shown and edited as text, an optional list of options (a drop-down;
// AllowEdit decides whether other text may be typed), a description shown in the grid's
// description area, and enabled and shown states.
//
// A property belongs to its group, a group to its grid (CMFCPropertyGridCtrl::AddProperty), which
// deletes them. Values set by code are the property's original values; a value the user edits
// differs from it and is marked (bold) when the grid marks modified properties.
// User-interface thread only.
#pragma once

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CMFCPropertyGridCtrl;
class QTreeWidgetItem;

class CMFCPropertyGridProperty {
 public:
  // A group.
  explicit CMFCPropertyGridProperty(const char* groupName);
  // A property with a text value.
  CMFCPropertyGridProperty(const char* name, const char* value, const char* description = nullptr);
  virtual ~CMFCPropertyGridProperty();
  CMFCPropertyGridProperty(const CMFCPropertyGridProperty&) = delete;
  CMFCPropertyGridProperty& operator=(const CMFCPropertyGridProperty&) = delete;

  BOOL IsGroup() const { return m_group; }
  const CString& GetName() const { return m_name; }
  const CString& GetDescription() const { return m_description; }

  // Groups: the sub-items (taken over).
  BOOL AddSubItem(CMFCPropertyGridProperty* property);
  int GetSubItemsCount() const { return static_cast<int>(m_subItems.size()); }
  CMFCPropertyGridProperty* GetSubItem(int index) const;
  CMFCPropertyGridProperty* GetParent() const { return m_parent; }

  // The value as text. SetValue sets it as the original value (not modified).
  virtual CString GetValue() const { return m_value; }
  virtual void SetValue(const char* value);
  BOOL IsModified() const { return m_value != m_original; }

  // The drop-down options; with AllowEdit(FALSE) only an option can be chosen, and a property
  // without options cannot be edited at all.
  BOOL AddOption(const char* option);
  void RemoveAllOptions() { m_options.clear(); }
  const std::vector<CString>& GetOptions() const { return m_options; }
  void AllowEdit(BOOL allow = TRUE) { m_allowEdit = allow; }
  BOOL IsAllowEdit() const { return m_allowEdit; }
  // Whether the user can change the value: enabled, and editable text or options.
  BOOL IsEditable() const;

  void Enable(BOOL enable = TRUE);
  BOOL IsEnabled() const { return m_enabled; }
  // Shows or hides the property (a group with its sub-items).
  void Show(BOOL show = TRUE, BOOL adjustLayout = TRUE);
  BOOL IsVisible() const { return m_visible; }
  void Redraw();

  // Colour properties (CMFCPropertyGridColorProperty) answer TRUE.
  virtual BOOL IsColorProperty() const { return FALSE; }

 protected:
  friend class CMFCPropertyGridCtrl;

  // What the user did: the value becomes text (an edit of the grid). Returns TRUE when it changed.
  virtual BOOL OnEdit(const char* text);
  // Shows the state in the grid's item.
  virtual void UpdateItem();
  void SetOwner(CMFCPropertyGridCtrl* owner);

  CMFCPropertyGridCtrl* m_owner = nullptr;
  CMFCPropertyGridProperty* m_parent = nullptr;
  QTreeWidgetItem* m_item = nullptr;
  CString m_value;
  CString m_original;

 private:
  bool m_group;
  CString m_name;
  CString m_description;
  std::vector<CMFCPropertyGridProperty*> m_subItems;
  std::vector<CString> m_options;
  BOOL m_allowEdit = TRUE;
  BOOL m_enabled = TRUE;
  BOOL m_visible = TRUE;
};
