// A slider in a ribbon panel, MFC's CMFCRibbonSlider: a range, a position and optional zoom
// buttons ("-" and "+", one step each). Moving it runs its command id on the frame, whose handler
// reads GetPos. Small: it stacks with the label above it.
#pragma once

#include "platform/mfc-ui/CMFCRibbonBaseElement.h"

class QSlider;

class CMFCRibbonSlider : public CMFCRibbonBaseElement {
 public:
  explicit CMFCRibbonSlider(UINT id, int width = 100);

  void SetRange(int minimum, int maximum);
  int GetRangeMin() const { return m_minimum; }
  int GetRangeMax() const { return m_maximum; }
  // Sets the position (clamped into the range) without running the command.
  void SetPos(int position, BOOL redraw = TRUE);
  int GetPos() const { return m_position; }
  void SetZoomButtons(BOOL show = TRUE) { m_zoomButtons = show; }
  BOOL HasZoomButtons() const { return m_zoomButtons; }
  void SetPageSize(int page) { m_page = page; }

  // Moves the slider as the user does: sets the position and runs the command.
  void MoveTo(int position);

 protected:
  QWidget* MakeWidget(CMFCRibbonBar* bar, QWidget* parent) override;
  void UpdateWidget() override;

 private:
  int m_width;
  int m_minimum = 0;
  int m_maximum = 100;
  int m_position = 0;
  int m_page = 1;
  BOOL m_zoomButtons = FALSE;
  CMFCRibbonBar* m_bar = nullptr;
  QSlider* m_slider = nullptr;
};
