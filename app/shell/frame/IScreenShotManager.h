// What the project frame asks of its screenshot manager (the captures of the main window, timed
// capture sessions and the manager's window). The screenshot feature implements it and hands one
// to each project frame through ProductHooks::createScreenshotManager; the frame owns it.
// User-interface thread only.
#pragma once

#include "platform/mfc/CString.h"

class QWidget;

class IScreenShotManager {
 public:
  virtual ~IScreenShotManager() = default;

  // The folder the captures go to (the project's "ScreenShot" folder); empty until set.
  virtual void SetFolder(const char* folder) = 0;
  virtual CString GetFolder() const = 0;

  // One capture of the main window into the folder (empty caption, no log line, no save dialog);
  // the path of the capture, empty when it failed.
  virtual CString CaptureOnce() = 0;
  // Starts a timed capture; its session id, or a value below 1 when none started.
  virtual int StartTimedCapture() = 0;
  virtual void StopTimedCapture(int session) = 0;

  // Refills the manager's list of sessions and shows its window.
  virtual void ShowManager() = 0;
  // The manager's window (null when it has none).
  virtual QWidget* Window() = 0;
};
