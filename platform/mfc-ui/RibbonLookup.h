// Finding a ribbon's panels and elements by name and position, as the frames' code does to reach
// its sliders ("element 4 of the panel 'Cloud Management' of the category 'Main'").
#pragma once

#include "platform/mfc/MfcTypes.h"

class CMFCRibbonBar;
class CMFCRibbonBaseElement;
class CMFCRibbonPanel;

// The first panel named panelName (case counts) of the first category, in the bar's order, that
// is named categoryName and holds such a panel; a category of that name without the panel does
// not end the search. Null when there is none or no bar.
CMFCRibbonPanel* FindRibbonPanel(const CMFCRibbonBar* bar, const char* panelName, const char* categoryName);

// The element at position index of that panel, counting every element in the order added
// (separators and labels included); null when the panel is not found or the index is outside.
CMFCRibbonBaseElement* FindRibbonElement(const CMFCRibbonBar* bar, int index, const char* panelName,
                                         const char* categoryName);
