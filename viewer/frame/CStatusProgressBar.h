// The progress bar of the viewer's status bar: a smooth bar without text over pane 0 that the
// view's loops drive through the Qt-free CProgressCtrl interface.
#pragma once

#include <QProgressBar>

#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/CProgressState.h"

// Range and position follow the rules of the Windows control (CProgressState). Every change
// repaints the bar at once, without running the event loop, so it moves inside the view's loops
// (which dispatch no messages until their end). User-interface thread only.
class CStatusProgressBar : public QProgressBar, public CProgressCtrl {
  Q_OBJECT

 public:
  explicit CStatusProgressBar(QWidget* parent = nullptr);

  void SetRange32(int lower, int upper) override;
  void GetRange(int& lower, int& upper) const override { m_state.GetRange(lower, upper); }
  int SetPos(int position) override;
  int OffsetPos(int delta) override;
  int SetStep(int step) override { return m_state.SetStep(step); }
  int StepIt() override;
  int GetPos() const override { return m_state.GetPos(); }

  // Colours of the bar and of its background.
  void SetColors(const QColor& background, const QColor& bar);

 private:
  void Show();

  CProgressState m_state;
};
