// The one elapsed-time clock of the program (restarted by long jobs and read by the session log)
// and the date and time texts. Times are real (wall-clock) time. Thread-safe.
#pragma once

#include "platform/mfc/CString.h"

// Restarts the clock. Before the first call it runs from the start of the process.
void GRV_StartTimer();

// The time since the last GRV_StartTimer as "hh:mm:ss" (hours may exceed 24).
CString GRV_GetElapsedTime();

// The local date as "yyyy-mm-dd". The two arguments select other forms on Windows; 0, 0 (the
// only form the suite uses) is the only one here, and other values give the same text.
CString GRV_GetCurrentSysDate(int format, int flags);

// The local time as "hh:mm:ss".
CString GRV_GetCurrentSysTime();
