// The panel of the application button's menu, MFC's CMFCRibbonMainPanel: its commands in a
// column (large icons), the list of recent documents beside them, and buttons at the bottom
// ("Exit").
#pragma once

#include "platform/mfc-ui/CMFCRibbonPanel.h"

class CMFCRibbonMainPanel : public CMFCRibbonPanel {
 public:
  CMFCRibbonMainPanel();
  ~CMFCRibbonMainPanel() override;

  // Shows the recent files of the application under the label, the list width pixels wide.
  void AddRecentFilesList(const char* label, int width = 300);
  // Appends a button to the row at the bottom and takes it over.
  void AddToBottom(CMFCRibbonBaseElement* element);

  BOOL HasRecentFilesList() const { return m_recentWidth > 0; }
  const CString& GetRecentFilesLabel() const { return m_recentLabel; }
  int GetRecentFilesWidth() const { return m_recentWidth; }
  int GetBottomCount() const { return static_cast<int>(m_bottom.size()); }
  CMFCRibbonBaseElement* GetBottomElement(int index) const;

  // The elements of the column, for the menu.
  using CMFCRibbonPanel::Elements;

 private:
  CString m_recentLabel;
  int m_recentWidth = 0;
  std::vector<std::unique_ptr<CMFCRibbonBaseElement>> m_bottom;
};
