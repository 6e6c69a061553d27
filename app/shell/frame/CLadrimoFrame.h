// The window of one open project inside the main frame: a tab of the MDI area holding the drawing
// view (CLadrimoView) and the project's docking panes: the templates pane "Template" with the
// project tree "Vorl Manager" as a second tab on the left, and the properties pane on the right.
// It owns three modeless windows: the raster window, the 3-D model window and the screenshot
// manager (the last two come from their features through ProductHooks).
//
// It handles the project commands of the ribbon and the menus (registered by RegisterCommands and
// its Register*Commands helpers, ids in LadrimoCommands.h): product
// runs, drawing areas and holes, measuring, layer toggles, pane and window toggles, screenshots,
// project information, imports and the ground filter of a DSM file. Every command finds the
// frame's document first (GetFrameDocument) and does nothing without one; commands that change
// the project save it at once (DoFileSave) and rebuild the project tree.
//
// Keys: Ctrl+Enter starts a timed screen capture (when none runs), Shift+Enter stops it, Alt+Enter
// takes one capture; the key still reaches its window.
// User-interface thread only.
#pragma once

#include <QPointer>
#include <memory>

#include "app/shell/CFloatingOverviewDlg.h"
#include "platform/mfc-ui/CMDIChildWndEx.h"

class CLadrimoDoc;
class COutResultView;
class CPropertiesWnd;
class CProjectDocument;
class CReconstructionArea;
class CTemplateView;
class IScreenShotManager;

class CLadrimoFrame : public CMDIChildWndEx {
  Q_OBJECT

 public:
  CLadrimoFrame();
  ~CLadrimoFrame() override;

  // The document of the application's template whose first view lies in this frame; null when
  // none does.
  CProjectDocument* GetFrameDocument() const;

  CTemplateView& GetTemplateView() const { return *m_pTemplateView; }
  COutResultView& GetOutResultView() const { return *m_pOutResultView; }
  CPropertiesWnd& GetPropertiesWnd() const { return *m_pPropertiesWnd; }
  IScreenShotManager* GetScreenShotManager() const { return m_pScreenShotManager.get(); }
  QWidget* GetCloudWindow() const { return m_pCloudWindow; }
  CFloatingOverviewDlg* GetRasterWindow() const { return m_pRasterWindow; }
  int GetCaptureSession() const { return m_CaptureSession; }

  // Borders every area of the template (exact name) with lineweight 50 in colour 7 and resets every
  // other area's outline (no border, its own colour, the kit's default lineweight). No redraw.
  void HighlightTemplateAreas(const char* templateName);
  // Highlights the area alone (lineweights shown), shows it in the properties pane and redraws.
  void HighlightArea(CReconstructionArea* area);

  // The commands that open dialogs of their own, also for tests.
  void ShowProjectInfo();
  // One capture of the main window into the project's screenshot folder; the log names its file
  // ("Unable to get the screenshot" when there is none).
  void CaptureScreenshot();

  // The 3-D model window of the project frame created last (null when none is left).
  static QWidget* GetLastCloudWindow();

 protected:
  int OnCreate() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BOOL CreatePanes();
  void SetDockingWindowIcons(BOOL hiColorIcons);
  void CreateFloatingWindows();
  void RegisterCommands();
  void RegisterLayerCommands();
  void RegisterWindowCommands();
  void RegisterProductCommands();
  void RegisterScreenshotCommands();
  void ApplyPaneMinimumSizes(int frameWidth);
  // Saves the project and rebuilds the project tree (after the product runs and drawing a new area).
  void SaveAndRefresh(CLadrimoDoc& document);
  void OnBuildOverview();
  void OnBuildGrid(int mode);
  void OnDrawArea(bool hole);
  // The area (or tile) import; what it added goes into the session log.
  void OnImport(bool tiles);
  void OnToggleFootprints();
  void OnToggleLayer(const char* name, bool overview);
  void OnStartCapturing();
  void OnStopCapturing();
  void OnCaptureKeys(Qt::KeyboardModifiers modifiers);

  CTemplateView* m_pTemplateView = nullptr;
  COutResultView* m_pOutResultView = nullptr;
  CPropertiesWnd* m_pPropertiesWnd = nullptr;
  QPointer<QWidget> m_pCloudWindow;
  QPointer<CFloatingOverviewDlg> m_pRasterWindow;
  int m_CaptureSession = -1;
  bool m_PanesSized = false;
  std::unique_ptr<IScreenShotManager> m_pScreenShotManager;
};
