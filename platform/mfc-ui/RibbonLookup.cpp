/*
 * Walks the bar's categories in order and compares names exactly; FindRibbonElement builds on
 * FindRibbonPanel, so a null bar or name gives null from both.
 */
#include "platform/mfc-ui/RibbonLookup.h"

#include "platform/mfc-ui/CMFCRibbonBar.h"

CMFCRibbonPanel* FindRibbonPanel(const CMFCRibbonBar* bar, const char* panelName, const char* categoryName) {
  if (!bar || !panelName || !categoryName) return nullptr;
  for (int c = 0; c < bar->GetCategoryCount(); ++c) {
    CMFCRibbonCategory* category = bar->GetCategory(c);
    if (category->GetName() != categoryName) continue;
    if (CMFCRibbonPanel* panel = category->FindPanelByName(panelName)) return panel;
  }
  return nullptr;
}

CMFCRibbonBaseElement* FindRibbonElement(const CMFCRibbonBar* bar, int index, const char* panelName,
                                         const char* categoryName) {
  // The index is not checked here but handed to the panel's GetElement as it is.
  CMFCRibbonPanel* panel = FindRibbonPanel(bar, panelName, categoryName);
  return panel ? panel->GetElement(index) : nullptr;
}
