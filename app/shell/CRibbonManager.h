// The ribbon of Ladrimo's main frame: the ribbon bar, its application button and the two image
// lists (16 and 32 pixels) of its buttons. Create builds the whole ribbon: the application menu,
// the categories "Main" (panels "WorkFlow", "Tools", "Help") and "View" (panels "Toggle Layers
// View", "Windows") and the "Visual Styles" button at the right of the tab row.
#pragma once

#include "platform/mfc-ui/CMFCRibbonApplicationButton.h"
#include "platform/mfc-ui/CMFCToolBarImages.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/MfcTypes.h"

class CMDIFrameWndEx;
class CMFCRibbonBar;

class CRibbonManager : public CObject {
 public:
  CRibbonManager();
  ~CRibbonManager() override;
  CRibbonManager(const CRibbonManager&) = delete;
  CRibbonManager& operator=(const CRibbonManager&) = delete;

  // Builds the ribbon in the frame; FALSE without a frame or when the bar cannot be created.
  BOOL Create(CMDIFrameWndEx* frame);

  CMFCRibbonBar* GetRibbonBar() const { return m_pRibbonBar; }

  // The images of the ribbon's buttons by their index, 16 or 32 pixels.
  static CMFCToolBarImages LoadImages();

 private:
  CMFCRibbonBar* m_pRibbonBar;  // the frame owns it once created in it
  CMFCRibbonApplicationButton m_MainButton;
  CMFCToolBarImages m_PanelImages;
  CMFCToolBarImages m_PanelLargeImages;
};
