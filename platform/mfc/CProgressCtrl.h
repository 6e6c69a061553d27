// The progress control that long operations report to, as MFC's CProgressCtrl presents it:
// a range (lower, upper), a position inside it and a step.
//
// This is an interface: the application's progress bar (TProgressTimeToComplete and the widget
// behind it) and CHeadlessProgressCtrl (for tests and programs without a window) implement it.
// The processing library receives a CProgressCtrl* (which may be null) and only calls these
// methods, on the thread that reports progress (the user-interface thread).
//
// The rules of the Windows control hold for every implementation (CProgressState keeps them):
// the range starts as 0..100, the position 0 and the step 10; positions are clamped into the
// range; StepIt past the end of the range starts again from its other end.
#pragma once

class CProgressCtrl {
 public:
  virtual ~CProgressCtrl() = default;

  // A range of 16-bit values, as MFC's SetRange takes it.
  void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  virtual void SetRange32(int lower, int upper) = 0;
  virtual void GetRange(int& lower, int& upper) const = 0;

  // Each of the following returns the previous position (SetStep: the previous step).
  virtual int SetPos(int position) = 0;
  virtual int OffsetPos(int delta) = 0;
  virtual int SetStep(int step) = 0;
  virtual int StepIt() = 0;

  virtual int GetPos() const = 0;
};
