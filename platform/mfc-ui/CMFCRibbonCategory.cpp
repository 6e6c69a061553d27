/*
 * Owns the panels of one tab in the order they were added, and links each to itself. Through that
 * link a panel reaches the bar to request a layout, and its buttons find their image lists. The
 * pointers handed out stay valid while the category lives, since growing the vector moves only the
 * owning pointers.
 */
#include "platform/mfc-ui/CMFCRibbonCategory.h"

#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonMainPanel.h"

CMFCRibbonCategory::CMFCRibbonCategory(CMFCRibbonBar* bar, const char* name,
                                       const CMFCToolBarImages& smallImages,
                                       const CMFCToolBarImages& largeImages)
    : m_bar(bar), m_name(name), m_smallImages(smallImages), m_largeImages(largeImages) {}

CMFCRibbonCategory::~CMFCRibbonCategory() = default;

CMFCRibbonPanel* CMFCRibbonCategory::AddPanel(const char* name, const QIcon& icon) {
  m_panels.push_back(std::make_unique<CMFCRibbonPanel>(name, icon));
  m_panels.back()->SetParentCategory(this);
  if (m_bar) m_bar->ScheduleLayout();
  return m_panels.back().get();
}

// Unlike AddPanel, this schedules no layout. The raw pointer is taken before the move, which
// empties the local owner.
CMFCRibbonMainPanel* CMFCRibbonCategory::AddMainPanel() {
  auto panel = std::make_unique<CMFCRibbonMainPanel>();
  CMFCRibbonMainPanel* mainPanel = panel.get();
  panel->SetParentCategory(this);
  m_panels.push_back(std::move(panel));
  return mainPanel;
}

// An index out of range gives null.
CMFCRibbonPanel* CMFCRibbonCategory::GetPanel(int index) const {
  if (index < 0 || index >= GetPanelCount()) return nullptr;
  return m_panels[static_cast<std::size_t>(index)].get();
}

CMFCRibbonPanel* CMFCRibbonCategory::FindPanelByName(const char* name) const {
  for (const auto& panel : m_panels) {
    if (panel->GetName() == name) return panel.get();
  }
  return nullptr;
}
