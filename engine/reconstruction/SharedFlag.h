// Atomic access to int flags and counters that the caller hands over as int* (the abort flag, the
// point-count outputs): the interfaces keep their plain int*, every access between threads goes
// through these two functions. Relaxed ordering is enough: a flag only asks to stop or reports a
// value, it publishes no other data.
#pragma once

inline int ReadSharedFlag(const int* flag) { return flag ? __atomic_load_n(flag, __ATOMIC_RELAXED) : 0; }

inline void WriteSharedFlag(int* flag, int value) {
  if (flag) __atomic_store_n(flag, value, __ATOMIC_RELAXED);
}
