// What the viewer's view needs of the main frame, without Qt: the status-bar progress bar, the
// coordinates pane and the ribbon's sliders.
#pragma once

#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/CString.h"

// The main frame implements this; tests install a stand-in. User-interface thread only.
class CViewerFrameServices {
 public:
  virtual ~CViewerFrameServices() = default;

  // The status bar's progress bar; null when the frame has none (progress is then skipped).
  virtual CProgressCtrl* GetProgressBar() = 0;
  // Makes the progress bar visible; hides it when nothing runs.
  virtual void ShowProgressBar() = 0;
  virtual void HideProgressBar() = 0;
  // Pane 1 of the status bar: the coordinates under the mouse.
  virtual void SetCoordinatesText(const CString& text) = 0;
  // The slider at `elementIndex` of the ribbon panel "Cloud Management" in "Main": false when
  // there is no such slider.
  virtual bool GetSliderPos(int elementIndex, int& position) = 0;
  virtual bool SetSliderPos(int elementIndex, int position) = 0;
  // An information message with an OK button (through the one message-box function).
  virtual void ShowInformation(const CString& text) = 0;
  // A warning with an OK button, for what could not be done.
  virtual void ShowWarning(const CString& text) = 0;
};

// The frame that views report to (the application's main window); null until one is installed.
CViewerFrameServices* GetViewerFrameServices();
void SetViewerFrameServices(CViewerFrameServices* services);
