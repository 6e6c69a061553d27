// Driving the application's progress bar through an export: a new range with position 0 and a
// restarted clock (so the remaining time counts from the start of this loop), the position per
// step, and position 0 at the end. Every call pumps messages, so that the bar moves and the window
// stays alive. A null progress control only pumps.
// User-interface thread only.
#pragma once

class CProgressCtrl;

// Range 0..steps (32-bit), position 0, clock restarted.
void StartProgress(CProgressCtrl* progress, int steps);
void SetProgressStep(CProgressCtrl* progress, int step);
void EndProgress(CProgressCtrl* progress);
