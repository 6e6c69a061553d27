/*
 * Keeps a progress position inside a range that may be given in either direction. Each change of
 * position ends within the range: SetRange and SetPos go through Clamp, OffsetPos goes through
 * SetPos, and StepIt wraps to the other end instead of clamping.
 */
#include "platform/mfc/CProgressState.h"

#include <algorithm>
#include <cstdint>

namespace {

// Adds in 64 bits and limits the sum, so 2147483647 + 10 stays 2147483647 instead of overflowing,
// which is undefined for int.
int SaturatingAdd(int a, int b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<int>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

void CProgressState::SetRange(int lower, int upper) {
  m_lower = lower;
  m_upper = upper;
  // The old position may lie outside the new range: 80 becomes 50 when the range changes to 0..50.
  m_position = Clamp(m_position);
}

void CProgressState::GetRange(int& lower, int& upper) const {
  lower = m_lower;
  upper = m_upper;
}

int CProgressState::SetPos(int position) {
  const int previous = m_position;
  m_position = Clamp(position);
  return previous;
}

int CProgressState::OffsetPos(int delta) { return SetPos(SaturatingAdd(m_position, delta)); }

int CProgressState::SetStep(int step) {
  const int previous = m_step;
  m_step = step;
  return previous;
}

// With range 0..100 and step 10, position 90 moves to 100 and stays there until the next call
// gives 0; from 5, a step of -10 gives 100.
int CProgressState::StepIt() {
  const int previous = m_position;
  const int low = std::min(m_lower, m_upper);
  const int high = std::max(m_lower, m_upper);
  const int next = SaturatingAdd(m_position, m_step);
  if (next > high) {
    m_position = low;
  } else if (next < low) {
    m_position = high;
  } else {
    m_position = next;
  }
  return previous;
}

// The ends are ordered first because std::clamp is undefined when its low bound exceeds its high
// one.
int CProgressState::Clamp(int position) const {
  return std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}
