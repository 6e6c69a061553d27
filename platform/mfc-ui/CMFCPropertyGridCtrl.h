// A property grid, MFC's CMFCPropertyGridCtrl: groups of named values in two columns, edited in
// place (text, a choice of options, a colour), with a description area under the list that tells
// the selected property's name and help text, and a small toolbar to sort the properties
// alphabetically or show them by group and to expand every group.
//
// After the user changes a value, the change handler (the owner's AFX_WM_PROPERTY_CHANGED) gets
// the property with its new value and answers 0 (accepted or ignored) or -1 (refused); the value
// stays shown as typed either way, as in the Windows control: the handler writes a fallback into
// the property itself when it wants one shown. With MarkModifiedProperties, values that differ
// from the original value show in bold. A name or value too long for its column is shortened in
// the middle (names that begin alike stay apart) and shows whole in its tool tip.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/mfc-ui/CMFCPropertyGridProperty.h"

class QLabel;
class QResizeEvent;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class CMFCPropertyGridCtrl : public QWidget {
  Q_OBJECT

 public:
  using PropertyChangedHandler = std::function<LRESULT(CMFCPropertyGridProperty* property)>;

  explicit CMFCPropertyGridCtrl(QWidget* parent = nullptr);
  ~CMFCPropertyGridCtrl() override;

  // Adds a top-level property or group (taken over); returns its index.
  int AddProperty(CMFCPropertyGridProperty* property, BOOL redraw = TRUE, BOOL adjustLayout = TRUE);
  void RemoveAll();
  int GetPropertyCount() const { return static_cast<int>(m_properties.size()); }
  CMFCPropertyGridProperty* GetProperty(int index) const;
  CMFCPropertyGridProperty* FindItemByData(DWORD_PTR data, BOOL searchSubItems = TRUE) const;
  // The property with the name (groups searched too); null when none.
  CMFCPropertyGridProperty* FindItemByName(const char* name) const;

  CMFCPropertyGridProperty* GetCurSel() const;
  void SetCurSel(CMFCPropertyGridProperty* property);

  void EnableHeaderCtrl(BOOL enable = TRUE, const char* left = "Property", const char* right = "Value");
  void EnableDescriptionArea(BOOL enable = TRUE);
  void EnableToolBar(BOOL enable = TRUE);
  void SetVSDotNetLook(BOOL set = TRUE) { m_dotNetLook = set; }
  void MarkModifiedProperties(BOOL mark = TRUE, BOOL redraw = TRUE);
  void SetAlphabeticMode(BOOL alphabetic = TRUE);
  BOOL IsAlphabeticMode() const { return m_alphabetic; }
  void ExpandAll(BOOL expand = TRUE);

  void SetPropertyChangedHandler(PropertyChangedHandler handler) { m_changed = std::move(handler); }

  // Changes the value as the user's edit does: sets it and calls the change handler, whose result
  // it returns (0 without a handler). Nothing happens (and 0 is returned) for a disabled property.
  LRESULT EditValue(CMFCPropertyGridProperty* property, const char* value);

  // Called by the properties when they change.
  void RefreshProperty(CMFCPropertyGridProperty* property);
  void RebuildItems();

  QTreeWidget* GetTree() const { return m_tree; }
  // The text of the description area.
  QString GetDescriptionText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sizes the name column to the names shown, within limits of the list's width (at each resize).
  void FitNameColumn();
  void AddItems(CMFCPropertyGridProperty* property, QTreeWidgetItem* parent);
  void ShowItem(QTreeWidgetItem* item, CMFCPropertyGridProperty* property);
  void UpdateDescription();
  QTreeWidgetItem* ItemOf(const CMFCPropertyGridProperty* property) const;
  void CollectValues(CMFCPropertyGridProperty* property,
                     std::vector<CMFCPropertyGridProperty*>& values) const;

  std::vector<std::unique_ptr<CMFCPropertyGridProperty>> m_properties;
  QTreeWidget* m_tree;
  QLabel* m_description;
  QWidget* m_toolBar;
  QToolButton* m_sortButton;
  PropertyChangedHandler m_changed;
  BOOL m_alphabetic = FALSE;
  BOOL m_markModified = FALSE;
  BOOL m_dotNetLook = FALSE;
};
