// The screenshot manager that a project frame owns: the frame's questions (IScreenShotManager)
// answered by the manager's dialog, which is made hidden with the frame's main window as the
// window whose pictures are taken.
// User-interface thread only.
#pragma once

#include <memory>

#include "app/shell/frame/IScreenShotManager.h"

class CScreenShotDlg;

class CScreenShotManager : public IScreenShotManager {
 public:
  explicit CScreenShotManager(QWidget* mainWindow);
  ~CScreenShotManager() override;

  void SetFolder(const char* folder) override;
  CString GetFolder() const override;
  CString CaptureOnce() override;
  int StartTimedCapture() override;
  void StopTimedCapture(int session) override;
  void ShowManager() override;
  QWidget* Window() override;

 private:
  std::unique_ptr<CScreenShotDlg> m_pDialog;
};
