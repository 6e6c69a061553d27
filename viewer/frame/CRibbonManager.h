// The ribbon of the viewer's main frame: the bar, its application button and its two image lists
// (16 and 32 pixels); BuildViewerRibbon fills them.
#pragma once

#include "platform/mfc-ui/CMFCRibbonApplicationButton.h"
#include "platform/mfc-ui/CMFCToolBarImages.h"
#include "platform/mfc/CObject.h"

class CMFCRibbonBar;

class CRibbonManager : public CObject {
 public:
  CRibbonManager();
  ~CRibbonManager() override;
  CRibbonManager(const CRibbonManager&) = delete;
  CRibbonManager& operator=(const CRibbonManager&) = delete;

  CMFCRibbonBar* m_wndRibbonBar;  // the frame owns it once it is created in it
  CMFCRibbonApplicationButton m_MainButton;
  CMFCToolBarImages m_PanelImages;
  CMFCToolBarImages m_PanelLargeImages;
};
