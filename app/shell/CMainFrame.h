// Ladrimo's main window: the MDI frame with tabbed project windows, the ribbon, a five-pane
// status bar whose first pane holds the application's progress bar, and the docking pane
// "Output log" with the session log. It owns the visual style (commands 210-218), starts the
// tools library's clock and writes the log's first line, "Session started".
#pragma once

#include "app/shell/COutputWnd.h"
#include "app/shell/CRibbonManager.h"
#include "platform/mfc-ui/CMDIFrameWndEx.h"
#include "platform/mfc-ui/CMFCStatusBar.h"

class CTimeToCompleteBar;
class TProgressTimeToComplete;

class CMainFrame : public CMDIFrameWndEx {
  Q_OBJECT

 public:
  // The status bar keeps the right end this wide for the panes after the progress bar, at least;
  // the coordinates pane grows to fit the status bar's font.
  static constexpr int kPanesRightOfProgress = 315;

  CMainFrame();
  ~CMainFrame() override;

  // The progress bar in status pane 0 (null before the frame is created).
  TProgressTimeToComplete* GetProgressBar() const;
  CTimeToCompleteBar* GetProgressBarWidget() const { return m_pProgressBar; }
  CMFCStatusBar& GetStatusBar() { return m_wndStatusBar; }
  COutputWnd& GetOutputWnd() { return m_wndOutput; }
  // The width of the panes right of the progress bar, and of the cursor's coordinates pane in it.
  int GetPanesRightOfProgress() const;
  int GetCoordinatesPaneWidth() const { return m_CoordinatesPaneWidth; }
  CMFCRibbonBar* GetRibbonBar() const { return m_RibbonManager.GetRibbonBar(); }

  // Shows the tutorial (tutorial/<program>.chm beside the program) or warns that it is missing.
  void OpenTutorial();

 protected:
  int OnCreate() override;

 private:
  BOOL CreateDockingWindows();
  void SetDockingWindowIcons(BOOL hiColorIcons);
  BOOL CreateStatusBar();
  void CreateProgressBar();
  void RegisterCommands();
  void LayoutStatusPanes();

  CRibbonManager m_RibbonManager;
  CMFCStatusBar m_wndStatusBar;
  COutputWnd m_wndOutput;
  CTimeToCompleteBar* m_pProgressBar = nullptr;
  int m_CoordinatesPaneWidth = 0;
};
