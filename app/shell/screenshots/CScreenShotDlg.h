// The screenshot manager of a project window: captures of the main window as JPEG files in the
// project's screenshot folder (ScreenShotFolder.h), one at a time or as a timed capture session,
// a tree of the captures (root "Screenshots", folders, captures in the 1, 2, 10 order), a preview
// of the selected capture and a player that shows a session's captures in turn at 1 to 30 frames
// per second.
//
// The dialog is modeless: its project window makes it hidden, keeps it and shows it on demand;
// closing it hides it (not while the player runs). The player is a timer of the user-interface
// thread: every frame is shown on that thread, and stopping never waits. A timed capture session
// writes its frames into the folder that its start created.
// User-interface thread only.
#pragma once

#include <QImage>
#include <QTimer>
#include <filesystem>

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"

class QLabel;
class QSlider;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class CScreenShotDlg : public CDialog {
  Q_OBJECT

 public:
  static constexpr int kCaptureTimerId = 100;

  // captureWindow: the window whose pictures are taken (the application's main window).
  CScreenShotDlg(QWidget* captureWindow, const CString& folder, QWidget* parent = nullptr);
  ~CScreenShotDlg() override;

  // Stores the folder, makes it when it is not empty and refills the tree.
  void SetFolder(const CString& folder);
  CString GetFolder() const { return m_Folder; }
  // The last capture saved; empty until one was.
  CString GetLastScreenshotPath() const { return m_LastCapture; }

  // Takes a picture of window's client area (null: the capture window) and saves it as path
  // (empty: <folder>/<local time name>.jpg). timestamp writes the date and time at the lower left,
  // a caption is written centred at the top. 1 when the file was saved (it becomes the last
  // capture); 0 when nothing was captured (no window, a minimised one, no folder) or saving failed
  // ("Screenshot Error").
  virtual int Capture(CString path, QWidget* window, CString caption, int timestamp);

  // Starts a timed capture session: makes <folder>/user_session_<n> with n one above the highest
  // session present, asks for the interval in seconds and starts the capture timer. The timer's
  // id (100), or 0 when no session started (the folder could not be made, or the question was
  // cancelled, or its answer was not a number of seconds from 0.01 to 2147483, the periods a timer
  // runs at, which says so; the new folder is removed again).
  UINT_PTR StartScreenCapture();
  // Stops the session of that timer and opens its folder in the file manager.
  void StopScreenCapture(UINT_PTR id);
  BOOL IsCapturing() const { return m_Capturing; }
  int CapturedFrames() const { return m_FrameCounter; }
  std::filesystem::path SessionFolder() const { return m_SessionFolder; }

  // Rebuilds the tree from the screenshot folder.
  void FillSessionTree();

  // The player (the Play, Pause and Stop buttons).
  void Play();
  void SetPaused(bool paused);
  void StopPlayer();
  BOOL IsPlaying() const { return m_PlayerFolder != nullptr; }
  int PlayerPeriodMs() const;
  int CurrentFrameIndex() const { return m_FrameIndex; }
  // Deletes the selected captures and folders, after asking (only inside the screenshot folder).
  void DeleteSelected();

  QTreeWidget* Tree() const { return m_Tree; }
  QSlider* PositionSlider() const { return m_Position; }
  QSlider* SpeedSlider() const { return m_Speed; }
  // The capture shown in the preview (null image: the black canvas).
  const QImage& ShownImage() const { return m_Shown; }

 protected:
  // The interval question; FALSE when cancelled. value holds "1.000000" on entry.
  virtual BOOL AskCaptureInterval(CString& value);
  // Shows a finished session's folder in the desktop's file manager.
  virtual void OpenFolderInFileManager(const std::filesystem::path& folder);

  void OnCancel() override;
  void OnTimer(UINT_PTR id) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void AddFolderToTree(QTreeWidgetItem* parent, const std::filesystem::path& folder);
  void OnSelectionChanged();
  void OnPositionMoved(int position);
  void OnPlayerTick();
  // The index-th capture of the folder item into the preview; with updateSlider the position
  // slider follows. Nothing when the folder has no such capture.
  void ShowFrame(QTreeWidgetItem* folder, int index, bool updateSlider);
  void ShowImage(const QImage& image);
  void EnablePlayer(bool enable);
  QTreeWidgetItem* PlayableFolder() const;
  static int CaptureCount(const QTreeWidgetItem* folder);
  static bool IsCaptureItem(const QTreeWidgetItem* item);

  QWidget* m_CaptureWindow;
  CString m_Folder;
  CString m_LastCapture;
  BOOL m_Capturing = FALSE;
  int m_FrameCounter = 0;
  std::filesystem::path m_SessionFolder;
  int m_FrameIndex = 0;

  QTreeWidget* m_Tree = nullptr;
  QTreeWidgetItem* m_Root = nullptr;
  QLabel* m_Preview = nullptr;
  QImage m_Shown;
  QSlider* m_Position = nullptr;
  QSlider* m_Speed = nullptr;
  QToolButton *m_Play = nullptr, *m_Pause = nullptr, *m_Stop = nullptr, *m_Delete = nullptr,
              *m_Refresh = nullptr;

  QTimer m_PlayerTimer;
  QTreeWidgetItem* m_PlayerFolder = nullptr;  // the folder played; null while stopped
};
