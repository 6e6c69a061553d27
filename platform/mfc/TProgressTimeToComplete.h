// The progress bar of the suite, without its window: a progress control that estimates the time
// remaining from its start time and shows it with the name of the current operation.
//
// The processing library is handed a CProgressCtrl*; when dynamic_cast finds this class behind it,
// the library restarts the bar's clock (RestartClock, or m_startTime = WallClockMilliseconds())
// before each loop, so the estimate covers that loop only. The application's widget derives from
// this class, draws the bar and text, and overrides OnPositionChanged to repaint (and pump
// messages) at each new position. Used without a widget the class is a complete headless bar.
//
// Times are milliseconds of the suite's wall clock (WallClock.h), never CPU time.
// Not thread-safe: used from the thread that reports progress (the user-interface thread).
#pragma once

#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/CProgressState.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class TProgressTimeToComplete : public CProgressCtrl {
 public:
  // Starts the clock now; the remaining time is shown. idleText is what the time formatter says
  // when less than a second remains: "Please wait" in the application, "Completing process" in
  // the converter.
  explicit TProgressTimeToComplete(const char* idleText = "Please wait");
  ~TProgressTimeToComplete() override = default;

  void SetRange32(int lower, int upper) override;
  void GetRange(int& lower, int& upper) const override;
  int SetPos(int position) override;
  int OffsetPos(int delta) override;
  int SetStep(int step) override;
  int StepIt() override;
  int GetPos() const override;

  // The text shown while little (2 % or less) is done; nothing is repainted.
  void SetText(const CString& text) { m_text = text; }
  const CString& GetText() const { return m_text; }

  // The operation named before the remaining time; a null text keeps the previous one.
  void SetCurrentOperation(const char* text);
  const CString& GetCurrentOperation() const { return m_currentOperation; }

  // Sets the start time to now.
  void RestartClock();

  // "%d minute%s, %d second%s remaining", "%d second%s remaining" or the idle text (under one
  // second); empty when the remaining time is not shown.
  virtual CString FormatTimeRemaining(double seconds);

  // The text to show at the moment nowMilliseconds (a WallClockMilliseconds value): the SetText
  // text while the part done is at most 2 %, else the remaining time, after the current
  // operation when there is one. Updates the part done (GetFraction).
  CString BuildBarText(int nowMilliseconds);

  // Part done, (position - lower) / (upper - lower), as of the last BuildBarText; 0 for an empty
  // range.
  double GetFraction() const { return m_fraction; }

 protected:
  // Called after every change of range or position; the widget repaints here.
  virtual void OnPositionChanged() {}

 private:
  double ComputeFraction() const;

  CProgressState m_state;
  double m_fraction = 0.0;

 public:
  // Start of the current operation, a WallClockMilliseconds value; owners of a loop overwrite it.
  int m_startTime;
  // TRUE: the bar shows the estimated time remaining.
  BOOL m_showRemainingTime = TRUE;

 private:
  CString m_text;
  CString m_currentOperation;
  CString m_idleText;
};
