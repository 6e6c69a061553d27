// The viewer's main window: tabbed cloud folders under a ribbon, and a status bar with the
// progress bar and the coordinates under the mouse.
#pragma once

#include "platform/mfc-ui/CMDIFrameWndEx.h"
#include "platform/mfc-ui/CMFCStatusBar.h"
#include "viewer/frame/CRibbonManager.h"
#include "viewer/view/CViewerFrameServices.h"

class CMFCRibbonBaseElement;
class CMFCRibbonPanel;
class CStatusProgressBar;

// The frame serves the views (CViewerFrameServices): the progress bar of pane 0, pane 1 for the
// coordinates and the sliders of "Cloud Management". Closing the program is refused while a view
// loads or rebuilds; a close that arrives while a view operation is still on the call stack is
// carried out once it has returned. User-interface thread only.
class CMainFrame : public CMDIFrameWndEx, public CViewerFrameServices {
  Q_OBJECT

 public:
  CMainFrame();
  ~CMainFrame() override;

  // The ribbon's panels and elements by name and position (see RibbonLookup.h).
  CMFCRibbonPanel* FindRibbonPanel(const char* panelName, const char* categoryName) const;
  CMFCRibbonBaseElement* FindRibbonElement(int index, const char* panelName, const char* categoryName) const;
  CMFCRibbonBar* GetRibbonBar() const { return m_RibbonManager.m_wndRibbonBar; }
  CMFCStatusBar& GetStatusBar() { return m_wndStatusBar; }

  // CViewerFrameServices.
  CProgressCtrl* GetProgressBar() override;
  void ShowProgressBar() override;
  void HideProgressBar() override;
  void SetCoordinatesText(const CString& text) override;
  bool GetSliderPos(int elementIndex, int& position) override;
  bool SetSliderPos(int elementIndex, int position) override;
  void ShowInformation(const CString& text) override;
  void ShowWarning(const CString& text) override;

 protected:
  int OnCreate() override;
  BOOL OnClose() override;

 private:
  void RegisterCommands();
  void CreateProgressBar();

  CRibbonManager m_RibbonManager;
  CMFCStatusBar m_wndStatusBar;
  CStatusProgressBar* m_pProgressBar = nullptr;
  bool m_CloseDeferred = false;  // a close waits for a view's operation to end
};
