// The cancel flag that callers of the matcher hand in: an int that another thread may set.
#pragma once

namespace stereo_matching {

// True when `cancel` is not null and the value it points to (read atomically) is not 0.
inline bool is_cancelled(const int* cancel) {
  return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0;
}

}  // namespace stereo_matching
