// A category (tab) of the ribbon, MFC's CMFCRibbonCategory: a name, the small (16-pixel) and
// large (32-pixel) image lists of its buttons, and its panels in order. The category owns its
// panels; the ribbon bar owns its categories.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc-ui/CMFCRibbonPanel.h"
#include "platform/mfc-ui/CMFCToolBarImages.h"

class CMFCRibbonBar;
class CMFCRibbonMainPanel;

class CMFCRibbonCategory {
 public:
  CMFCRibbonCategory(CMFCRibbonBar* bar, const char* name, const CMFCToolBarImages& smallImages,
                     const CMFCToolBarImages& largeImages);
  ~CMFCRibbonCategory();
  CMFCRibbonCategory(const CMFCRibbonCategory&) = delete;
  CMFCRibbonCategory& operator=(const CMFCRibbonCategory&) = delete;

  CMFCRibbonPanel* AddPanel(const char* name, const QIcon& icon = QIcon());
  // The application menu's panel (the main category has exactly one).
  CMFCRibbonMainPanel* AddMainPanel();

  int GetPanelCount() const { return static_cast<int>(m_panels.size()); }
  CMFCRibbonPanel* GetPanel(int index) const;
  // The first panel of that name (case counts); null when none.
  CMFCRibbonPanel* FindPanelByName(const char* name) const;

  const CString& GetName() const { return m_name; }
  const CMFCToolBarImages& GetImages(bool large) const { return large ? m_largeImages : m_smallImages; }
  CMFCRibbonBar* GetParentRibbonBar() const { return m_bar; }

 private:
  CMFCRibbonBar* m_bar;
  CString m_name;
  CMFCToolBarImages m_smallImages;
  CMFCToolBarImages m_largeImages;
  std::vector<std::unique_ptr<CMFCRibbonPanel>> m_panels;
};
