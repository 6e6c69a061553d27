// A property grid (MFC's CMFCPropertyGridCtrl) on a QTreeWidget: groups of named properties with a
// value column, a description area under them, an alphabetical mode and expand-all.
//
// The value of an enabled property is edited in place: text in a line editor, options in a
// drop-down (editable when the property allows free text), a colour through an "Other" button
// with the colour dialog. When an edit changes a value the grid calls its change handler (MFC's
// AFX_WM_PROPERTY_CHANGED to the owner, with the grid's id as WPARAM); the handler's result is
// only reported: a refused value stays shown as typed, as the Windows grid keeps it.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/MfcTypes.h"

class CMFCPropertyGridProperty;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CMFCPropertyGridCtrl : public QWidget {
  Q_OBJECT

 public:
  using ChangeHandler = std::function<LRESULT(WPARAM id, CMFCPropertyGridProperty* property)>;

  explicit CMFCPropertyGridCtrl(QWidget* parent = nullptr, UINT id = 0);
  ~CMFCPropertyGridCtrl() override;

  UINT GetDlgCtrlID() const { return m_id; }

  // Adds a top-level property (a group, usually), taken over.
  int AddProperty(CMFCPropertyGridProperty* property);
  // Removes a top-level property without deleting it (the caller takes it back).
  BOOL RemoveProperty(CMFCPropertyGridProperty* property);
  void RemoveAll();
  int GetPropertyCount() const { return static_cast<int>(m_properties.size()); }
  CMFCPropertyGridProperty* GetProperty(int index) const;
  // The property (at any depth) of that name, null when none.
  CMFCPropertyGridProperty* FindItemByName(const char* name) const;

  void EnableHeaderCtrl(BOOL enable = TRUE, const char* left = "Property", const char* right = "Value");
  void EnableDescriptionArea(BOOL enable = TRUE);
  void SetVSDotNetLook(BOOL on = TRUE);
  void MarkModifiedProperties(BOOL mark = TRUE);
  BOOL IsMarkModifiedProperties() const { return m_markModified; }
  void SetAlphabeticMode(BOOL alphabetic = TRUE);
  BOOL IsAlphabeticMode() const { return m_alphabetic; }
  void ExpandAll(BOOL expand = TRUE);

  void SetChangeHandler(ChangeHandler handler) { m_changeHandler = std::move(handler); }

  // An edit as the user makes it (the value typed or chosen): sets the value and, when it changed,
  // calls the change handler. The handler's result; 0 when the value did not change or the
  // property cannot be edited.
  LRESULT EditProperty(CMFCPropertyGridProperty* property, const char* text);

  // The description area's text (name and description of the current property).
  CString GetDescriptionText() const;
  QTreeWidget* GetTree() const { return m_tree; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class CMFCPropertyGridProperty;
  friend class CPropertyGridDelegate;

  void Attach(CMFCPropertyGridProperty* property, QTreeWidgetItem* parentItem);
  void Detach(CMFCPropertyGridProperty* property);
  void LayOut();
  void OnCurrentItemChanged(QTreeWidgetItem* item);
  LRESULT NotifyChange(CMFCPropertyGridProperty* property);
  static CMFCPropertyGridProperty* PropertyOf(const QTreeWidgetItem* item);
  void CollectLeaves(CMFCPropertyGridProperty* property, std::vector<CMFCPropertyGridProperty*>& leaves) const;

  UINT m_id;
  QTreeWidget* m_tree = nullptr;
  QLabel* m_description = nullptr;
  std::vector<CMFCPropertyGridProperty*> m_properties;
  ChangeHandler m_changeHandler;
  BOOL m_markModified = FALSE;
  BOOL m_alphabetic = FALSE;
};
