// The main window of a program with documents in tabs, MFC's CMDIFrameWndEx, on QMainWindow:
// a ribbon and a status bar (members of the program's frame class), docking panes, and the
// documents' frames as tabs of a QMdiArea (a close button on the active tab), each filling the
// area, and at the tab row's right end, when asked for, the document menu: the open documents
// (choosing one shows it) and the windows dialog's command.
//
// Commands route to the active child frame (its view and document) first, then to this frame,
// then to the application. The frame answers the status bar's CAP, NUM and SCRL indicators and
// the application looks 210-218 (OnApplicationLook, stored as the profile integer
// "ApplicationLook"). Closing it asks every document to save, then ends the program.
// User-interface thread only.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <vector>

#include "platform/mfc-ui/core/CCmdTarget.h"
#include "platform/mfc/CString.h"

class CDockablePane;
class CMDIChildWndEx;
class QMdiArea;
class QMdiSubWindow;
class QKeySequence;
class QToolButton;

// The tab options of EnableMDITabbedGroups, MFC's CMDITabInfo.
struct CMDITabInfo {
  enum Style { STYLE_3D_ONENOTE, STYLE_3D_VS2005, STYLE_FLAT };
  Style m_style = STYLE_3D_ONENOTE;
  bool m_bActiveTabCloseButton = false;
  bool m_bAutoColor = false;
  bool m_bDocumentMenu = false;
  bool m_bEnableTabSwap = true;
  bool m_bTabIcons = false;
  bool m_bFlatFrame = true;
};

class CMDIFrameWndEx : public QMainWindow, public CCmdTarget {
  Q_OBJECT

 public:
  CMDIFrameWndEx();
  ~CMDIFrameWndEx() override;

  // Creates the window: the MDI area, then OnCreate. FALSE when OnCreate returns -1.
  BOOL LoadFrame(UINT resourceId);

  void EnableMDITabbedGroups(BOOL enable, const CMDITabInfo& info);
  void EnableDocking(DWORD alignment);
  void EnableAutoHidePanes(DWORD alignment);
  void DockPane(CDockablePane* pane);
  // Shows or hides a pane of this frame.
  void ShowPane(CDockablePane* pane, BOOL show, BOOL delay, BOOL activate);
  // Offers the windows dialog (the list of open documents) under the command id, and in the
  // document menu under the text.
  void EnableWindowsDialog(UINT id, const char* text, BOOL showAlways = FALSE, BOOL showHelpButton = FALSE);
  void DragAcceptFiles(BOOL accept = TRUE) { setAcceptDrops(accept != FALSE); }
  // Shows the frame maximised over the screen's working area (also where no window manager
  // maximises windows).
  void ShowMaximizedOnScreen();

  // A key that runs a command through the route (an entry of the accelerator table).
  void AddAccelerator(const QKeySequence& keys, UINT id);
  // The standard keys of the Windows programs: Ctrl+N new, Ctrl+O open, Ctrl+S save, Ctrl+P
  // print, Ctrl+Z and Alt+Backspace undo, Ctrl+X and Shift+Del cut, Ctrl+C and Ctrl+Ins copy,
  // Ctrl+V and Shift+Ins paste, F6 and Shift+F6 next and previous pane.
  void LoadStandardAccelerators();

  // The document frames.
  void AddChildFrame(CMDIChildWndEx* child);
  CMDIChildWndEx* MDIGetActive() const;
  void MDIActivate(CMDIChildWndEx* child);
  std::vector<CMDIChildWndEx*> GetChildFrames() const;
  QMdiArea* GetMDIArea() const { return m_mdiArea; }

  // The frame's own title; the active document's title is added after it (FWS_ADDTOTITLE).
  void SetTitle(const char* title);
  const CString& GetTitle() const { return m_strTitle; }
  void OnUpdateFrameTitle();

  // The application looks (210-218): applies the visual style, keeps it in the application and
  // writes it to the profile. The update handler puts the radio mark on the current look.
  void OnApplicationLook(UINT id);
  void OnUpdateApplicationLook(CCmdUI* ui);

  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

 protected:
  // Builds the frame's parts (ribbon, status bar, panes); -1 fails the creation.
  virtual int OnCreate() { return 0; }
  // The close request: FALSE keeps the frame (a document's save was cancelled).
  virtual BOOL OnClose();
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowWindowsDialog();
  void OnSubWindowActivated(QMdiSubWindow* window);
  void CreateDocumentMenu();
  void FillDocumentMenu();
  // The document menu's button at the tab row's right end; the tabs end where it begins.
  void PlaceDocumentMenu();

  QMdiArea* m_mdiArea = nullptr;
  // The child last activated: Qt forgets the active sub-window while the application itself is not
  // active (no window manager, or focus elsewhere), and commands must still reach the tab shown.
  QPointer<QMdiSubWindow> m_lastActive;
  QToolButton* m_documentMenu = nullptr;
  UINT m_windowsDialogId = 0;
  CString m_windowsDialogText;
  CString m_strTitle;
  bool m_closing = false;
};
