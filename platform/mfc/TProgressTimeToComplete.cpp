/*
 * Keeps a progress position and turns it, with the time since m_startTime, into the text of the
 * bar. Changes of range or position go to m_state first and then to the OnPositionChanged hook, so
 * an override already sees the new state. BuildBarText extrapolates linearly from the part done
 * and leaves the wording to the virtual FormatTimeRemaining.
 */
#include "platform/mfc/TProgressTimeToComplete.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/mfc/WallClock.h"

TProgressTimeToComplete::TProgressTimeToComplete(const char* idleText)
    : m_startTime(WallClockMilliseconds()), m_idleText(idleText) {}

void TProgressTimeToComplete::SetRange32(int lower, int upper) {
  m_state.SetRange(lower, upper);
  OnPositionChanged();
}

void TProgressTimeToComplete::GetRange(int& lower, int& upper) const { m_state.GetRange(lower, upper); }

int TProgressTimeToComplete::SetPos(int position) {
  const int previous = m_state.SetPos(position);
  OnPositionChanged();
  return previous;
}

int TProgressTimeToComplete::OffsetPos(int delta) {
  const int previous = m_state.OffsetPos(delta);
  OnPositionChanged();
  return previous;
}

// No OnPositionChanged here: the step size alone moves nothing.
int TProgressTimeToComplete::SetStep(int step) { return m_state.SetStep(step); }

int TProgressTimeToComplete::StepIt() {
  const int previous = m_state.StepIt();
  OnPositionChanged();
  return previous;
}

int TProgressTimeToComplete::GetPos() const { return m_state.GetPos(); }

void TProgressTimeToComplete::SetCurrentOperation(const char* text) {
  if (text) m_currentOperation = text;
}

void TProgressTimeToComplete::RestartClock() { m_startTime = WallClockMilliseconds(); }

CString TProgressTimeToComplete::FormatTimeRemaining(double seconds) {
  CString text;
  if (!m_showRemainingTime) return text;
  // Written as a negated comparison because a NaN fails every ordered comparison; seconds < 0.0
  // would let it through.
  if (!(seconds >= 0.0)) seconds = 0.0;  // a clock set later than now, or not a number
  seconds = std::min(seconds, 1.0e9);    // keeps the minutes within an int
  const int wholeSeconds = static_cast<int>(std::fmod(seconds, 60.0));
  if (seconds >= 60.0) {
    // Both parts are cut, not rounded: 125.7 gives 2 minutes and 5 seconds.
    const int minutes = static_cast<int>(seconds / 60.0);
    text.Format("%d minute%s, %d second%s remaining", minutes, minutes == 1 ? "" : "s", wholeSeconds,
                wholeSeconds == 1 ? "" : "s");
  } else if (wholeSeconds >= 1) {
    text.Format("%d second%s remaining", wholeSeconds, wholeSeconds == 1 ? "" : "s");
  } else {
    text = m_idleText;
  }
  return text;
}

CString TProgressTimeToComplete::BuildBarText(int nowMilliseconds) {
  m_fraction = ComputeFraction();
  // This early return also keeps zero and negative fractions away from the division below.
  if (m_fraction <= 0.02) return m_text;
  // Exact across the wrap of the 32-bit clock; negative when the clock was restarted after now.
  const int elapsedMilliseconds =
      static_cast<int>(static_cast<std::uint32_t>(nowMilliseconds) - static_cast<std::uint32_t>(m_startTime));
  const double elapsedSeconds = elapsedMilliseconds / 1000.0;
  // Assumes a steady pace: 30 s elapsed at a fraction of 0.25 means 120 s in total, so 90 s
  // remain, shown as "1 minute, 30 seconds remaining".
  const double remaining = elapsedSeconds / m_fraction * (1.0 - m_fraction);
  const CString time = FormatTimeRemaining(remaining);
  if (m_currentOperation.IsEmpty()) return time;
  CString text;
  text.Format("%s %s", m_currentOperation, time);
  return text;
}

double TProgressTimeToComplete::ComputeFraction() const {
  int lower = 0;
  int upper = 0;
  m_state.GetRange(lower, upper);
  // An empty range would divide by zero; 0.0 makes BuildBarText show the SetText text.
  if (upper == lower) return 0.0;
  return static_cast<double>(m_state.GetPos() - lower) / (static_cast<double>(upper) - lower);
}
