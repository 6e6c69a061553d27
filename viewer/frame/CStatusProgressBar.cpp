/*
 * Keeps range and position in m_state and copies them to the Qt bar through Show. The methods that
 * move the position return the previous one.
 */
#include "viewer/frame/CStatusProgressBar.h"

#include <QPalette>

CStatusProgressBar::CStatusProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setRange(0, 100);
  setValue(0);
}

void CStatusProgressBar::SetColors(const QColor& background, const QColor& bar) {
  // The border is derived from the background: darker(130) divides its brightness by 1.3, so a
  // grey of 190 gives about 146.
  setStyleSheet(QString("QProgressBar { background: %1; border: 1px solid %2; }"
                        "QProgressBar::chunk { background: %3; }")
                    .arg(background.name(), background.darker(130).name(), bar.name()));
}

// Does not make the bar visible; it only transfers the state. repaint() draws immediately, so
// progress is seen even while a long operation keeps the event loop waiting.
void CStatusProgressBar::Show() {
  int lower = 0, upper = 0;
  m_state.GetRange(lower, upper);
  setRange(lower, upper);
  setValue(m_state.GetPos());
  if (isVisible()) repaint();
}

void CStatusProgressBar::SetRange32(int lower, int upper) {
  m_state.SetRange(lower, upper);
  Show();
}

int CStatusProgressBar::SetPos(int position) {
  const int previous = m_state.SetPos(position);
  // An unchanged position skips the repaint, which keeps frequent calls cheap.
  if (previous != m_state.GetPos()) Show();
  return previous;
}

int CStatusProgressBar::OffsetPos(int delta) {
  const int previous = m_state.OffsetPos(delta);
  Show();
  return previous;
}

int CStatusProgressBar::StepIt() {
  const int previous = m_state.StepIt();
  Show();
  return previous;
}
