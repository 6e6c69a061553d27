/*
 * Stores what the application menu shows besides the panel's own elements: the recent list's label
 * and width, and the bottom row, which it owns.
 */
#include "platform/mfc-ui/CMFCRibbonMainPanel.h"

CMFCRibbonMainPanel::CMFCRibbonMainPanel() : CMFCRibbonPanel("") {}

CMFCRibbonMainPanel::~CMFCRibbonMainPanel() = default;

void CMFCRibbonMainPanel::AddRecentFilesList(const char* label, int width) {
  m_recentLabel = label;
  // A width above 0 marks the list as present, so zero or less becomes 300.
  m_recentWidth = width > 0 ? width : 300;
}

void CMFCRibbonMainPanel::AddToBottom(CMFCRibbonBaseElement* element) {
  if (!element) return;
  element->SetParentPanel(this);
  m_bottom.emplace_back(element);
}

CMFCRibbonBaseElement* CMFCRibbonMainPanel::GetBottomElement(int index) const {
  if (index < 0 || index >= GetBottomCount()) return nullptr;
  return m_bottom[static_cast<std::size_t>(index)].get();
}
