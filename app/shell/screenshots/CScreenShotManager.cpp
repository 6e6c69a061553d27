#include "app/shell/screenshots/CScreenShotManager.h"

#include "app/shell/screenshots/CScreenShotDlg.h"

CScreenShotManager::CScreenShotManager(QWidget* mainWindow)
    : m_pDialog(std::make_unique<CScreenShotDlg>(mainWindow, CString(), mainWindow)) {
  // A window of its own beside the main window, not a sheet over it.
  m_pDialog->setWindowFlag(Qt::Window);
  m_pDialog->hide();
}

CScreenShotManager::~CScreenShotManager() {
  // The player stops with its dialog: nothing runs after the frame is gone.
  m_pDialog->StopPlayer();
}

void CScreenShotManager::SetFolder(const char* folder) { m_pDialog->SetFolder(folder ? folder : ""); }

CString CScreenShotManager::GetFolder() const { return m_pDialog->GetFolder(); }

CString CScreenShotManager::CaptureOnce() {
  return m_pDialog->Capture(CString(), nullptr, CString(), 0) ? m_pDialog->GetLastScreenshotPath()
                                                              : CString();
}

int CScreenShotManager::StartTimedCapture() { return static_cast<int>(m_pDialog->StartScreenCapture()); }

void CScreenShotManager::StopTimedCapture(int session) {
  if (session > 0) m_pDialog->StopScreenCapture(static_cast<UINT_PTR>(session));
}

void CScreenShotManager::ShowManager() {
  m_pDialog->FillSessionTree();
  m_pDialog->show();
  m_pDialog->raise();
  m_pDialog->activateWindow();
}

QWidget* CScreenShotManager::Window() { return m_pDialog.get(); }
