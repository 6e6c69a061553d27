// The one millisecond clock of the suite, for start times of progress bars and timers.
//
// Where Windows code stored clock() values (milliseconds of process time there), this clock is
// used instead: it counts real elapsed time (a monotonic clock, unaffected by changes of the
// system time), whereas clock() on Linux counts CPU time of all threads.
//
// Values are milliseconds since a fixed moment early in the process, as a 32-bit int that wraps
// after 24.8 days; take differences with WallClockElapsed, which is exact across the wrap.
// Thread-safe.
#pragma once

// Milliseconds since the process-wide origin.
int WallClockMilliseconds();

// Milliseconds from start (an earlier WallClockMilliseconds value) until now.
int WallClockElapsed(int start);
