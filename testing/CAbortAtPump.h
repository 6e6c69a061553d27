// Raises an abort flag from inside the message pump, as an Abort button does between two pumps.
#pragma once

namespace quivane::testing {

// While it lives it holds the process's message-pump hook (one at a time), counts the pumps and
// sets the flag to 1 at the pump asked for.
class CAbortAtPump {
 public:
  explicit CAbortAtPump(int* flag);
  ~CAbortAtPump();
  CAbortAtPump(const CAbortAtPump&) = delete;
  CAbortAtPump& operator=(const CAbortAtPump&) = delete;

  // Counts from 0 again; the flag goes up at pump number `pump` (1 for the first), never for -1.
  void Restart(int pump = -1);
  // The pumps since the last restart.
  int Pumps() const;
};

}  // namespace quivane::testing
