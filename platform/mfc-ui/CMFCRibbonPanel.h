// A panel of a ribbon category, MFC's CMFCRibbonPanel: a named group of elements, in the order
// they were added (separators and labels count as elements), shown with the name as its caption.
// The panel owns its elements.
#pragma once

#include <QIcon>
#include <memory>
#include <vector>

#include "platform/mfc-ui/CMFCRibbonBaseElement.h"

class CMFCRibbonCategory;

class CMFCRibbonPanel {
 public:
  explicit CMFCRibbonPanel(const char* name, const QIcon& icon = QIcon());
  virtual ~CMFCRibbonPanel();
  CMFCRibbonPanel(const CMFCRibbonPanel&) = delete;
  CMFCRibbonPanel& operator=(const CMFCRibbonPanel&) = delete;

  // Appends the element and takes it over.
  void Add(CMFCRibbonBaseElement* element);
  void AddSeparator();

  int GetCount() const { return static_cast<int>(m_elements.size()); }
  // The element at the index in the order added; null outside the list.
  CMFCRibbonBaseElement* GetElement(int index) const;
  // The first element with the command id; null when none.
  CMFCRibbonBaseElement* FindByID(UINT id) const;

  const CString& GetName() const { return m_name; }
  CMFCRibbonCategory* GetParentCategory() const { return m_category; }
  void SetParentCategory(CMFCRibbonCategory* category) { m_category = category; }

  // Makes the panel's widget: its elements in columns (a large element per column, small ones
  // up to three high) over the caption.
  virtual QWidget* CreateWidget(CMFCRibbonBar* bar, QWidget* parent);

 protected:
  const std::vector<std::unique_ptr<CMFCRibbonBaseElement>>& Elements() const { return m_elements; }
  void Changed();

 private:
  CString m_name;
  QIcon m_icon;
  std::vector<std::unique_ptr<CMFCRibbonBaseElement>> m_elements;
  CMFCRibbonCategory* m_category = nullptr;
};
