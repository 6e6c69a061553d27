// The status bar of a frame, MFC's CMFCStatusBar: panes in a row, each with an indicator id, a
// style, a width, a text and colours. A pane with SBPS_STRETCH takes the room that the others
// leave; a pane may host a widget (the progress bar of pane 0). Indicator panes (CAP, NUM, SCRL
// and the program's own ids) show their text only while their update handler enables them.
// User-interface thread only.
#pragma once

#include <QColor>
#include <QStatusBar>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CCmdTarget;
class QLabel;
class QTimer;
class QMainWindow;

// Pane styles.
enum : UINT {
  SBPS_NORMAL = 0x0000u,
  SBPS_NOBORDERS = 0x0100u,
  SBPS_POPOUT = 0x0200u,
  SBPS_DISABLED = 0x04000000u,
  SBPS_STRETCH = 0x08000000u,
};

class CMFCStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit CMFCStatusBar(QWidget* parent = nullptr);
  ~CMFCStatusBar() override;

  // Puts the bar at the bottom of the frame; indicator updates go to target.
  BOOL Create(QMainWindow* frame, CCmdTarget* target);

  // One pane per id (0: a separator pane, the first one stretching). CAP, NUM and SCRL get
  // their texts; other panes start empty.
  BOOL SetIndicators(const UINT* ids, int count);

  int GetCount() const { return static_cast<int>(m_panes.size()); }
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;

  void SetPaneInfo(int index, UINT id, UINT style, int width);
  void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
  void SetPaneWidth(int index, int width);
  int GetPaneWidth(int index) const;
  UINT GetPaneStyle(int index) const;
  void SetPaneStyle(int index, UINT style);
  BOOL SetPaneText(int index, const char* text, BOOL update = TRUE);
  CString GetPaneText(int index) const;
  // The background (an invalid colour restores the bar's); the text turns light on dark colours.
  void SetPaneBackgroundColor(int index, const QColor& color = QColor());
  void SetPaneTextColor(int index, const QColor& color = QColor());

  // The pane's rectangle in the bar's coordinates.
  QRect GetItemRect(int index) const;
  // The pane's widget, to host a child (a progress bar) over it.
  QWidget* GetPaneWidget(int index) const;

  // Asks the update handlers of the indicator panes for their state.
  void UpdateIndicators();

 private:
  struct Pane {
    UINT id = 0;
    UINT style = SBPS_NORMAL;
    int width = 0;
    QWidget* frame = nullptr;
    QLabel* label = nullptr;
    CString text;
    QColor background;
    QColor textColor;
    bool enabled = true;
  };

  void ApplyPane(Pane& pane);
  bool IsValid(int index) const { return index >= 0 && index < GetCount(); }

  CCmdTarget* m_target = nullptr;
  QWidget* m_box = nullptr;
  std::vector<Pane> m_panes;
  QTimer* m_updateTimer = nullptr;
};
