// Run-time choice of the matcher's vector kernels.
#pragma once

namespace stereo_matching {

// The instruction sets the matcher's kernels can use on this processor. Each vector kernel has a
// scalar twin that gives the same bits; the scalar twins run on processors without SSE4.1 and
// POPCNT. Thread-safe; cheap enough to ask per call.
enum class kernel_isa { scalar, sse41, avx2 };

// True when the processor has SSE4.1 and the population-count instruction.
bool cpu_supports_sse41();
// True when it also has AVX2.
bool cpu_supports_avx2();
// The best kernel set this processor runs.
kernel_isa best_kernel_isa();

}  // namespace stereo_matching
