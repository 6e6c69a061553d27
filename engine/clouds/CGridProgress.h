// Progress reporting of the grid builders: the caller's progress control and progress callback.
#pragma once

#include "engine/clouds/GridTypes.h"

class CProgressCtrl;

namespace quivane::clouds {

// Wraps the (possibly null) progress control and callback of a grid builder. Every range change
// sets the position to 0 and, when the control is the application's TProgressTimeToComplete,
// restarts its clock so that the time remaining it shows covers the new range only.
// Used on the calling (user-interface) thread only.
class CGridProgress {
 public:
  CGridProgress(CProgressCtrl* control, ProgressFunc callback) : m_control(control), m_callback(callback) {}

  void SetRange(int total);
  void SetPos(int position);
  // Hands (done, total) to the progress callback when there is one.
  void Report(int done, int total);

 private:
  CProgressCtrl* m_control;
  ProgressFunc m_callback;
};

}  // namespace quivane::clouds
