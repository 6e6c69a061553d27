/*
 * Picks the widest kernel set the processor runs; AVX2 is asked first because its test includes
 * the SSE4.1 one, which would otherwise win.
 */
#include "engine/stereo/matcher/CpuFeatures.h"

namespace stereo_matching {

bool cpu_supports_sse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
}

bool cpu_supports_avx2() { return cpu_supports_sse41() && __builtin_cpu_supports("avx2"); }

kernel_isa best_kernel_isa() {
  if (cpu_supports_avx2()) return kernel_isa::avx2;
  if (cpu_supports_sse41()) return kernel_isa::sse41;
  return kernel_isa::scalar;
}

}  // namespace stereo_matching
