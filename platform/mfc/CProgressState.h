// Range, position and step of a progress control with the rules of the Windows control: the
// range starts as 0..100, the position 0 and the step 10; positions are clamped into the range
// (a range given upside down is taken as from its smaller to its larger end); StepIt past the
// end of the range starts again from its other end. Implementations of CProgressCtrl keep one.
// Not thread-safe: used from the thread that reports progress.
#pragma once

class CProgressState {
 public:
  void SetRange(int lower, int upper);
  void GetRange(int& lower, int& upper) const;

  // Each returns the previous position (SetStep: the previous step).
  int SetPos(int position);
  int OffsetPos(int delta);
  int SetStep(int step);
  int StepIt();

  int GetPos() const { return m_position; }
  int GetStep() const { return m_step; }

 private:
  int Clamp(int position) const;

  int m_lower = 0;
  int m_upper = 100;
  int m_position = 0;
  int m_step = 10;
};
