// A progress control without a window: it keeps range, position and step and can count how
// often the position was set, for tests and for programs that run without a user interface.
// Not thread-safe, like any progress control: used from the thread that reports progress.
#pragma once

#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/CProgressState.h"

class CHeadlessProgressCtrl : public CProgressCtrl {
 public:
  void SetRange32(int lower, int upper) override { m_state.SetRange(lower, upper); }
  void GetRange(int& lower, int& upper) const override { m_state.GetRange(lower, upper); }
  int SetPos(int position) override;
  int OffsetPos(int delta) override;
  int SetStep(int step) override { return m_state.SetStep(step); }
  int StepIt() override;
  int GetPos() const override { return m_state.GetPos(); }

  // Number of position changes requested (SetPos, OffsetPos, StepIt) since construction.
  int GetPositionUpdateCount() const { return m_positionUpdates; }

 private:
  CProgressState m_state;
  int m_positionUpdates = 0;
};
