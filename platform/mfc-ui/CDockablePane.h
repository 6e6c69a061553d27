// A docking pane of a frame, MFC's CDockablePane, on QDockWidget: a caption with icon and close
// button, docked at a side of its frame, floating, or tabbed with other panes. A pane class lays
// out its client widget in OnCreate and handles commands of its own (CCmdTarget): its context
// menus run their commands on the pane.
// User-interface thread only.
#pragma once

#include <QDockWidget>
#include <QRect>

#include "platform/mfc-ui/core/CCmdTarget.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CPaneCaptionBar;
class QMainWindow;

// Sides a pane may dock at (MFC's CBRS_ALIGN_*); a window style holding CBRS_LEFT, CBRS_TOP,
// CBRS_RIGHT or CBRS_BOTTOM docks the pane there first.
enum : DWORD {
  CBRS_ALIGN_LEFT = 0x1000u,
  CBRS_ALIGN_TOP = 0x2000u,
  CBRS_ALIGN_RIGHT = 0x4000u,
  CBRS_ALIGN_BOTTOM = 0x8000u,
  CBRS_ALIGN_ANY = 0xF000u,
  CBRS_LEFT = CBRS_ALIGN_LEFT,
  CBRS_TOP = CBRS_ALIGN_TOP,
  CBRS_RIGHT = CBRS_ALIGN_RIGHT,
  CBRS_BOTTOM = CBRS_ALIGN_BOTTOM,
  CBRS_FLOAT_MULTI = 0x0040u,
  WS_CHILD = 0x40000000u,
  WS_VISIBLE = 0x10000000u,
  WS_CLIPSIBLINGS = 0x04000000u,
  WS_CLIPCHILDREN = 0x02000000u,
};

class CDockablePane : public QDockWidget, public CCmdTarget {
  Q_OBJECT

 public:
  explicit CDockablePane(QWidget* parent = nullptr);
  ~CDockablePane() override;

  // Makes the pane in the frame with the caption and id; the side of style docks it. OnCreate
  // builds its content; FALSE when OnCreate returns -1.
  BOOL Create(const char* caption, QMainWindow* frame, const QRect& rect, BOOL hasGripper, UINT id,
              DWORD style);

  UINT GetDlgCtrlID() const { return m_id; }
  void EnableDocking(DWORD alignment);
  // Shows or hides the pane (activate: gives it the focus).
  void ShowPane(BOOL show, BOOL delay, BOOL activate);
  BOOL IsVisible() const { return isVisible() ? TRUE : FALSE; }
  void SetIcon(const QIcon& icon, BOOL big = FALSE);
  void SetWindowText(const char* text);

  // The widget that holds the pane's content (the pane lays out its controls in it).
  QWidget* GetClientWidget() const { return m_client; }

 protected:
  // Builds the pane's content; -1 fails the creation.
  virtual int OnCreate() { return 0; }
  // The client area changed size.
  virtual void OnSize(int cx, int cy);
  void resizeEvent(QResizeEvent* event) override;

 private:
  UINT m_id = 0;
  CPaneCaptionBar* m_caption = nullptr;
  QWidget* m_client = nullptr;
};
